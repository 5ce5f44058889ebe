// Running part of a test in a process of its own, whose resource limits and mounts the rest of
// the test does not share.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace oscnet {

// What a child reports by its exit status, besides the number of a failed check.
constexpr int kChildPassed = 0;
constexpr int kChildSkipped = 77;

// Runs `body` in a forked child and returns the child's wait status: an exit with what `body`
// returned, or the signal that ended it.
inline int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

}  // namespace oscnet
