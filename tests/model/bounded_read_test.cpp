// Model files read within bounds: regular files only, never waiting on a pipe or reading from a
// device, and never a byte past the size limit, each refusal naming the file. Bytes read are
// counted, not timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "model/bounded_read.h"
#include "model/model_errors.h"
#include "model/model_limits.h"

namespace oscnet {
namespace {

std::string temporary_path(const std::string& name) {
  return ::testing::TempDir() + "/bounded_read_test_" + std::to_string(::getpid()) + "_" + name;
}

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = temporary_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The message read_bounded_file throws for `path`, and the bytes it read before.
struct Refusal {
  std::string message;
  std::size_t bytes_read = 0;
};

Refusal refusal(const std::string& path, std::uint64_t max_size) {
  Refusal refused;
  ReadWork work;
  try {
    read_bounded_file(path, max_size, &work);
    refused.message = "(read)";
  } catch (const FileError& error) {
    refused.message = error.what();
  }
  refused.bytes_read = work.steps;
  return refused;
}

TEST(BoundedRead, ReadsARegularFileWhole) {
  const std::string text(200000, 'x');
  const std::string path = write_file("whole", text);
  ReadWork work;
  EXPECT_EQ(read_bounded_file(path, text.size(), &work), text);
  EXPECT_EQ(work.steps, text.size());
  EXPECT_EQ(read_bounded_file(write_file("empty", ""), 10), "");
  std::remove(path.c_str());
}

TEST(BoundedRead, AFileOverTheLimitIsRefusedBeforeAByteIsRead) {
  const std::string path = write_file("eleven", "12345678901");
  const Refusal refused = refusal(path, 10);
  EXPECT_EQ(refused.message, path + " is larger than the limit of 10 bytes");
  EXPECT_EQ(refused.bytes_read, 0u);
  // As large as it says, without the disk: refused by its size alone.
  const std::string sparse = temporary_path("sparse");
  { std::ofstream(sparse, std::ios::binary).put('\0'); }
  ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(kMaxModelBytes + 1)), 0);
  const Refusal huge = refusal(sparse, kMaxModelBytes);
  EXPECT_EQ(huge.message, sparse + " is larger than the limit of 256 MiB");
  EXPECT_EQ(huge.bytes_read, 0u);
  std::remove(path.c_str());
  std::remove(sparse.c_str());
}

TEST(BoundedRead, AFileThatSaysItIsSmallIsReadNoFurtherThanTheLimit) {
  // Files of /proc give their size as 0 and hold more: one byte past the limit is enough.
  const Refusal refused = refusal("/proc/self/status", 100);
  EXPECT_EQ(refused.message, "/proc/self/status is larger than the limit of 100 bytes");
  EXPECT_EQ(refused.bytes_read, 101u);
}

TEST(BoundedRead, DevicesAreRefusedWithoutReadingFromThem) {
  for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
    const Refusal refused = refusal(device, kMaxModelBytes);
    EXPECT_EQ(refused.message, std::string("cannot read ") + device +
                                   ": it is a character device, not a regular file");
    EXPECT_EQ(refused.bytes_read, 0u);
  }
}

TEST(BoundedRead, APipeWithoutAWriterIsRefusedAtOnce) {
  // Were the pipe waited for, this test would never end.
  const std::string path = temporary_path("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const Refusal refused = refusal(path, kMaxModelBytes);
  ::unlink(path.c_str());
  EXPECT_EQ(refused.message, "cannot read " + path + ": it is a pipe, not a regular file");
  EXPECT_EQ(refused.bytes_read, 0u);
}

TEST(BoundedRead, DirectoriesAndMissingFilesAreNamed) {
  EXPECT_EQ(refusal(::testing::TempDir(), 100).message,
            "cannot read " + ::testing::TempDir() + ": it is a directory");
  const std::string missing = temporary_path("missing");
  EXPECT_EQ(refusal(missing, 100).message,
            "cannot read " + missing + ": No such file or directory");
  EXPECT_EQ(refusal("", 100).message, "cannot read : No such file or directory");
}

}  // namespace
}  // namespace oscnet
