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
      {__LINE__, jis + "\xE3\x81", true, Encoding::Iso2022Jp},  // damaged: refused as JIS, never read as Shift-JIS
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

// Replies as they come: UTF-8 with one byte of another encoding in it, a
// character cut at the end, and whole Shift-JIS and EUC-JP texts.
TEST(DetectEncoding, Utf8ButForAFewBytesIsUtf8) {
  const std::string reply = "山田さん\nお疲れさまです。\n";
  const DetectCase cases[] = {
      {__LINE__, reply + "P.S. 駅前の caf\xE9 で会いましょう。\n", true, Encoding::Utf8},
      {__LINE__, reply + "P.S. 駅前の caf\xE9 で会いましょう。\n", false, Encoding::Utf8},
      {__LINE__, "\x82\xA0" + reply, true, Encoding::Utf8},                            // a Shift-JIS あ in front
      {__LINE__, reply + "\xA4\xA2\n", true, Encoding::Utf8},                          // an EUC-JP あ at the end
      {__LINE__, reply.substr(0, reply.size() - 2), true, Encoding::Utf8},             // cut inside 。
      {__LINE__, "了解です。\xFF\n", true, Encoding::Utf8},                            // four characters and one byte
      {__LINE__, reply + "\xE3\x81\n\xE3\n\xE3\x81\n" + reply, true, Encoding::Utf8},  // three places, 20 characters
      // Too little UTF-8 to tell: the fallback.
      {__LINE__, "了解\xFF\n", true, Encoding::ShiftJis},
      {__LINE__, "了解です\xFF\xFF\n", true, Encoding::ShiftJis},
      // Whole texts of the other encodings never come near.
      {__LINE__, In("CP932", reply + kSentence), true, Encoding::ShiftJis},
      {__LINE__, In("CP932", "ｱｲｳｴｵ 漢字の行\n半角ｶﾀｶﾅ混じり"), true, Encoding::ShiftJis},
      {__LINE__, In("EUC-JP", reply + kSentence), true, Encoding::EucJp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DetectEncoding(c.bytes, c.locale_is_utf8), c.expected);
  }
}

// Short replies as people write them, in EUC-JP (written for the purpose):
// each one is EUC-JP; the same texts in Shift-JIS are Shift-JIS.
TEST(DetectEncoding, ShortRepliesKeepTheirEncoding) {
  const char* const replies[] = {
      "> 日本語\n英語英語英語です\n",
      "> 明日の会議\n了解しました。\n",
      "Re: 見積書\n確認済みです\n",
      "> 送付先\n東京都港区芝公園\n",
      "> 締切は金曜日\n承知いたしました\n",
      "> 資料\n添付します\n",
      "> 出席\n欠席します。\n",
      "> 議事録\n共有願います\n",
      "> 価格表\n最新版を送付\n",
      "> 日程調整\n来週火曜午後\n",
      "> 件名\n参加希望\n",
      "> 予算案\n再検討中\n",
      "> 本日\nはい。\n",
      "> ｶﾀｶﾅ\n半角です\n",
      "> Café の件\nRenée さんへ\n",  // JIS X 0212 (0x8F 0xAB 0xB1), which Shift-JIS does not hold
      "> 丂\n了解\n",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(DetectEncoding(In("EUC-JP", reply), false), Encoding::EucJp);
    EXPECT_EQ(DetectEncoding(In("EUC-JP", reply), true), Encoding::EucJp);
    if (const auto sjis = test::Iconv("CP932", "UTF-8", reply)) {
      EXPECT_EQ(DetectEncoding(*sjis, false), Encoding::ShiftJis);
    }
  }
  // Only half-width katakana bytes (0xA1-0xDF): as likely Shift-JIS; the
  // detector decides, and plain Shift-JIS katakana stays Shift-JIS.
  EXPECT_EQ(DetectEncoding(In("CP932", "ｱｲ ｳｴ\n"), false), Encoding::ShiftJis);
  // C1 bytes that the Microsoft form of EUC-JP would decode are no EUC-JP.
  EXPECT_EQ(DetectEncoding("> \x81|>>\x81^\x81@\r\n", false), Encoding::ShiftJis);
}

TEST(MostlyUtf8, CountsSequencesAgainstPlaces) {
  struct Case {
    int line;
    std::string bytes;
    bool expected;
  };
  const Case cases[] = {
      {__LINE__, "あいうえ\xFF", true},              // 4 sequences, 1 place
      {__LINE__, "あいう\xFF", false},               // too few sequences
      {__LINE__, "あいうえおかきく\xFF\xFE", true},  // 8 and 2
      {__LINE__, "あいうえおかき\xFF\xFE", false},   // 7 and 2
      {__LINE__, "あいうえ\xE3\x81", true},          // a cut character is one place
      {__LINE__, "plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MostlyUtf8(c.bytes), c.expected);
  }
}

TEST(LocaleEncoding, NamesTheEncodingOfEveryCharacterSetItHas) {
  const std::pair<std::string_view, std::optional<Encoding>> codesets[] = {
      {"UTF-8", Encoding::Utf8},
      {"utf8", Encoding::Utf8},
      {"EUC-JP", Encoding::EucJp},
      {"eucJP", Encoding::EucJp},
      {"SHIFT_JIS", Encoding::ShiftJis},
      {"SJIS", Encoding::ShiftJis},
      {"CP932", Encoding::ShiftJis},
      {"WINDOWS-31J", Encoding::ShiftJis},
      {"ISO-2022-JP", Encoding::Iso2022Jp},
      {"ANSI_X3.4-1968", std::nullopt},
      {"ISO-8859-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [codeset, expected] : codesets) {
    SCOPED_TRACE(codeset);
    EXPECT_EQ(EncodingOfCodeset(codeset), expected);
  }
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(LocaleEncoding(), Encoding::ShiftJis);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_EQ(LocaleEncoding(), Encoding::Utf8);
  const bool euc = std::setlocale(LC_ALL, "ja_JP.eucJP") != nullptr;
  const Encoding under_euc = LocaleEncoding();
  std::setlocale(LC_ALL, saved.c_str());
  if (!euc) GTEST_SKIP() << "no ja_JP.eucJP locale (scripts/common.sh makes it)";
  EXPECT_EQ(under_euc, Encoding::EucJp);
  // Pure ASCII takes the locale's encoding.
  EXPECT_EQ(DetectEncoding("plain\n", Encoding::EucJp), Encoding::EucJp);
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
