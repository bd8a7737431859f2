#include <gtest/gtest.h>

#include "text/reply_texts.h"

namespace quibel {
namespace {

DecodedText ShiftJisText(std::string bytes) {
  DecodedText text;
  text.encoding = Encoding::ShiftJis;
  text.text = std::move(bytes);
  return text;
}

DecodedText Utf8Text(std::string utf8) {
  DecodedText text;
  text.encoding = Encoding::Utf8;
  text.text = std::move(utf8);
  return text;
}

// A Shift-JIS reply that uses a code of the user-defined area itself, and a
// UTF-8 signature with a character to carry: the carried one never takes the
// reply's code, and each comes back as it was.
TEST(ReplyTexts, CarriedCodesAvoidTheCodesTheReplyUses) {
  ReplyTexts texts(ShiftJisText("a\xF0\x40\r\n"));
  texts.AddSignature(Utf8Text("😀\n"));
  ASSERT_TRUE(texts.Convert());
  EXPECT_EQ(texts.source(), "a\xF0\x40\r\n");
  ASSERT_TRUE(texts.signature().has_value());
  EXPECT_EQ(texts.signature()->size(), 3u);  // one double-byte code and the LF
  EXPECT_NE(texts.signature()->substr(0, 2), "\xF0\x40");
  EXPECT_EQ(texts.Utf8Output(*texts.signature()), "😀\n");
}

// A Shift-JIS reply whose small texts carry nothing is the engine's text as it
// is; an LF reply gets its CR LF twin and its output back with LF.
TEST(ReplyTexts, ShiftJisAsItIsAndLfTextAsItsTwin) {
  ReplyTexts sjis(ShiftJisText("> \x82\xa0\r\n"));
  sjis.AddHeadingsShiftJis("--");
  ASSERT_TRUE(sjis.Convert());
  EXPECT_EQ(sjis.source(), "> \x82\xa0\r\n");
  ReplyTexts lf(Utf8Text("> あ\n\n本文\n"));
  ASSERT_TRUE(lf.Convert());
  EXPECT_EQ(lf.source(), "> \x82\xa0\r\n\r\n\x96\x7b\x95\xb6\r\n");
  EXPECT_TRUE(lf.lf_only());
  EXPECT_EQ(lf.Output(">> \x82\xa0\r\n\r\n", true).value(), ">> あ\n\n");
}

}  // namespace
}  // namespace quibel
