// Reading files whole or in part, with the limits that keep an endless input
// from taking all memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
