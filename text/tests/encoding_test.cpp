#include "text/encoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "iconv_helper.h"

namespace quibel {
namespace {

using test::In;

constexpr char kSentence[] = "お世話になっております。明日の会議は十時からです。";

struct DetectCase {
  int line;
  std::string bytes;
  bool locale_is_utf8;
  Encoding expected;
};

TEST(DetectEncoding, DecidesInOrder) {
  const std::string utf8 = kSentence;
  const std::string cut = utf8.substr(0, utf8.size() - 1);  // inside the last character
  const std::string sjis = In("CP932", kSentence);
  const std::string euc = In("EUC-JP", kSentence);
  const std::string jis = In("ISO-2022-JP", std::string("Re: ") + kSentence + "\n");
  const DetectCase cases[] = {
      {__LINE__,
       "\xEF\xBB\xBF"
       "plain",
       false, Encoding::Utf8},
      {__LINE__,
       "\xEF\xBB\xBF"
       "\xFF not UTF-8 after the mark",
       false, Encoding::Utf8},
      {__LINE__, utf8, false, Encoding::Utf8},
      {__LINE__, "> " + utf8 + "\r\n", true, Encoding::Utf8},
      // UTF-8 but for its cut last character: UTF-8, which then does not
      // decode (Shift-JIS would pass the UTF-8 bytes on as pairs).
      {__LINE__, cut, true, Encoding::Utf8},
      {__LINE__, jis, false, Encoding::Iso2022Jp},
      {__LINE__, jis, true, Encoding::Iso2022Jp},
      {__LINE__, "\x1B(Jhalf-width roman\x1B(B", true, Encoding::Iso2022Jp},
      {__LINE__, euc, false, Encoding::EucJp},
      {__LINE__, euc, true, Encoding::EucJp},
      {__LINE__, sjis, true, Encoding::ShiftJis},
      {__LINE__, sjis, false, Encoding::ShiftJis},
      {__LINE__, "plain ASCII\n", true, Encoding::Utf8},
      {__LINE__, "plain ASCII\n", false, Encoding::ShiftJis},
      {__LINE__, "", true, Encoding::Utf8},
      {__LINE__, "", false, Encoding::ShiftJis},
      // An escape that designates no character set is just a control byte.
      {__LINE__, "\x1B[1mbold\x1B[0m", false, Encoding::ShiftJis},
      // Shift-JIS half-width katakana "ﾃｽ" are the bytes C3 BD, which UTF-8
      // reads as U+00FD: valid UTF-8 wins, and the user forces sjis.
      {__LINE__, "\xC3\xBD", false, Encoding::Utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DetectEncoding(c.bytes, c.locale_is_utf8), c.expected);
  }
}

TEST(DetectEncoding, EucJpOnlyWhenItDecodes) {
  // What the detector takes for EUC-JP, with one pair broken at the end.
  std::string euc = In("EUC-JP", std::string(kSentence) + kSentence);
  ASSERT_EQ(DetectEncoding(euc, false), Encoding::EucJp);
  euc += "\xA4\x0A";
  EXPECT_EQ(DetectEncoding(euc, false), Encoding::ShiftJis);
}

TEST(EncodingNames, ParseEveryNameAndTheOptionNamesBack) {
  struct Case {
    int line;
    std::string_view name;
    std::optional<EncodingChoice> expected;
  };
  const Case cases[] = {
      {__LINE__, "auto", EncodingChoice{true, Encoding::ShiftJis}},
      {__LINE__, "sjis", EncodingChoice{false, Encoding::ShiftJis}},
      {__LINE__, "Shift_JIS", EncodingChoice{false, Encoding::ShiftJis}},
      {__LINE__, "utf-8", EncodingChoice{false, Encoding::Utf8}},
      {__LINE__, "UTF8", EncodingChoice{false, Encoding::Utf8}},
      {__LINE__, "euc-jp", EncodingChoice{false, Encoding::EucJp}},
      {__LINE__, "iso-2022-jp", EncodingChoice{false, Encoding::Iso2022Jp}},
      {__LINE__, "JIS", EncodingChoice{false, Encoding::Iso2022Jp}},
      {__LINE__, "latin1", std::nullopt},
      {__LINE__, "", std::nullopt},
      {__LINE__, "utf-8 ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = ParseEncodingChoice(c.name);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->automatic, c.expected->automatic);
    if (!parsed->automatic) {
      EXPECT_EQ(parsed->encoding, c.expected->encoding);
    }
  }
  const std::pair<Encoding, std::string_view> shown[] = {{Encoding::ShiftJis, "Shift-JIS"},
                                                         {Encoding::Utf8, "UTF-8"},
                                                         {Encoding::EucJp, "EUC-JP"},
                                                         {Encoding::Iso2022Jp, "JIS"}};
  for (const auto& [encoding, name] : shown) {
    EXPECT_EQ(DisplayName(encoding), name);
    const auto parsed = ParseEncodingChoice(OptionName(encoding));
    ASSERT_TRUE(parsed.has_value()) << OptionName(encoding);
    EXPECT_FALSE(parsed->automatic);
    EXPECT_EQ(parsed->encoding, encoding);
  }
}

TEST(LocaleIsUtf8, FollowsTheCallersLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_TRUE(LocaleIsUtf8());
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_FALSE(LocaleIsUtf8());
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace quibel
