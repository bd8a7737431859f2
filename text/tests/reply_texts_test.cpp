#include <gtest/gtest.h>

#include "text/reply_texts.h"

#include "iconv_helper.h"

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

// Text whose only line ends are bare CRs runs as its CR LF twin, so that its
// lines and quote marks are lines and marks to the engine, and comes back
// with CR.
TEST(ReplyTexts, CrTextAsItsTwin) {
  ReplyTexts cr(Utf8Text("> あ\r\r本文\r"));
  ASSERT_TRUE(cr.Convert());
  EXPECT_EQ(cr.source(), "> \x82\xa0\r\n\r\n\x96\x7b\x95\xb6\r\n");
  EXPECT_TRUE(cr.cr_only());
  EXPECT_FALSE(cr.lf_only());
  EXPECT_EQ(cr.Output(">> \x82\xa0\r\n\r\n", true).value(), ">> あ\r\r");
  EXPECT_EQ(cr.Utf8Output(">> \x82\xa0\r\n"), ">> あ\r");
  // Text with both keeps its line ends as they are.
  ReplyTexts mixed(ShiftJisText("a\rb\r\n"));
  ASSERT_TRUE(mixed.Convert());
  EXPECT_EQ(mixed.source(), "a\rb\r\n");
  EXPECT_EQ(mixed.Output("a\rb\r\n", true).value(), "a\rb\r\n");
}

DecodedText Decoded(std::string_view bytes, Encoding encoding) {
  TextError why;
  std::optional<DecodedText> text = DecodeText(bytes, encoding, true, &why);
  EXPECT_TRUE(text.has_value()) << why.message;
  return text.value_or(DecodedText{});
}

