// Bounded reading on Windows: paths in the ANSI code page, as fopen takes them.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "model/bounded_read.h"
#include "model/model_errors.h"
#include "model/model_limits.h"
#include "model/system_error_text.h"

namespace oscnet {
namespace {

// Each ReadFile asks for at most this many bytes, so the scratch buffer stays the same size
// however large the file is.
constexpr DWORD kPieceSize = 64 * 1024;

// Closes the handle however reading ends.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  // A failed CreateFileA leaves INVALID_HANDLE_VALUE here, which is skipped, so the throw that
  // follows a failed open closes nothing.
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

FileError cannot_read(const std::string& path, const std::string& reason) {
  return FileError("cannot read " + path + ": " + reason);
}

FileError too_large(const std::string& path, std::uint64_t max_size) {
  return FileError(path + " is larger than the limit of " + size_text(max_size));
}

}  // namespace

std::string read_bounded_file(const std::string& path, std::uint64_t max_size, ReadWork* work) {
  // Directories are refused first so that the message can name them. When the attributes cannot be
  // read, this check is skipped and CreateFileA reports the failure instead.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw cannot_read(path, "it is a directory");
  }
  // Opening a pipe connects to its server or fails; it never waits.
  const Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    throw cannot_read(path, system_error_text(static_cast<int>(GetLastError())));
  }
  // Only FILE_TYPE_DISK goes on. Pipes and character devices each get their own message, and
  // anything else gets a general one.
  const DWORD type = GetFileType(file.get());
  if (type != FILE_TYPE_DISK) {
    throw cannot_read(path, type == FILE_TYPE_PIPE ? "it is a pipe, not a regular file"
                            : type == FILE_TYPE_CHAR
                                ? "it is a character device, not a regular file"
                                : "it is not a regular file");
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    throw cannot_read(path, system_error_text(static_cast<int>(GetLastError())));
  }
  // A file already past the limit by its reported size is refused before any byte is read.
  if (static_cast<std::uint64_t>(size.QuadPart) > max_size) throw too_large(path, max_size);

  std::string text;
  // The reserve is bounded by max_size, because the check above has already passed.
  text.reserve(static_cast<std::size_t>(size.QuadPart));
  std::string piece(kPieceSize, '\0');
  for (;;) {
    // The check below keeps text.size() at or under max_size, so room is at least 1. Asking for
    // one byte past the limit catches a file that grew after GetFileSizeEx: with max_size 10 and
    // 10 bytes held, room is 1, and any byte read then throws.
    const std::uint64_t room = max_size + 1 - text.size();
    const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(kPieceSize, room));
    DWORD count = 0;
    if (!ReadFile(file.get(), &piece[0], wanted, &count, nullptr)) {
      throw cannot_read(path, system_error_text(static_cast<int>(GetLastError())));
    }
    // A successful read of zero bytes is the end of the file.
    if (count == 0) break;
    count_work(work, count);
    if (text.size() + count > max_size) throw too_large(path, max_size);
    text.append(piece, 0, count);
  }
  return text;
}

}  // namespace oscnet
