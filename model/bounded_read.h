#pragma once

#include <cstdint>
#include <string>

#include "model/read_work.h"

namespace oscnet {

/// The whole of the regular file at `path`, read without ever holding or reading more than
/// `max_size` + 1 bytes of it. Throws FileError naming the file, without waiting on anything, for
/// one that cannot be opened or read, a directory, a pipe, a device or anything else but a
/// regular file (/dev/zero is refused before a byte is read), and one larger than `max_size`:
/// before reading when its size says so, or as soon as it has given more (a file that grew, or
/// one of /proc). `work`, if given, counts the bytes read.
std::string read_bounded_file(const std::string& path, std::uint64_t max_size,
                              ReadWork* work = nullptr);

}  // namespace oscnet
