#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oscnet {

/// A file's new text, written beside the file and put in its place on commit(), so that a
/// reader sees the old file or the new one, never a part, and any failure leaves the old file as
/// it was and no temporary file behind: a full disk, the process's file size limit (refused
/// before the limit is reached, so that no SIGXFSZ is raised), or an exception. Where the system
/// has unnamed temporary files (Linux's O_TMPFILE), the text is written under no name at all
/// and named only for the instant of the rename, with the thread's signals held: a process
/// killed while writing leaves nothing. Elsewhere it is written to PATH.XXXXXX, removed on any
/// failure. A symbolic link at `path` is kept and the file it names replaced; the new file keeps
/// the old one's permission bits, or gets 0666 less the umask. Makes no thread, sets no signal
/// handler and touches no state of the process: any number may be written at once.
class ReplacementFile {
 public:
  /// How the new file comes into being: unnamed where the system can (what saving does), or
  /// under a temporary name from the start (what the rest of the systems get).
  enum class Naming { unnamed_where_possible, named };

  /// Opens the new file; throws FileError "cannot write PATH: reason", for a destination that
  /// is a directory or not a regular file too.
  explicit ReplacementFile(const std::string& path, Naming naming = Naming::unnamed_where_possible);
  /// Removes the new file unless committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Appends `text`; throws FileError (the new file removed) when it cannot be written whole.
  void write(std::string_view text);
  /// Flushes the new file to the disk and renames it over the destination; throws FileError
  /// (the new file removed, the old one as it was) when that fails.
  void commit();
  /// Whether the new file has, so far, no name in the directory.
  bool unnamed() const { return temporary_.empty(); }

 private:
  [[noreturn]] void fail(int error);
  void discard() noexcept;

  std::string path_;         // as given, for messages
  std::string destination_;  // where the text lands: the file a symbolic link names
  std::string temporary_;    // the new file's name while it has one
  std::intptr_t file_ = -1;  // a descriptor, or a Windows HANDLE
  std::uint64_t written_ = 0;
};

/// Makes the file at `path` hold exactly `text`, through a ReplacementFile.
void replace_file(const std::string& path, std::string_view text);

}  // namespace oscnet
