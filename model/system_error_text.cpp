#include "model/system_error_text.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cstring>
#endif

namespace oscnet {
namespace {

#if !defined(_WIN32)
// strerror_r returns the text (GNU) or a status with the text in the buffer (XSI), whichever the
// C library has.
[[maybe_unused]] const char* text_of(const char* result, const char* /*buffer*/) {
  return result;
}
[[maybe_unused]] const char* text_of(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
#endif

}  // namespace

std::string system_error_text(int code) {
  char buffer[256] = "";
#if defined(_WIN32)
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  // The system's texts end in a full stop and a line break, which a message does not want.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(code) : text;
#else
  return text_of(strerror_r(code, buffer, sizeof buffer), buffer);
#endif
}

}  // namespace oscnet
