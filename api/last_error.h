#pragma once

namespace oscnet {

/// Records the message of a failing handle function for oscnet_last_error() on this thread,
/// with the status OSCNET_ERROR_ARGUMENT for oscnet_last_status(). printf-style; truncated to
/// the buffer, never allocates, never throws.
void set_last_error(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// The same, with the failure's own status (OSCNET_ERROR_MEMORY, OSCNET_ERROR_FILE, ...).
void set_last_failure(int status, const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/// The status of the calling thread's latest handle function call: OSCNET_OK unless it failed.
int last_status() noexcept;

/// Forgets the calling thread's message and status: every handle function starts with it, so
/// that both always belong to the thread's latest call.
void clear_last_error() noexcept;

/// The calling thread's last message, "" when none was recorded. Never null.
const char* last_error() noexcept;

}  // namespace oscnet
