#pragma once

// What the exported model-file functions do, as C++ functions of the core: each checks its
// arguments, clears the thread's message and status on entry and records both whenever it
// fails (OSCNET_ERROR_FILE for the file, OSCNET_ERROR_ARGUMENT for the arguments and the text,
// OSCNET_ERROR_MEMORY for memory). None throws.

#include <cstdint>

#include "oscnet.h"

namespace oscnet {

int save_handle(const oscnet_network* net, const char* path) noexcept;
oscnet_network* load_handle(const char* path, unsigned int seed) noexcept;
int save_handle_buffer(const oscnet_network* net, char* buffer, long long capacity,
                       long long* length) noexcept;
oscnet_network* load_handle_buffer(const char* text, long long length, unsigned int seed) noexcept;

/// load_handle reading at most `max_bytes` of the file, and counting the bytes it read in
/// `bytes_read`: the exported function reads at most kMaxModelBytes.
oscnet_network* load_handle_within(const char* path, unsigned int seed, std::uint64_t max_bytes,
                                   std::uint64_t* bytes_read) noexcept;

}  // namespace oscnet
