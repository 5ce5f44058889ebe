/*
 * Reads a file or standard input named by the user, in pieces, and refuses with InputError
 * anything it cannot use. read_input opens the path, or uses standard input for an allowed "-". It
 * checks the kind of file and its measured size, then passes each piece it reads to a callback and
 * counts the bytes as it goes. read_text_file builds on it to gather the whole text. Descriptor
 * ties closing to scope, so every throw closes a file that was opened but leaves standard input
 * open.
 */
#include "trainer/input/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "trainer/input/input_error.h"
#include "trainer/input/input_limits.h"

namespace trainer {
namespace {

// Each read asks for at most 64 KiB, so the buffer stays this size however large the input is.
constexpr std::size_t kPieceSize = 64 * 1024;

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Returns the error rather than throwing it, so callers write `throw too_large(...)`. The message
// states the limit through size_text, as in "1 GiB", and names the option that raises it.
InputError too_large(const std::string& name, const InputSource& source) {
  return InputError(name + " is larger than the limit of " + size_text(source.max_size) + "; " +
                    source.size_option + " raises it");
}

// Closes the descriptor it opened, not standard input.
class Descriptor {
 public:
  Descriptor(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  ~Descriptor() {
    // A negative descriptor from a failed open is skipped here, so the object can be built from
    // open's result before that result is checked.
    if (owned_ && descriptor_ >= 0) ::close(descriptor_);
  }
  // Copying is deleted so that two objects never close the same descriptor.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
  bool owned_;
};

}  // namespace

std::string input_name(const std::string& path, const InputSource& source) {
  return source.standard_input_allowed && path == "-" ? "standard input" : path;
}

void read_input(const std::string& path, const InputSource& source,
                const std::function<void(std::string_view piece)>& consume) {
  const std::string name = input_name(path, source);
  // input_name returns something other than the path only for an allowed "-". With
  // standard_input_allowed false, "-" stays "-" and is opened as a file of that name.
  const bool standard_input = name != path;
  // Without O_NONBLOCK, opening a pipe nobody writes to would wait for a writer forever.
  const Descriptor descriptor(
      standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC),
      !standard_input);
  if (descriptor.get() < 0) throw InputError("cannot read " + name + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) {
    throw InputError("cannot read " + name + ": " + std::strerror(errno));
  }
  // This test runs for standard input as well as for opened files.
  if (S_ISDIR(status.st_mode)) throw InputError("cannot read " + name + ": it is a directory");
  if (!standard_input) {
    // A pipe or a device can block, or never end (/dev/zero).
    if (!S_ISREG(status.st_mode)) {
      throw InputError("cannot read " + name + ": it is " + kind_of(status.st_mode) +
                       ", not a regular file");
    }
    // The measured size is checked before any read, so an oversized regular file is refused
    // without reading any of it.
    if (static_cast<std::uint64_t>(status.st_size) > source.max_size) {
      throw too_large(name, source);
    }
    const int flags = ::fcntl(descriptor.get(), F_GETFL);
    // Blocking is turned back on once the file is known to be regular. If F_GETFL fails, the flags
    // are simply left as they are.
    if (flags >= 0) ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  // Read in pieces, counting, since a file can grow after it was measured.
  std::vector<char> piece(kPieceSize);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t count = ::read(descriptor.get(), piece.data(), piece.size());
    // A read interrupted by a signal is tried again rather than reported.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw InputError("cannot read " + name + ": " + std::strerror(errno));
    if (count == 0) break;
    total += static_cast<std::uint64_t>(count);
    // The total is checked before the piece is handed on, so consume never sees bytes beyond
    // max_size. With max_size 100 and two pieces of 64, the second piece raises too_large and is
    // never consumed. This is also the only size check standard input gets.
    if (total > source.max_size) throw too_large(name, source);
    consume(std::string_view(piece.data(), static_cast<std::size_t>(count)));
  }
}

std::string read_text_file(const std::string& path, const InputSource& source) {
  std::string text;
  read_input(path, source, [&](std::string_view piece) {
    // Text is empty only before the first piece, because a read of 0 ends the loop and no empty
    // piece is ever passed. Space is reserved only when stat succeeds, finds a regular file and
    // reports a size within max_size; otherwise append grows the string as usual.
    if (text.empty()) {
      // Sized once for a regular file, so that the text takes no more than itself.
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          static_cast<std::uint64_t>(status.st_size) <= source.max_size) {
        text.reserve(static_cast<std::size_t>(status.st_size));
      }
    }
    text.append(piece);
  });
  return text;
}

}  // namespace trainer
