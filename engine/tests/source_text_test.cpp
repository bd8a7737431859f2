/*
 * Tests how LoadSourceBytes fills a SourceText: its stored bytes and length, and the line count,
 * deepest quote depth and longest line it derives from them. Each StatsCase feeds one text through
 * LoadSourceBytes and checks all four numbers. Other tests cover a text past the size cap, NUL and
 * 0x1A bytes, and a reload or ClearSource after a deeper text.
 */
#include <gtest/gtest.h>

#include "engine/source_text.h"
#include "test_util.h"

namespace quibel {
namespace {

struct StatsCase {
  int line;
  std::string text;
  std::int32_t lines, depth, longest;
};

TEST(SourceStatistics, CountsLinesDepthAndLongestLine) {
  const std::string wide_space = "\x81\x40";
  // Only lines ended by a line feed count: "abc" gives 0 lines. A line's length counts its CR but
  // not its LF, so ">> abc\r\n" measures 7.
  const StatsCase cases[] = {
      {__LINE__, ">> abc\r\n> de\r\n\r\nxyz", 3, 2, 7},
      // Blanks and full-width spaces before and between the marks are
      // skipped, as the prefix skips them.
      {__LINE__, "> > a\r\n", 1, 2, 6},
      {__LINE__, " >> a\r\n", 1, 2, 6},
      {__LINE__, wide_space + ">> a\r\n", 1, 2, 7},
      {__LINE__, "> " + wide_space + "> > x\n", 1, 3, 9},
      {__LINE__, ">\x81\x41>\n", 1, 1, 4},  // 0x81 0x41 is a character: the body
      {__LINE__, "a\n> >", 1, 1, 1},        // the last mark ends the text
      {__LINE__, "a\n> > ", 1, 2, 1},
      {__LINE__, ">>\n>a\n", 2, 2, 2},
      {__LINE__, ">>\r\n>a\r\n", 2, 2, 3},
      {__LINE__, ">>>\n\n>a\n", 3, 3, 3},
      {__LINE__, "a\n>>>", 1, 0, 1},
      {__LINE__, "a\n>>x", 1, 2, 1},
      {__LINE__, "abc", 0, 0, 0},
      {__LINE__, "\n\n\n", 3, 0, 0},
      {__LINE__, "", 0, 0, 0},
      {__LINE__,
       std::string("a\0b\x1A"
                   "c\n",
                   6),
       1, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SourceText source;
    LoadSourceBytes(source, c.text);
    // Below the cap, SourceLength is the whole input's size.
    EXPECT_EQ(source.SourceLength, static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(source.LineCount, c.lines);
    EXPECT_EQ(source.MaxQuoteDepth, c.depth);
    EXPECT_EQ(source.MaxLineLength, c.longest);
  }
}

TEST(SourceBytes, ALongTextKeepsItsStartButCountsTheWhole) {
  constexpr std::size_t kSourceTextCap = 129024;
  std::string text;
  // 1300 lines of 100 bytes make 130000 bytes, past the 129024-byte cap.
  for (int i = 0; i < 1300; ++i) text += std::string(99, 'a') + "\n";
  SourceText source;
  const auto result = LoadSourceBytes(source, text, kSourceTextCap);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(source.SourceLength, kSourceTextCap);
  // Counting covers every line, including those beyond the kept bytes.
  EXPECT_EQ(source.LineCount, 1300);
  EXPECT_EQ(source.MaxLineLength, 99);
}

TEST(SourceBytes, NulAndEndOfTextBytesAreOrdinary) {
  const std::string text("a\x1A\n\0b\n", 6);
  SourceText source;
  const auto result = LoadSourceBytes(source, text);
  EXPECT_FALSE(result.truncated);
  // Both bytes are stored unchanged, and neither stops the line count.
  EXPECT_EQ(source.SourceBuffer.substr(0, 6), text);
  EXPECT_EQ(source.LineCount, 2);
}

TEST(SourceBytes, AShorterReloadOrAClearLeavesOnlyTheNewNumbers) {
  SourceText source;
  LoadSourceBytes(source, ">>>> long line here\n>> x\n");
  ASSERT_EQ(source.MaxQuoteDepth, 4);
  LoadSourceBytes(source, "> y\n");
  // Each figure comes from the new text alone; the earlier depth 4 does not remain.
  EXPECT_EQ(source.SourceLength, 4);
  EXPECT_EQ(source.MaxQuoteDepth, 1);
  EXPECT_EQ(source.MaxLineLength, 3);
  ClearSource(source);  // what a source that cannot be read leaves
  EXPECT_EQ(source.SourceLength + source.LineCount + source.MaxQuoteDepth + source.MaxLineLength, 0);
}

}  // namespace
}  // namespace quibel
