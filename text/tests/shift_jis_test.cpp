#include <gtest/gtest.h>

#include "text/shift_jis.h"

namespace quibel {
namespace {

TEST(ShiftJis, BytesThatDoNotDecodeBecomeReplacementCharacters) {
  // A lone lead byte takes the byte after it, as the engine does, and a real
  // 0x1A stays 0x1A.
  EXPECT_EQ(Utf8OfShiftJis(std::string_view("\x82\x0a\x1A\x82\xA0", 5)),
            "\uFFFD\x1A"
            "あ");
  // One cut off at the very end is not dropped.
  EXPECT_EQ(Utf8OfShiftJis("a\x82"), "a\uFFFD");
}

TEST(ShiftJis, EveryAsciiByteRoundTripsAsItself) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8OfShiftJis(ascii), ascii);
  EXPECT_EQ(ShiftJisOf(ascii).value(), ascii);
}

TEST(ShiftJis, UnholdableCharacterIsNamed) {
  Unholdable bad;
  EXPECT_FALSE(ShiftJisOf("あ\nい😀", &bad));
  EXPECT_EQ(bad.Describe(), "'😀' (U+1F600)");
  EXPECT_FALSE(ShiftJisOf("〜", &bad));  // Shift-JIS would give back ～
  EXPECT_EQ(bad.code, 0x301Cu);
  EXPECT_EQ(ShiftJisOf("－／【").value(), "\x81\x7C\x81\x5E\x81\x79");
}

}  // namespace
}  // namespace quibel