// A weekday name the reply's encoding cannot write as it is comes in
// English, whatever the encoding: never in a wider form of it, never carried,
// never refused.
TEST(ReplyTexts, AWeekdayNameTheRepliesEncodingCannotHoldIsEnglish) {
  const CalendarDay sunday{2024, 3, 3};
  const std::string english = "2024年3月3日（Sunday）";
  const struct {
    int line;
    Encoding encoding;
    std::string reply;  // in the encoding
    std::string date;   // as the user's locale gives it
    std::string expected;
  } cases[] = {
      {__LINE__, Encoding::Iso2022Jp, "\x1B$B$\"\x1B(B\n", "2024年3月3日（일요일）", english},
      {__LINE__, Encoding::EucJp, "\xA4\xA2\n", "2024年3月3日（일요일）", english},
      {__LINE__, Encoding::EucJp, "\xA4\xA2\n", "2024年3月3日（الأحد）", english},
      {__LINE__, Encoding::Iso2022Jp, "a\n", "2024年3月3日（الأحد）", english},
      {__LINE__, Encoding::ShiftJis, "a\r\n", "2024年3月3日（일요일）", english},
      {__LINE__, Encoding::Utf8, "a\n", "2024年3月3日（일요일）", "2024年3月3日（일요일）"},
      // Names the encoding holds stay the user's.
      {__LINE__, Encoding::Iso2022Jp, "a\n", "2024年3月3日（日曜日）", "2024年3月3日（日曜日）"},
      {__LINE__, Encoding::EucJp, "\xA4\xA2\n", "2024年3月3日（Sonntag）", "2024年3月3日（Sonntag）"},
      {__LINE__, Encoding::ShiftJis, "a\r\n", "2024年3月3日（日曜日）", "2024年3月3日（日曜日）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ReplyTexts texts(Decoded(c.reply, c.encoding));
    texts.AddDate(sunday, c.date);
    ASSERT_TRUE(texts.Convert());
    EXPECT_EQ(texts.Display(texts.date()), c.expected);
    StringSink out;
    ReplyOutputSink sink(texts, out);
    sink.Write(texts.date());
    EXPECT_TRUE(sink.Close()) << sink.error();
    EXPECT_EQ(out.text(), test::Iconv(texts.encoding() == Encoding::ShiftJis ? "CP932"
                                      : texts.encoding() == Encoding::EucJp  ? "EUC-JP"
                                      : texts.encoding() == Encoding::Utf8   ? "UTF-8"
                                                                             : "ISO-2022-JP",
                                      "UTF-8", c.expected));
  }
}

// The signature and the date line are settled in the reply's encoding when
// the output sink is made: one the encoding cannot write fails the sink
// before it writes anything, whatever the output before it.
TEST(ReplyOutputSink, ATrailerTheEncodingCannotWriteFailsBeforeTheFirstByte) {
  const struct {
    int line;
    Encoding encoding;
    std::string reply;
    std::string signature;  // UTF-8
    std::string message;    // part of the error
  } cases[] = {
      {__LINE__, Encoding::EucJp, "\xA4\xA2\n", "😀\n",
       "in the signature, line 1: '😀' (U+1F600) cannot be written in EUC-JP"},
      {__LINE__, Encoding::ShiftJis, "a\r\n", "-- \r\n😀\r\n", "in the signature, line 2"},
      {__LINE__, Encoding::Iso2022Jp, "a\n", "🙂\n", "U+1F642"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ReplyTexts texts(Decoded(c.reply, c.encoding));
    texts.AddSignature(Utf8Text(c.signature));
    ASSERT_TRUE(texts.Convert());
    TextError why;
    EXPECT_FALSE(texts.OutputForm(&why).has_value());
    EXPECT_NE(why.message.find(c.message), std::string::npos) << why.message;
    StringSink out;
    ReplyOutputSink sink(texts, out);
    EXPECT_NE(sink.error().find(c.message), std::string::npos) << sink.error();
    sink.Write(std::string(100000, 'a') + "\r\n");
    EXPECT_FALSE(sink.Close());
    EXPECT_EQ(out.text(), "");
  }
}

// A character that cannot be written further on is named by its line in the
// whole output, not in the piece of it that was being converted.
TEST(ReplyOutputSink, LinesCountFromTheOutputsFirstLine) {
  std::string before;
  for (int i = 0; i < 5002; ++i) before += "> " + std::string(40, 'a') + "\r\n";  // over 64 KiB
  const struct {
    int line;
    std::string reply;
    Encoding encoding;
    std::string bad;  // engine bytes on line 5003
    std::string message;
  } cases[] = {
      // A code nothing is carried by does not decode.
      {__LINE__, "a\r\n", Encoding::Utf8, "x\x85\x40",
       "line 5003, byte offset " + std::to_string(before.size() + 1) + ": "},
      {__LINE__, "\xA4\xA2\r\n", Encoding::EucJp, "x\x85\x40",
       "line 5003, byte offset " + std::to_string(before.size() + 1) + ": "},
      // LF text: the offset counts the bytes with LF line ends.
      {__LINE__, "a\n", Encoding::Utf8, "x\x85\x40",
       "line 5003, byte offset " + std::to_string(before.size() - 5002 + 1) + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ReplyTexts texts(Decoded(c.reply, c.encoding));
    ASSERT_TRUE(texts.Convert());
    StringSink out;
    ReplyOutputSink sink(texts, out);
    ASSERT_EQ(sink.error(), "");
    sink.Write(before);
    sink.Write(c.bad + "\r\n");
    EXPECT_FALSE(sink.Close());
    EXPECT_TRUE(sink.error().starts_with(c.message)) << sink.error();
    EXPECT_EQ(sink.failure().line, 5003u);
  }
  // A character the encoding cannot write: its line only.
  ReplyTexts texts(Decoded("\xA4\xA2\r\n", Encoding::EucJp));
  texts.AddHeadingsUtf8("😀");  // carried by a code of the run, never written
  ASSERT_TRUE(texts.Convert());
  StringSink out;
  ReplyOutputSink sink(texts, out);
  sink.Write(before);
  sink.Write(texts.headings() + "\r\n");
  EXPECT_FALSE(sink.Close());
  EXPECT_TRUE(sink.error().starts_with("line 5003: '😀' (U+1F600) cannot be written in EUC-JP")) << sink.error();
}

}  // namespace
}  // namespace quibel
