#include "text/line_ends.h"

#include <gtest/gtest.h>

namespace quibel {
namespace {

struct LineEndCase {
  int line;
  std::string_view text;
  std::string_view with_cr;  // AddCarriageReturns
  std::string_view bare;     // CrLfToLf
  LineEnds ends;
  std::string_view name;
};

TEST(LineEnds, ConvertsAndDescribes) {
  const LineEndCase cases[] = {
      {__LINE__, "", "", "", LineEnds::None, "none"},
      {__LINE__, "no end", "no end", "no end", LineEnds::None, "none"},
      {__LINE__, "a\nb\n", "a\r\nb\r\n", "a\nb\n", LineEnds::Lf, "LF"},
      {__LINE__, "\n\n", "\r\n\r\n", "\n\n", LineEnds::Lf, "LF"},
      {__LINE__, "a\r\nb\r\n", "a\r\nb\r\n", "a\nb\n", LineEnds::CrLf, "CR+LF"},
      {__LINE__, "a\r\nb\nc", "a\r\nb\r\nc", "a\nb\nc", LineEnds::Mixed, "mixed"},
      {__LINE__, "a\nb\r\n", "a\r\nb\r\n", "a\nb\n", LineEnds::Mixed, "mixed"},
      // A CR that ends no line is text, and stays.
      {__LINE__, "a\rb", "a\rb", "a\rb", LineEnds::None, "none"},
      {__LINE__, "a\r\r\n", "a\r\r\n", "a\r\n", LineEnds::CrLf, "CR+LF"},
      {__LINE__, "\r", "\r", "\r", LineEnds::None, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(AddCarriageReturns(c.text), c.with_cr);
    EXPECT_EQ(CrLfToLf(c.text), c.bare);
    EXPECT_EQ(FindLineEnds(c.text), c.ends);
    EXPECT_EQ(DisplayName(FindLineEnds(c.text)), c.name);
  }
}

TEST(LineEnds, CrLfTwinOfAnLfTextComesBackExactly) {
  const std::string text = "first\n\nsecond line\n> quoted\r\n";
  const std::string lf = CrLfToLf(text);
  EXPECT_EQ(CrLfToLf(AddCarriageReturns(lf)), lf);
  EXPECT_EQ(FindLineEnds(AddCarriageReturns(lf)), LineEnds::CrLf);
}

// A text whose lines end in a bare CR has a CR LF twin too, and comes back
// from it exactly.
TEST(LineEnds, CrLfTwinOfACrTextComesBackExactly) {
  const struct {
    int line;
    std::string_view text;
    std::string_view twin;  // AddLineFeeds
  } cases[] = {
      {__LINE__, "", ""},
      {__LINE__, "no end", "no end"},
      {__LINE__, "a\rb\r", "a\r\nb\r\n"},
      {__LINE__, "\r\r> x\r", "\r\n\r\n> x\r\n"},
      {__LINE__, "a\rb", "a\r\nb"},
      {__LINE__, "a\r\nb\r", "a\r\nb\r\n"},  // a CR that has its LF keeps it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(AddLineFeeds(c.text), c.twin);
    EXPECT_EQ(CrLfTo(AddLineFeeds(c.text), '\r'), CrLfTo(c.text, '\r'));
    EXPECT_EQ(CrLfTo(c.text, '\n'), CrLfToLf(c.text));
  }
}

}  // namespace
}  // namespace quibel
