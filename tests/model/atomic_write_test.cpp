// Files replaced whole or not at all: whatever stops a write (a file size limit, a full disk, the
// process killed while writing), the earlier file stays as it was and no temporary file is left
// beside it, whether the new file is written under no name or under a temporary one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/atomic_write.h"
#include "model/model_errors.h"
#include "tests/model/child_process.h"

namespace oscnet {
namespace {
namespace fs = std::filesystem;

using Naming = ReplacementFile::Naming;

// The text every test starts from; a write that failed partway would show here as any other
// content.
const std::string kOldText = "the earlier file, which must survive\n";

// Parameterized on the naming, so each test runs twice, once for each value listed at the
// instantiation at the end.
class AtomicWriteTest : public ::testing::TestWithParam<Naming> {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->name());
    // A parameterized test's name carries a slash, such as ReplacesTheFileWhole/Named; turned into
    // an underscore, it makes one directory name, not two.
    for (char& c : name) c = c == '/' ? '_' : c;
    // One directory per process and per test, so the two namings and concurrent runs never see
    // each other's files; anything left under the same name is removed first.
    directory_ = fs::path(::testing::TempDir()) /
                 ("atomic_write_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    path_ = (directory_ / "out.json").string();
    std::ofstream(path_, std::ios::binary) << kOldText;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string contents(const std::string& path) const {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
  }
  std::string contents() const { return contents(path_); }

  // Every name in the directory.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    // The order of entries is unspecified; the tests compare only against a single name or a
    // count, where order does not matter.
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  }

  // What every failed write must leave: the earlier text, and out.json as the one entry, so no
  // temporary file is left behind.
  void expect_old_file_alone() const {
    EXPECT_EQ(contents(), kOldText);
    EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
  }

  // The message of the FileError that writing `text` throws, "" if none.
  std::string failure(const std::string& path, const std::string& text) const {
    // The constructor, write and commit all sit inside the try, so a refusal from any of them
    // becomes the returned message; a commit that succeeds returns "".
    try {
      ReplacementFile file(path, GetParam());
      file.write(text);
      file.commit();
    } catch (const FileError& error) {
      return error.what();
    }
    return "";
  }

