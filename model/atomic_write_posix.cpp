// Replacing a file on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "model/atomic_write.h"
#include "model/model_errors.h"
#include "model/system_error_text.h"
#include "model/temporary_name.h"

namespace oscnet {
namespace {

// Names tried before giving up, should every one exist already.
constexpr int kNameTries = 100;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where writing `path` lands: through a symbolic link, the file it names, which need not exist.
std::string destination_of(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  std::vector<char> resolved(PATH_MAX + 1);
  if (::realpath(path.c_str(), resolved.data()) != nullptr) return resolved.data();
  // A link to a file yet to be made: its target, taken from the link's directory.
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
  if (length <= 0) return path;
  const std::string named(target.data(), static_cast<std::size_t>(length));
  return named.front() == '/' ? named : directory_of(path) + "/" + named;
}

// Holds back every signal of the calling thread while the new file has a name of its own, so
// that a signal that ends the process cannot leave that name behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, Naming naming)
    : path_(path), destination_(destination_of(path)) {
  struct stat old {};
  const bool replacing = ::stat(destination_.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) {
    throw FileError("cannot write " + path_ + ": it is a directory");
  }
  // Renaming over a device or a pipe would replace it rather than write to it.
  if (replacing && !S_ISREG(old.st_mode)) {
    throw FileError("cannot write " + path_ + ": it is not a regular file");
  }
  int descriptor = -1;
  static_cast<void>(naming);
#if defined(O_TMPFILE)
  // Not every file system has them, and naming one later takes /proc: without either, the text
  // gets a name from the start.
  if (naming == Naming::unnamed_where_possible && ::access("/proc/self/fd", X_OK) == 0) {
    descriptor = ::open(directory_of(destination_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
#endif
  for (int attempt = 0; descriptor < 0 && attempt < kNameTries; ++attempt) {
    const std::string name = temporary_name(destination_);
    descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      temporary_ = name;
    } else if (errno != EEXIST) {
      throw FileError("cannot write " + path_ + ": " + system_error_text(errno));
    }
  }
  if (descriptor < 0) throw FileError("cannot write " + path_ + ": " + system_error_text(EEXIST));
  file_ = descriptor;
  // The file was made 0666 less the umask; one that replaces another keeps the other's bits.
  if (replacing) ::fchmod(descriptor, old.st_mode & 07777);
}

ReplacementFile::~ReplacementFile() {
  discard();
}

void ReplacementFile::discard() noexcept {
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void ReplacementFile::fail(int error) {
  discard();
  throw FileError("cannot write " + path_ + ": " + system_error_text(error));
}

void ReplacementFile::write(std::string_view text) {
  if (file_ < 0) throw FileError("cannot write " + path_ + ": the file was closed");
  // Writing past the file size limit would raise SIGXFSZ, which ends the process unless the
  // host ignores it: the limit is checked first, as the write would meet it.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      written_ + text.size() > static_cast<std::uint64_t>(limit.rlim_cur)) {
    fail(EFBIG);
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = ::write(static_cast<int>(file_), text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fail(errno);
    done += static_cast<std::size_t>(count);
  }
  written_ += text.size();
}

void ReplacementFile::commit() {
  if (file_ < 0) throw FileError("cannot write " + path_ + ": the file was closed");
  const int descriptor = static_cast<int>(file_);
  // A full disk may show only when the data is written out.
  if (::fsync(descriptor) != 0) fail(errno);
  {
    const SignalsHeld held;
    if (temporary_.empty()) {
      char own[64];
      std::snprintf(own, sizeof own, "/proc/self/fd/%d", descriptor);
      int error = EEXIST;
      for (int attempt = 0; error == EEXIST && attempt < kNameTries; ++attempt) {
        const std::string name = temporary_name(destination_);
        // Through /proc, which needs no privilege; AT_EMPTY_PATH, which does, where /proc fails.
        error = ::linkat(AT_FDCWD, own, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        if (error != 0 && error != EEXIST) {
          error = ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        }
        if (error == 0) temporary_ = name;
      }
      if (error != 0) fail(error);
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) fail(errno);
    temporary_.clear();
  }
  ::close(descriptor);
  file_ = -1;
  // The rename itself lasts once the directory is flushed; a directory that cannot be opened
  // for that still holds the file.
  const int directory = ::open(directory_of(destination_).c_str(), O_RDONLY | O_DIRECTORY);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

void replace_file(const std::string& path, std::string_view text) {
  ReplacementFile file(path);
  file.write(text);
  file.commit();
}

}  // namespace oscnet
