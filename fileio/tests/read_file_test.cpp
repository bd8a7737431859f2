// Reading files whole or in part, with the limits that keep an endless input
// from taking all memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>

#include "fileio/read_file.h"
#include "test_files.h"

namespace quibel {
namespace {

TEST(ReadWholeFile, SaysWhyAndNeverReadsPastItsLimit) {
  test::TempFolder dir;
  test::WriteFile(dir.Path("ten"), "0123456789");
  std::filesystem::create_directory(dir.Path("folder"));
  struct Case {
    int line;
    std::string path;
    std::size_t limit;
    bool has_bytes, missing;
    std::string error;  // part of the reason
  } cases[] = {
      {__LINE__, dir.Path("ten"), 10, true, false, ""},
      {__LINE__, dir.Path("ten"), 9, false, false, "longer than 9 bytes"},
      {__LINE__, dir.Path("none"), kNoReadLimit, false, true, "No such file"},
      {__LINE__, dir.Path("folder"), kNoReadLimit, false, false, "Is a directory"},
      // An endless device stops at the limit instead of filling memory.
      {__LINE__, "/dev/zero", 1 << 20, false, false, "longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const FileRead read = ReadWholeFile(c.path, c.limit);
    EXPECT_EQ(read.bytes.has_value(), c.has_bytes);
    EXPECT_EQ(read.missing, c.missing);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    if (c.has_bytes) {
      EXPECT_EQ(*read.bytes, "0123456789");
    }
  }
}

TEST(ReadWholeFile, KeepsEveryByteAsItIs) {
  test::TempFolder dir;
  const std::string bytes("a\x1A\r\n\0b\rc\n\xFF", 10);
  test::WriteFile(dir.Path("ctl.txt"), bytes);
  const FileRead read = ReadWholeFile(dir.Path("ctl.txt"));
  ASSERT_TRUE(read.bytes.has_value()) << read.error;
  EXPECT_EQ(*read.bytes, bytes);
}

// Counted as the engine's CR LF twin, a text is over the limit when the
// line ends the twin adds take it there, whether a file or a stream, and in
// the same words as a file whose size alone is over it.
TEST(ReadWholeFile, CountsTheLineEndsTheCrLfTwinAdds) {
  test::TempFolder dir;
  struct Case {
    int line;
    std::string bytes;
    std::size_t limit;
    bool has_bytes;
  } cases[] = {
      {__LINE__, "ab\ncd\n", 8, true},      // twin "ab\r\ncd\r\n"
      {__LINE__, "ab\ncd\n", 7, false},     // the file fits, its twin does not
      {__LINE__, "ab\rcd\r", 7, false},     // CR-only: an LF per CR
      {__LINE__, "ab\r\ncd\r\n", 8, true},  // CR LF text is its own twin
      {__LINE__, "ab\rcd\n", 6, true},      // both: nothing is added
      {__LINE__, "abcdefg", 6, false},      // the size alone
      {__LINE__, "abcdef", 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    test::WriteFile(dir.Path("text"), c.bytes);
    const FileRead read = ReadWholeFile(dir.Path("text"), c.limit, ReadCount::CrLfTwin);
    EXPECT_EQ(read.bytes.has_value(), c.has_bytes);
    EXPECT_EQ(read.too_long, !c.has_bytes);
    EXPECT_EQ(read.error, c.has_bytes ? "" : TooLongReason(c.limit, ReadCount::CrLfTwin));
    if (c.has_bytes) {
      EXPECT_EQ(*read.bytes, c.bytes);
    }
    // The same through a pipe, whose size nothing tells before reading.
    std::FILE* pipe = ::popen(("cat " + dir.Path("text")).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const FileRead streamed = ReadStream(pipe, c.limit, ReadCount::CrLfTwin);
    ::pclose(pipe);
    EXPECT_EQ(streamed.bytes, read.bytes);
    EXPECT_EQ(streamed.error, read.error);
  }
  EXPECT_EQ(TooLongReason(9), "longer than 9 bytes");
}

// A regular file over the limit is refused from its size: a sparse one of a
// gibibyte is not read (nor held) at all.
TEST(ReadWholeFile, ARegularFileOverTheLimitIsRefusedUnread) {
  test::TempFolder dir;
  {
    std::FILE* file = std::fopen(dir.Path("sparse").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(file), off_t{1} << 30), 0);
    std::fclose(file);
  }
  std::FILE* file = std::fopen(dir.Path("sparse").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const FileRead read = ReadStream(file, 1 << 20);
  EXPECT_EQ(std::ftell(file), 0);  // not one byte read
  std::fclose(file);
  EXPECT_TRUE(read.too_long);
  EXPECT_EQ(read.error, "longer than 1048576 bytes");
}

// A stream that is a file read in part already (standard input handed on by
// a shell) is measured from where it stands.
TEST(ReadStream, AFileReadInPartIsMeasuredFromWhereItStands) {
  test::TempFolder dir;
  test::WriteFile(dir.Path("ten"), "0123456789");
  std::FILE* file = std::fopen(dir.Path("ten").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(::lseek(::fileno(file), 6, SEEK_SET), 6);
  const FileRead read = ReadStream(file, 4);
  std::fclose(file);
  ASSERT_TRUE(read.bytes.has_value()) << read.error;
  EXPECT_EQ(*read.bytes, "6789");
}

TEST(ReadFileStart, TakesNoMoreThanAsked) {
  const FileRead zero = ReadFileStart("/dev/zero", 434);
  ASSERT_TRUE(zero.bytes.has_value());
  EXPECT_EQ(zero.bytes->size(), 434u);
}

TEST(ReadWholeFile, AFileWithoutReadPermissionIsUnreadableNotMissing) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  test::TempFolder dir;
  test::WriteFile(dir.Path("secret"), "x");
  ::chmod(dir.Path("secret").c_str(), 0);
  const FileRead read = ReadWholeFile(dir.Path("secret"));
  EXPECT_FALSE(read.bytes.has_value());
  EXPECT_FALSE(read.missing);
  EXPECT_NE(read.error.find("Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace quibel
