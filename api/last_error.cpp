#include "api/last_error.h"

#include <cstdarg>
#include <cstdio>

#include "oscnet.h"

namespace oscnet {
namespace {

// A fixed buffer per thread: recording a failure must not itself fail for want of memory. Room
// for a message that names a file by a long path.
thread_local char message[1024] = "";
thread_local int status = OSCNET_OK;

}  // namespace

void set_last_error(const char* format, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  status = OSCNET_ERROR_ARGUMENT;
}

void set_last_failure(int failure, const char* format, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  status = failure;
}

void clear_last_error() noexcept {
  message[0] = '\0';
  status = OSCNET_OK;
}

int last_status() noexcept {
  return status;
}

const char* last_error() noexcept {
  return message;
}

}  // namespace oscnet
