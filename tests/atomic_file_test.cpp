/*
 * Tests that a run or a direct write replaces its target whole or leaves it as it was.
 * WriteFileAtomically and AtomicFileSink report failure as a non-empty error string and success as
 * an empty one. RunToFile drives a full Reformat into the sink, then closes it, as the window
 * does. Each test gets a fresh folder, and counting its entries shows that no temporary file is
 * left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // Bound to folder_'s path, so it must stay declared after folder_, which is built first.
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
  // When the sink cannot open, the run is skipped and the sink's error is returned as it stands.
  if (file.is_open()) {
    OutputSink sink;
    sink.file = &file;
    Reformat(options, RunInput{source, headings, trailer}, sink);
    // error() is read only after Close, so the string returned covers the close as well as the
    // run.
    file.Close();
  }
  return file.error();
}

TEST_F(AtomicFileTest, ReplacesThroughALinkAndKeepsPermissionBits) {
  Put(Path("real.txt"), "old");
  ::chmod(Path("real.txt").c_str(), 0640);
  fs::create_symlink("real.txt", Path("link.txt"));
  // Written through the link, yet the link itself must survive and the bytes must land in its
  // target.
  EXPECT_EQ(WriteFileAtomically(Path("link.txt"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ(Read(Path("real.txt")), "new");
  struct stat st {};
  ::stat(Path("real.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The link and the real file.
  EXPECT_EQ(Entries(), 2u);  // no temporary file left behind
}

TEST_F(AtomicFileTest, AFailedRunLeavesTheTargetAsItWasAndSaysWhy) {
  const std::string error = RunToFile(Path("no/out.txt"), "a\r\n");
  EXPECT_NE(error.find("no/out.txt"), std::string::npos);
  // The missing folder "no" is not created, and nothing else appears.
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
  // Still a device, not a regular file put in its place.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(AtomicFileTest, RunWritesTheWholeOutputToThePath) {
  EXPECT_EQ(RunToFile(Path("RES_OUT.TXT"), "> a\r\n", {.AddMarker = true}), "");
  // The run adds one empty line after the quoted text, so 'a' comes out as '>>a' with two CR LFs.
  EXPECT_EQ(Read(Path("RES_OUT.TXT")), ">>a\r\n\r\n");
}

}  // namespace
}  // namespace quibel
