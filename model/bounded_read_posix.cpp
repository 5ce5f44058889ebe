// Bounded reading on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "model/bounded_read.h"
#include "model/model_errors.h"
#include "model/model_limits.h"
#include "model/system_error_text.h"

namespace oscnet {
namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something";
}

// Closes the descriptor however reading ends.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

FileError cannot_read(const std::string& path, const std::string& reason) {
  return FileError("cannot read " + path + ": " + reason);
}

FileError too_large(const std::string& path, std::uint64_t max_size) {
  return FileError(path + " is larger than the limit of " + size_text(max_size));
}

}  // namespace

std::string read_bounded_file(const std::string& path, std::uint64_t max_size, ReadWork* work) {
  // Without O_NONBLOCK, opening a pipe nobody writes to would wait for a writer forever.
  const Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (descriptor.get() < 0) throw cannot_read(path, system_error_text(errno));
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) throw cannot_read(path, system_error_text(errno));
  if (S_ISDIR(status.st_mode)) throw cannot_read(path, "it is a directory");
  // A pipe or a device can block, or never end (/dev/zero).
  if (!S_ISREG(status.st_mode)) {
    throw cannot_read(path,
                      std::string("it is ") + kind_of(status.st_mode) + ", not a regular file");
  }
  if (static_cast<std::uint64_t>(status.st_size) > max_size) throw too_large(path, max_size);
  const int flags = ::fcntl(descriptor.get(), F_GETFL);
  if (flags >= 0) ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);

  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  // Read in pieces, counting, since a file can grow after it was measured (and files of /proc
  // say they are empty): one byte past the limit is enough to refuse it.
  std::string piece(kPieceSize, '\0');
  for (;;) {
    const std::uint64_t room = max_size + 1 - text.size();
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), room));
    const ssize_t count = ::read(descriptor.get(), &piece[0], wanted);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw cannot_read(path, system_error_text(errno));
    if (count == 0) break;
    count_work(work, static_cast<std::size_t>(count));
    if (text.size() + static_cast<std::uint64_t>(count) > max_size) throw too_large(path, max_size);
    text.append(piece, 0, static_cast<std::size_t>(count));
  }
  return text;
}

}  // namespace oscnet
