#ifndef OSCNET_TRAINER_OUTPUT_OUTPUT_FILES_H
#define OSCNET_TRAINER_OUTPUT_OUTPUT_FILES_H

#include <string>
#include <string_view>

namespace trainer {

/// Throws InputError unless `path` names a file that can be written: a regular file or none,
/// in a directory that exists and is writable. Checked before training, not after it.
void check_writable(const std::string& path, const std::string& option);

/// Writes `text` to `path` through an AtomicFile: all of it, or the earlier file untouched.
/// Throws std::runtime_error saying why it failed.
void write_file_atomically(const std::string& path, std::string_view text);

}  // namespace trainer

#endif