  fs::path directory_;
  std::string path_;
};

TEST_P(AtomicWriteTest, ReplacesTheFileWhole) {
  // The one-call form first, then the object: the two writes are joined in order, and only commit
  // makes them the file.
  replace_file(path_, "new\n");
  EXPECT_EQ(contents(), "new\n");
  ReplacementFile file(path_, GetParam());
  file.write("newer, ");
  file.write("in two pieces\n");
  file.commit();
  EXPECT_EQ(contents(), "newer, in two pieces\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
}

TEST_P(AtomicWriteTest, AFileNeverCommittedLeavesNothing) {
  {
    // Destroyed at the end of this block without a commit.
    ReplacementFile file(path_, GetParam());
    file.write("half of it");
    // Only the named form is sure to use a temporary name; the other may fall back to one, so the
    // count below follows what unnamed() reports.
    if (GetParam() == Naming::named) {
      EXPECT_FALSE(file.unnamed());
    }
    // Unnamed, it is not in the directory at all.
    EXPECT_EQ(names().size(), file.unnamed() ? 1u : 2u);
  }
  expect_old_file_alone();
}

TEST_P(AtomicWriteTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProcess) {
  // Some 24 times the 4096-byte limit that the child sets.
  const std::string text(100000, 'x');
  // SIGXFSZ, were it raised, would end the child: its status would not be an exit.
  const int status = in_child([&] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    // 3 and 4 tell a failed setrlimit from a wrong message in the status that the parent reads.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    // The message is the path followed by the system's text for the error, here the text for a
    // file that is too large.
    return failure(path_, text) == "cannot write " + path_ + ": File too large" ? kChildPassed : 4;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kChildPassed);
  // The child shares the directory with the parent, so what the child left behind is checked here.
  expect_old_file_alone();
  // Exactly at the limit, the file is written.
  const int at_limit = in_child([&] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    // 4096 bytes reach the limit without passing it, so the write succeeds, and the committed text
    // outlives the child.
    return failure(path_, std::string(4096, 'y')).empty() ? kChildPassed : 4;
  });
  ASSERT_TRUE(WIFEXITED(at_limit));
  EXPECT_EQ(WEXITSTATUS(at_limit), kChildPassed);
  EXPECT_EQ(contents(), std::string(4096, 'y'));
}

TEST_P(AtomicWriteTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
  // A 64 KiB disk of its own, in a mount namespace of the child's own: root only.
  const std::string text(200000, 'z');
  const int status = in_child([&] {
    // Each refusal to set up the small disk, as when not root, becomes a skip, not a failure.
    if (::unshare(CLONE_NEWNS) != 0) return kChildSkipped;
    // Made private so the mount below stays in the child's namespace and leaves the parent's
    // directory untouched.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kChildSkipped;
    if (::mount("oscnet-test", directory_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return kChildSkipped;
    }
    // The tmpfs hides the directory's own out.json, so the earlier file is written again on the
    // small disk.
    std::ofstream(path_, std::ios::binary) << kOldText;
    const std::string message = failure(path_, text);
    // 200000 bytes cannot fit in 64 KiB, so the write must fail for want of space.
    if (message != "cannot write " + path_ + ": No space left on device") return 4;
    if (contents() != kOldText) return 5;
    return names() == std::vector<std::string>{"out.json"} ? kChildPassed : 6;
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kChildSkipped) GTEST_SKIP() << "cannot mount a small disk here";
  EXPECT_EQ(WEXITSTATUS(status), kChildPassed);
  // In the parent the tmpfs never existed: its own earlier file must still be as SetUp left it.
  expect_old_file_alone();
}

TEST_P(AtomicWriteTest, KeepsTheOldFilesPermissionsOrGivesTheUmasksOnes) {
  // Replacing an existing file keeps that file's mode, whatever the umask is.
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  replace_file(path_, "new\n");
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // A new file gets the umask's mode: 0640 is 0666 with the bits of 027 cleared. The old mask is
  // put back before the first ASSERT, which could return early.
  const mode_t mask = ::umask(027);
  const std::string fresh = (directory_ / "fresh.json").string();
  const std::string message = failure(fresh, "fresh\n");
  ::umask(mask);
  EXPECT_EQ(message, "");
  ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_P(AtomicWriteTest, WritesThroughASymbolicLink) {
  const std::string link = (directory_ / "link.json").string();
  // A relative target, found from the link's own directory; the file it names is replaced, and the
  // link itself stays a link.
  fs::create_symlink("out.json", link);
  EXPECT_EQ(failure(link, "through the link\n"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(), "through the link\n");
  // A link to a file yet to be made makes it.
  const std::string dangling = (directory_ / "dangling.json").string();
  // made.json does not exist yet.
  fs::create_symlink("made.json", dangling);
  EXPECT_EQ(failure(dangling, "made\n"), "");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(contents((directory_ / "made.json").string()), "made\n");
}

TEST_P(AtomicWriteTest, RefusesDirectoriesDevicesAndPipesAsTheyAre) {
  const std::string fifo = (directory_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe and a device are refused as they stand: neither is replaced by a regular file, as the
  // check of the pipe's type at the end shows.
  EXPECT_EQ(failure(fifo, "x"), "cannot write " + fifo + ": it is not a regular file");
  EXPECT_EQ(failure("/dev/null", "x"), "cannot write /dev/null: it is not a regular file");
  EXPECT_EQ(failure(directory_.string(), "x"),
            "cannot write " + directory_.string() + ": it is a directory");
  // Its parent directory is missing, so the system's error text comes through.
  const std::string nowhere = (directory_ / "no" / "such.json").string();
  EXPECT_EQ(failure(nowhere, "x"), "cannot write " + nowhere + ": No such file or directory");
  struct stat status {};
  ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_P(AtomicWriteTest, AProcessKilledWhileWritingLeavesNoTemporaryFileWhenUnnamed) {
  int ready[2];
  // Once it has written, the child says through this pipe which naming it got: 'u' for unnamed,
  // 'n' for named.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  // A fork of its own rather than in_child: the parent must kill the child while the write is
  // still open, not wait for it to return.
  if (child == 0) {
    ReplacementFile file(path_, GetParam());
    file.write("half of it");
    const char said = file.unnamed() ? 'u' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(3);
    // Waits here, uncommitted, until killed.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Ended by SIGKILL, not by _exit(3) after a failed write to the pipe.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(contents(), kOldText);
  if (said == 'u') {
    EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
  } else {
    // A named temporary file cannot outlive SIGKILL's victim gracefully: it stays, and only it.
    EXPECT_EQ(names().size(), 2u);
  }
}

TEST_P(AtomicWriteTest, ManyFilesAreWrittenAtOnce) {
  // Nothing global: two files open together, committed in the other order.
  const std::string other = (directory_ / "other.json").string();
  // Two files open at once and committed in the opposite order: neither commit may disturb the
  // other.
  ReplacementFile first(path_, GetParam());
  ReplacementFile second(other, GetParam());
  first.write("first\n");
  second.write("second\n");
  second.commit();
  first.commit();
  EXPECT_EQ(contents(), "first\n");
  EXPECT_EQ(contents(other), "second\n");
  EXPECT_EQ(names().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Naming, AtomicWriteTest,
                         ::testing::Values(Naming::unnamed_where_possible, Naming::named),
                         [](const ::testing::TestParamInfo<Naming>& info) {
                           // These names end each test's name and, through SetUp, the name of its
                           // directory.
                           return info.param == Naming::named ? std::string("Named")
                                                              : std::string("Unnamed");
                         });

}  // namespace
}  // namespace oscnet
