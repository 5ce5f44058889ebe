#pragma once

#include <string>

namespace oscnet {

/// What the system says about an error code: errno's on POSIX systems, GetLastError()'s on
/// Windows ("No such file or directory"). Safe on any thread, unlike strerror.
std::string system_error_text(int code);

}  // namespace oscnet
