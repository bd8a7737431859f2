#include "text/well_formed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iconv_helper.h"

namespace quibel {
namespace {

using test::In;

struct Case {
  int line;
  std::string bytes;
  std::optional<std::size_t> offset;  // of the place; nothing when it all holds together
  bool cut = false;
};

void Expect(const Case& c, const std::optional<Malformed>& found) {
  SCOPED_TRACE(c.line);
  ASSERT_EQ(found.has_value(), c.offset.has_value());
  if (!found) return;
  EXPECT_EQ(found->offset, *c.offset);
  EXPECT_EQ(found->cut, c.cut);
}

TEST(WellFormed, ShiftJis) {
  const Case cases[] = {
      {__LINE__, In("CP932", "引用です、ｶﾅ\r\n"), std::nullopt},
      {__LINE__, "\x82\xA0\x80\xA0\xFD\xFE\xFF", std::nullopt},  // windows-31j's single bytes
      {__LINE__, "a\x82\n", 1},                                  // a lead before a line feed
      {__LINE__, "a\x82\x20", 1},
      {__LINE__, "\x82\xA0\x82", 2, true},
      {__LINE__, "\xE3\x81\x82\xA0\xFC\xFD", 4},  // 0xFD is no trail byte
  };
  for (const Case& c : cases) Expect(c, FindMalformedShiftJis(c.bytes));
}

TEST(WellFormed, EucJp) {
  const Case cases[] = {
      {__LINE__, In("EUC-JP", "引用です、ｶﾅ é 丂\n"), std::nullopt},  // SS2 and SS3 too
      {__LINE__, "\xA4\xA2\x81", 2},                                  // no 0x81 of its own
      {__LINE__, "\x8E\xE0", 0},                                      // SS2 takes katakana only
      {__LINE__, "\x8F\xA1", 0, true},
      {__LINE__, "\xA4\xA2\xA4", 2, true},
      {__LINE__, "\xA4\x0A", 0},
  };
  for (const Case& c : cases) Expect(c, FindMalformedEucJp(c.bytes));
}

TEST(WellFormed, JisPieceByPiece) {
  const std::string jis = In("ISO-2022-JP", "引用です\nplain\n");
  const std::string wide = In("ISO-2022-JP-2", "ｶﾅ é 丂\n");
  const Case cases[] = {
      {__LINE__, jis, std::nullopt},     {__LINE__, wide, std::nullopt},
      {__LINE__, "\x1B$B$\"\n", 5},       // a line feed inside a double-byte set
      {__LINE__, "\x1B$B$\"$", 5, true},  // a pair cut
      {__LINE__, "abc\x1B$", 3, true},    // an escape sequence cut
      {__LINE__, "abc\x1B[1m", 3},        // no designation
      {__LINE__, "\xA4\xA2", 0},          // 8-bit bytes
  };
  for (const Case& c : cases) {
    JisChecker checker;
    Expect(c, checker.Check(c.bytes));
  }
  // The double-byte set of one piece goes on in the next.
  JisChecker checker;
  EXPECT_FALSE(checker.Check("\x1B$B$\"").has_value());
  EXPECT_FALSE(checker.Check("$$\x1B(B\n").has_value());
  EXPECT_TRUE(checker.Check("\x1B$B\n").has_value());
}

TEST(WellFormed, ResultPiecesInEveryEncoding) {
  const std::string text = "引用です\r\n〜 ｶﾅ\r\n";
  const std::pair<Encoding, std::string> good[] = {{Encoding::Utf8, text},
                                                   {Encoding::ShiftJis, In("CP932", text)},
                                                   {Encoding::EucJp, In("EUC-JP", text)},
                                                   {Encoding::Iso2022Jp, In("ISO-2022-JP-2", text)}};
  for (const auto& [encoding, bytes] : good) {
    SCOPED_TRACE(DisplayName(encoding));
    EncodedChecker checker(encoding);
    EXPECT_FALSE(checker.Check(bytes).has_value());
    // Cut inside its first character, it does not hold together.
    const std::size_t inside = encoding == Encoding::Iso2022Jp ? 4 : encoding == Encoding::Utf8 ? 2 : 1;
    EncodedChecker fresh(encoding);
    EXPECT_TRUE(fresh.Check(bytes.substr(0, inside) + "\n").has_value());
  }
  EncodedChecker utf8(Encoding::Utf8);
  const auto bad = utf8.Check("ok \xE3\x81");
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->offset, 3u);
  EXPECT_TRUE(bad->cut);
}

}  // namespace
}  // namespace quibel
