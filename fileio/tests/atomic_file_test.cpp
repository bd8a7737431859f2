#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "engine/reformat.h"
#include "fileio/atomic_file.h"
#include "test_files.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
  const fs::path& dir_ = folder_.path();
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static std::string Read(const std::string& path) { return test::ReadFile(path); }
  static void Put(const std::string& path, const std::string& bytes) { test::WriteFile(path, bytes); }
  std::size_t Entries() const { return folder_.Entries(); }
};

// A File-mode run as the window makes one: the file sink opened on `path`,
// the run, the close; the error the sink ended with.
std::string RunToFile(const std::string& path, const std::string& source_bytes, const FormatOptions& options = {}) {
  SourceText source;
  LoadSourceBytes(source, source_bytes);
  HeadingPrefixTable headings;
  TrailerInput trailer;
  AtomicFileSink file(path);
  if (file.is_open()) {
    OutputSink sink;
    sink.file = &file;
    Reformat(options, RunInput{source, headings, trailer}, sink);
    file.Close();
  }
  return file.error();
}

TEST_F(AtomicFileTest, ReplacesThroughALinkAndKeepsPermissionBits) {
  Put(Path("real.txt"), "old");
  ::chmod(Path("real.txt").c_str(), 0640);
  fs::create_symlink("real.txt", Path("link.txt"));
  EXPECT_EQ(WriteFileAtomically(Path("link.txt"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ(Read(Path("real.txt")), "new");
  struct stat st {};
  ::stat(Path("real.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), 2u);  // no temporary file left behind
}

TEST_F(AtomicFileTest, AFailedRunLeavesTheTargetAsItWasAndSaysWhy) {
  const std::string error = RunToFile(Path("no/out.txt"), "a\r\n");
  EXPECT_NE(error.find("no/out.txt"), std::string::npos);
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(AtomicFileTest, AReadOnlyTargetIsRefusedAndKept) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  Put(Path("out.txt"), "precious");
  ::chmod(Path("out.txt").c_str(), 0444);
  const std::string error = RunToFile(Path("out.txt"), "a\r\n");
  EXPECT_NE(error.find("Permission denied"), std::string::npos);
  EXPECT_EQ(Read(Path("out.txt")), "precious");
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenFailsBeforeAnyByte) {
  fs::create_directories(dir_ / "sub");
  EXPECT_NE(WriteFileAtomically((dir_ / "sub").string(), "x"), "");  // a folder
  EXPECT_NE(WriteFileAtomically(Path("missing/out.txt"), "x"), "");
}

TEST_F(AtomicFileTest, AFolderWithoutWritePermissionKeepsItsFile) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  Put(Path("kept.txt"), "kept");
  ::chmod(dir_.c_str(), 0555);
  EXPECT_NE(WriteFileAtomically(Path("kept.txt"), "x"), "");
  EXPECT_EQ(Read(Path("kept.txt")), "kept");
}

TEST_F(AtomicFileTest, ADeviceIsWrittenInPlaceAndAFullOneReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  // A device is written where it stands, and /dev/full refuses the bytes.
  fs::create_symlink("/dev/full", Path("full"));
  EXPECT_NE(WriteFileAtomically(Path("full"), std::string(1 << 16, 'x')), "");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(AtomicFileTest, ALoopOfLinksIsAnErrorAndStaysALink) {
  fs::create_symlink("b", Path("a"));
  fs::create_symlink("a", Path("b"));
  const std::string error = WriteFileAtomically(Path("a"), "x");
  EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_symlink(Path("a")));
  EXPECT_TRUE(fs::is_symlink(Path("b")));
  EXPECT_EQ(Entries(), 2u);
}

// A child that starts a write, then is stopped by `signal_number` before the
// write is finished.
void InterruptedWrite(const std::string& path, int signal_number) {
  RemoveTemporaryFilesOnSignals();
  AtomicFileSink sink(path);
  sink.Write(std::string(1 << 20, 'x'));
  ::raise(signal_number);
  sink.Close();  // never reached
}

TEST_F(AtomicFileTest, ASignalDuringAWriteLeavesTheTargetAndNoTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Put(Path("reply.txt"), "before");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      InterruptedWrite(Path("reply.txt"), signal_number);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));  // it still dies of the signal
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(Read(Path("reply.txt")), "before");
    EXPECT_EQ(Entries(), 1u);
  }
}

TEST_F(AtomicFileTest, RunWritesTheWholeOutputToThePath) {
  EXPECT_EQ(RunToFile(Path("RES_OUT.TXT"), "> a\r\n", {.AddMarker = true}), "");
  EXPECT_EQ(Read(Path("RES_OUT.TXT")), ">>a\r\n\r\n");
}

}  // namespace
}  // namespace quibel
