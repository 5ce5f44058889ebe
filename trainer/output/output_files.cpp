#include "trainer/output/output_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "trainer/input/input_error.h"
#include "trainer/output/atomic_file.h"

namespace trainer {
namespace fs = std::filesystem;

void check_writable(const std::string& path, const std::string& option) {
  std::error_code ignored;
  fs::path target = path;
  if (fs::is_symlink(target, ignored)) {
    target = fs::weakly_canonical(fs::absolute(target), ignored);
  }
  if (fs::is_directory(target, ignored)) {
    throw InputError(option + " " + path + ": it is a directory");
  }
  // The file is replaced by renaming a new one over it, which must not happen to a device or
  // a pipe.
  if (fs::exists(target, ignored) && !fs::is_regular_file(target, ignored)) {
    throw InputError(option + " " + path + ": not a regular file");
  }
  const fs::path parent = target.parent_path();
  const fs::path directory = parent.empty() ? fs::path(".") : parent;
  if (!fs::is_directory(directory, ignored)) {
    throw InputError(option + " " + path + ": the directory " + directory.string() +
                     " does not exist");
  }
  // The file is written beside its destination at the end, so that is what is tried here.
  try {
    const AtomicFile trial(path);
  } catch (const std::runtime_error&) {
    throw InputError(option + " " + path + ": cannot write in " + directory.string() + ": " +
                     std::strerror(errno));
  }
}

void write_file_atomically(const std::string& path, std::string_view text) {
  AtomicFile file(path);
  file.write(text);
  file.commit();
}

}  // namespace trainer
