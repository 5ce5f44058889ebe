// Replacing a file on Windows: paths in the ANSI code page, as fopen takes them. The new file is
// written under a temporary name, removed on any failure, and moved over the old one; it gets
// the permissions the directory gives a new file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "model/atomic_write.h"
#include "model/model_errors.h"
#include "model/system_error_text.h"
#include "model/temporary_name.h"

namespace oscnet {
namespace {

// Names tried before giving up, should every one exist already.
constexpr int kNameTries = 100;

HANDLE handle_of(std::intptr_t file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, Naming /*naming*/)
    : path_(path), destination_(path) {
  const DWORD attributes = GetFileAttributesA(destination_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw FileError("cannot write " + path_ + ": it is a directory");
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = temporary_name(destination_);
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary_ = name;
      file_ = reinterpret_cast<std::intptr_t>(file);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      throw FileError("cannot write " + path_ + ": " + system_error_text(static_cast<int>(error)));
    }
  }
  throw FileError("cannot write " + path_ + ": " + system_error_text(ERROR_FILE_EXISTS));
}

ReplacementFile::~ReplacementFile() {
  discard();
}

void ReplacementFile::discard() noexcept {
  if (file_ != -1) CloseHandle(handle_of(file_));
  file_ = -1;
  if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
  temporary_.clear();
}

void ReplacementFile::fail(int error) {
  discard();
  throw FileError("cannot write " + path_ + ": " + system_error_text(error));
}

void ReplacementFile::write(std::string_view text) {
  if (file_ == -1) throw FileError("cannot write " + path_ + ": the file was closed");
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t left = text.size() - done;
    const DWORD wanted = left > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(left);
    DWORD count = 0;
    if (!WriteFile(handle_of(file_), text.data() + done, wanted, &count, nullptr)) {
      fail(static_cast<int>(GetLastError()));
    }
    done += count;
  }
  written_ += text.size();
}

void ReplacementFile::commit() {
  if (file_ == -1) throw FileError("cannot write " + path_ + ": the file was closed");
  // A full disk may show only when the data is written out.
  if (!FlushFileBuffers(handle_of(file_))) fail(static_cast<int>(GetLastError()));
  CloseHandle(handle_of(file_));
  file_ = -1;
  if (!MoveFileExA(temporary_.c_str(), destination_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail(static_cast<int>(GetLastError()));
  }
  temporary_.clear();
}

void replace_file(const std::string& path, std::string_view text) {
  ReplacementFile file(path);
  file.write(text);
  file.commit();
}

}  // namespace oscnet
