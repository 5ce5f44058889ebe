#pragma once

// The two ways reading or writing a model fails besides memory, which a host tells apart by
// status: OSCNET_ERROR_FILE for the file, OSCNET_ERROR_ARGUMENT for what the text or the network
// holds.

#include <stdexcept>
#include <string>

namespace oscnet {

/// A file that cannot be opened, read or written, or is not a regular file, or is beyond the
/// size limit. The message names the file and says why.
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
};

/// A model text that is not an oscnet-weights document, or a network that no such document can
/// hold (a weight that is not finite). The message says what and where.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace oscnet
