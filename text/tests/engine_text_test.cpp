#include "text/engine_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "iconv_helper.h"
#include "text/converter.h"
#include "text/utf8.h"
#include "text/well_formed.h"

namespace quibel {
namespace {

using test::Iconv;
using test::In;

std::string Utf8(char32_t cp) {
  return Iconv("UTF-8", "UTF-32LE", std::string_view(reinterpret_cast<const char*>(&cp), 4)).value();
}

std::string Engine(CarryTable& table, std::string_view utf8) {
  TextError error;
  auto engine = table.ToEngine(utf8, &error);
  EXPECT_TRUE(engine.has_value()) << error.message;
  return engine.value_or("");
}

std::string Back(const CarryTable& table, std::string_view engine, Encoding target = Encoding::Utf8) {
  TextError error;
  auto back = table.FromEngine(engine, target, &error);
  EXPECT_TRUE(back.has_value()) << error.message;
  return back.value_or("");
}

bool IsAreaCode(std::string_view two) {
  if (two.size() != 2) return false;
  const auto lead = static_cast<unsigned char>(two[0]);
  const auto trail = static_cast<unsigned char>(two[1]);
  return lead >= 0xF0 && lead <= 0xF9 && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
}

// Every character windows-31j decodes, found by decoding every code, with a
// line feed after each 32.
std::string EveryShiftJisCharacter() {
  std::string text;
  int on_line = 0;
  auto add = [&](std::string_view code) {
    if (auto decoded = Iconv("UTF-8", "CP932", code)) {
      text += *decoded;
      if (++on_line % 32 == 0) text += '\n';
    }
  };
  for (int b = 0; b < 0x100; ++b) add(std::string(1, static_cast<char>(b)));
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int trail = 0x40; trail <= 0xFC; ++trail) add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  return text;
}

TEST(EngineForm, EveryShiftJisCharacterConvertsAsUsual) {
  const std::string text = EveryShiftJisCharacter();
  ASSERT_GT(text.size(), 7000u * 3);
  CarryTable table;
  const std::string engine = Engine(table, text);
  EXPECT_EQ(table.carried_count(), 0u);
  EXPECT_EQ(engine, Iconv("CP932", "UTF-8", text).value());
  EXPECT_EQ(Back(table, engine), text);
  EXPECT_EQ(table.ToUtf8Lossy(engine), text);
}

// Samples of all a Unicode reply can hold; each must come back exactly.
std::vector<std::string> Samples() {
  return {
      "お世話になっております。\n> 引用です\r\n",
      "\U0001F44D\U0001F3FD skin tone, \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 family",
      "\U0001F3C3\u200D\u2640\uFE0F runner, \u2605\uFE0F star with selector",
      "\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8 flags \U0001F1EF odd one",
      "e\u0301 combining, \u00E9 precomposed, \u304B\u309A semi-voiced",
      "\uE000\uE001\uE757 private use",
      "\u301C\uFF5E \u2016\u2225 \u2212\uFF0D \u00A2\uFFE0 \u00A3\uFFE1 \u00AC\uFFE2 \u2014\u2015",
      "\\~ \u00A5\u203E yen and overline",
      std::string("\x00\x01\x1A\x1B\x7F\t controls", 16),
      "bare LF\nCR LF\r\nlone CR\r",
      "\uFEFF zero-width no-break space, \u00A0 no-break space",
      "\uD55C\uAE00 Hangul, \u0627\u0644\u0639\u0631\u0628\u064A\u0629 Arabic, \U00020B9F",
      "\u0600\u0661 prepend, \u0915\u094D\u0937 conjunct",
      "\uFF76\uFF9E\uFF8A\uFF9F half-width with marks",
  };
}

TEST(EngineForm, EverySampleComesBackExactly) {
  std::string all;
  for (const std::string& sample : Samples()) {
    SCOPED_TRACE(sample);
    CarryTable table;
    const std::string engine = Engine(table, sample);
    EXPECT_EQ(Back(table, engine), sample);
    EXPECT_EQ(table.ToUtf8Lossy(engine), sample);
    all += sample + "\n";
  }
  CarryTable table;
  EXPECT_EQ(Back(table, Engine(table, all)), all);
}

TEST(EngineForm, CarriedClusterIsOneAreaCode) {
  const char* const clusters[] = {
      "\U0001F44D\U0001F3FD",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
      "\U0001F3C3\u200D\u2640\uFE0F",
      "\U0001F1EF\U0001F1F5",
      "e\u0301",
      "\u304B\u309A",
      "\u00E9",
      "\u301C",  // glibc's windows-31j writes it as 0x8160, which reads as U+FF5E
      "\u2212",
      "\u2016",
      "\u00A2",
      "\u00A3",
      "\u00AC",
      "\u2014",
      "\u00A5",  // written as 0x5C, which reads as a backslash
      "\u203E",
      "\uFEFF",
      "\uD55C",
      "\U00020B9F",
  };
  for (const char* cluster : clusters) {
    SCOPED_TRACE(cluster);
    CarryTable table;
    const std::string text = std::string("a") + cluster + "b";
    const std::string engine = Engine(table, text);
    ASSERT_EQ(engine.size(), 4u);
    EXPECT_EQ(engine.front(), 'a');
    EXPECT_EQ(engine.back(), 'b');
    EXPECT_TRUE(IsAreaCode(engine.substr(1, 2)));
    EXPECT_EQ(table.carried_count(), 1u);
    EXPECT_EQ(Back(table, engine), text);
  }
}

TEST(EngineForm, HeldCharactersConvertAsWindowsWritesThem) {
  struct Case {
    int line;
    std::string utf8;
    std::string engine;
  };
  const Case cases[] = {
      {__LINE__, "\\~", "\\~"},
      {__LINE__, "\r\n", "\r\n"},
      {__LINE__, std::string("\x00\x1A\x1C\x7F", 4), std::string("\x00\x1A\x1C\x7F", 4)},
      {__LINE__, "\uFF76\uFF9E", "\xB6\xDE"},  // one cluster, both held
      {__LINE__, "\uFF5E\u2225\uFF0D\uFFE0\u2015", "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x5C"},
      {__LINE__, "\u2460\u2170", "\x87\x40\xFA\x40"},
      {__LINE__, "\uE000\uE757", "\xF0\x40\xF9\xFC"},
      {__LINE__, "\u3042\u3000", "\x82\xA0\x81\x40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CarryTable table;
    EXPECT_EQ(Engine(table, c.utf8), c.engine);
    EXPECT_EQ(table.carried_count(), 0u);
  }
}

TEST(EngineForm, FlagsPairUpAndJoinedEmojiStayWhole) {
  struct Case {
    int line;
    std::string utf8;
    std::size_t codes;  // carried codes in the engine form, nothing else
  };
  const Case cases[] = {
      {__LINE__, "\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", 2},
      {__LINE__, "\U0001F1EF\U0001F1F5\U0001F1EF", 2},
      {__LINE__, "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
      {__LINE__, "\U0001F44D\U0001F3FD\U0001F44D", 2},
      {__LINE__, "\u200D\u200D", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CarryTable table;
    const std::string engine = Engine(table, c.utf8);
    ASSERT_EQ(engine.size(), 2 * c.codes);
    for (std::size_t i = 0; i < engine.size(); i += 2) EXPECT_TRUE(IsAreaCode(engine.substr(i, 2)));
  }
}

TEST(CarryTable, SameClusterKeepsItsCodeAcrossTheTextsOfARun) {
  CarryTable table;
  const std::string reply = "\U0001F600 and \u301C\n";
  const std::string signature = "\u301C\U0001F389\U0001F600";
  ASSERT_TRUE(table.NoteUtf8(reply));
  ASSERT_TRUE(table.NoteUtf8(signature));
  const std::string r = Engine(table, reply);
  const std::string s = Engine(table, signature);
  ASSERT_EQ(r.size(), 2 + 5 + 2 + 1u);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s.substr(0, 2), r.substr(7, 2));  // 〜
  EXPECT_EQ(s.substr(4, 2), r.substr(0, 2));  // 😀
  EXPECT_NE(s.substr(2, 2), r.substr(0, 2));
  EXPECT_NE(s.substr(2, 2), r.substr(7, 2));
  EXPECT_EQ(table.carried_count(), 3u);
  EXPECT_EQ(Back(table, r + s), reply + signature);
}

TEST(CarryTable, CodesTheTextsUseNeverCarry) {
  // A Shift-JIS signature with user-defined characters of its own.
  const std::string signature = "\xF0\x40\xF0\x42 sig";
  // A UTF-8 reply with private-use characters, which windows-31j maps onto
  // the user-defined area too.
  const std::string reply = "\uE001\uE003 \U0001F600\U0001F389\u00E9\U0001F44D";
  CarryTable table;
  ASSERT_TRUE(table.NoteShiftJis(signature));
  ASSERT_TRUE(table.NoteUtf8(reply));
  const std::string engine = Engine(table, reply);
  ASSERT_EQ(engine.size(), 4 + 1 + 8u);
  std::set<std::string> codes;
  for (std::size_t i = 5; i < engine.size(); i += 2) codes.insert(engine.substr(i, 2));
  EXPECT_EQ(codes.size(), 4u);
  for (const char* own : {"\xF0\x40", "\xF0\x41", "\xF0\x42", "\xF0\x43"}) EXPECT_EQ(codes.count(own), 0u) << own;
  // Back in UTF-8 the text's own codes are private-use characters again; in
  // Shift-JIS the signature's bytes stay as they are.
  EXPECT_EQ(Back(table, engine + signature), reply + "\uE000\uE002 sig");
  EXPECT_EQ(Back(table, signature, Encoding::ShiftJis), signature);
}

TEST(CarryTable, AWholeLeadTakenMovesTheCodesOn) {
  std::string signature;
  for (int trail = 0x40; trail <= 0xFC; ++trail)
    if (trail != 0x7F) signature += std::string{'\xF0', static_cast<char>(trail)};
  CarryTable table;
  ASSERT_TRUE(table.NoteShiftJis(signature));
  const std::string engine = Engine(table, "\U0001F600");
  ASSERT_EQ(engine.size(), 2u);
  EXPECT_GE(static_cast<unsigned char>(engine[0]), 0xF1);
}

TEST(CarryTable, NotingAfterConvertingRefusesACodeThatCarries) {
  CarryTable table;
  const std::string engine = Engine(table, "\U0001F600");
  TextError error;
  EXPECT_FALSE(table.NoteShiftJis("ok\n" + engine, &error));
  EXPECT_EQ(error.line, 2u);
  EXPECT_EQ(error.offset, 3u);
  EXPECT_NE(error.message.find("already stands for '\U0001F600' (U+1F600)"), std::string::npos) << error.message;
}

// `count` distinct characters no Shift-JIS holds, from `first` on.
std::string Unheld(std::size_t count, char32_t first = 0x20000) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += Utf8(first + static_cast<char32_t>(i));
    if (i % 40 == 39) text += '\n';
  }
  return text;
}

TEST(CarryTable, TooManyClustersFailWithTheCountAndKeepNothing) {
  {
    CarryTable table;
    const std::string engine = Engine(table, Unheld(CarryTable::kAreaSize));
    EXPECT_EQ(table.carried_count(), CarryTable::kAreaSize);
    EXPECT_EQ(Back(table, engine), Unheld(CarryTable::kAreaSize));
  }
  struct Case {
    int line;
    std::string noted_sjis;
    std::vector<std::string> texts;  // all but the last convert
    std::string message;
  };
  const Case cases[] = {
      {__LINE__, "", {Unheld(1881)}, "1881 different characters that Shift-JIS cannot hold; at most 1880 fit"},
      {__LINE__,
       "",
       {Unheld(1000), Unheld(1000, 0x30000)},
       "2000 different characters that Shift-JIS cannot hold; at most 1880 fit"},
      {__LINE__, "\xF0\x40", {Unheld(1880)}, "1880 different characters that Shift-JIS cannot hold; at most 1879 fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CarryTable table;
    ASSERT_TRUE(table.NoteShiftJis(c.noted_sjis));
    std::vector<std::string> engines;
    for (std::size_t i = 0; i + 1 < c.texts.size(); ++i) engines.push_back(Engine(table, c.texts[i]));
    const std::size_t before = table.carried_count();
    TextError error;
    EXPECT_FALSE(table.ToEngine(c.texts.back(), &error).has_value());
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(table.carried_count(), before);
    // What converted before still comes back; the codes the failed text
    // took are free again.
    for (std::size_t i = 0; i < engines.size(); ++i) EXPECT_EQ(Back(table, engines[i]), c.texts[i]);
    const std::string one = Engine(table, "\U0001F600");
    EXPECT_TRUE(IsAreaCode(one));
    EXPECT_EQ(Back(table, one), "\U0001F600");
  }
}

TEST(FromEngine, ShiftJisWritesWhatWindowsCanAndNamesWhatNot) {
  // A Shift-JIS reply (untouched, junk included) and a UTF-8 signature.
  const std::string reply = "\x82\xA0\x80\xFD\x41\xF0\x40\r\n";
  CarryTable table;
  ASSERT_TRUE(table.NoteShiftJis(reply));
  const std::string signature = Engine(table, "\u301C\u00A2\u2014");
  EXPECT_EQ(Back(table, reply + signature, Encoding::ShiftJis), reply + "\x81\x60\x81\x91\x81\x5C");

  const std::string emoji = Engine(table, "line1\n\U0001F600");
  TextError error;
  EXPECT_FALSE(table.FromEngine(emoji, Encoding::ShiftJis, &error).has_value());
  EXPECT_EQ(error.message, "line 2, byte offset 6: '\U0001F600' (U+1F600) cannot be written in Shift-JIS");
}

TEST(FromEngine, UnicodeTargetsRefuseBytesThatDoNotDecode) {
  struct Case {
    int line;
    std::string engine;
    std::string message;  // for every Unicode target
    std::string lossy;
  };
  const Case cases[] = {
      {__LINE__, "ab\n\x85\x40", "line 2, byte offset 3: 0x85 is not Shift-JIS", "ab\n\uFFFD@"},
      {__LINE__, "\x82\xA0\x82", "line 1, byte offset 2: the text ends inside a Shift-JIS character (0x82)",
       "\u3042\uFFFD"},
      {__LINE__, "ok\r\n\r\n\xFD\x41x", "line 3, byte offset 6: 0xFD 0x41 is not Shift-JIS", "ok\r\n\r\n\uFFFDx"},
      {__LINE__, "\x80", "line 1, byte offset 0: 0x80 is not Shift-JIS", "\uFFFD"},
      {__LINE__, "\xA0\xA1", "line 1, byte offset 0: 0xA0 is not Shift-JIS", "\uFFFD\uFF61"},
      {__LINE__, "\x81\x0A", "line 1, byte offset 0: 0x81 0x0A is not Shift-JIS", "\uFFFD"},
  };
  CarryTable table;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    for (Encoding target : {Encoding::Utf8, Encoding::EucJp, Encoding::Iso2022Jp}) {
      TextError error;
      EXPECT_FALSE(table.FromEngine(c.engine, target, &error).has_value());
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(table.ToUtf8Lossy(c.engine), c.lossy);
  }
}

TEST(FromEngine, EucJpAndJisNameWhatTheyCannotWrite) {
  struct Case {
    int line;
    std::string utf8;
    Encoding target;
    std::string message;
    std::size_t offset;
  };
  const Case cases[] = {
      {__LINE__, "ok\n\U0001F600", Encoding::EucJp, "line 2: '\U0001F600' (U+1F600) cannot be written in EUC-JP", 3},
      {__LINE__, "a\nb\n\u3042\U0001F44D\U0001F3FD", Encoding::Iso2022Jp,
       "line 3: '\U0001F44D\U0001F3FD' (U+1F44D U+1F3FD) cannot be written in JIS", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CarryTable table;
    const std::string engine = Engine(table, c.utf8);
    TextError error;
    EXPECT_FALSE(table.FromEngine(engine, c.target, &error).has_value());
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.offset, c.offset);
  }
}

// Decodes, converts to the engine form and back to the same encoding.
std::string ThroughTheEngine(const std::string& bytes, std::optional<Encoding> forced, Encoding expected) {
  TextError error;
  auto decoded = DecodeText(bytes, forced, true, &error);
  EXPECT_TRUE(decoded.has_value()) << error.message;
  if (!decoded) return "";
  EXPECT_EQ(decoded->encoding, expected);
  CarryTable table;
  EXPECT_TRUE(table.Note(*decoded));
  auto engine = table.ToEngine(*decoded, &error);
  EXPECT_TRUE(engine.has_value()) << error.message;
  if (!engine) return "";
  auto back = EncodeLike(table, *engine, *decoded, &error);
  EXPECT_TRUE(back.has_value()) << error.message;
  return back.value_or("");
}

// Every code `encoding` decodes among `codes`, 40 to a line, in runs of at
// most `per_run` characters.
std::vector<std::string> Decodable(const char* encoding, const std::vector<std::string>& codes, std::size_t per_run) {
  std::vector<std::string> runs(1);
  std::size_t in_run = 0;
  for (const std::string& code : codes) {
    if (!Iconv("UTF-8", encoding, code)) continue;
    if (in_run == per_run) {
      runs.emplace_back();
      in_run = 0;
    }
    runs.back() += code;
    if (++in_run % 40 == 0) runs.back() += '\n';
  }
  return runs;
}

TEST(DecodeText, EveryEucJpCharacterComesBackAsItCame) {
  std::vector<std::string> two_byte;
  std::vector<std::string> supplementary;  // JIS X 0212, mostly not Shift-JIS: carried
  for (int a = 0xA1; a <= 0xFE; ++a)
    for (int b = 0xA1; b <= 0xFE; ++b) {
      two_byte.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
      supplementary.push_back(std::string{'\x8F', static_cast<char>(a), static_cast<char>(b)});
    }
  for (int b = 0xA1; b <= 0xDF; ++b) two_byte.push_back(std::string{'\x8E', static_cast<char>(b)});
  const auto main_runs = Decodable("EUC-JP", two_byte, 100000);
  ASSERT_EQ(main_runs.size(), 1u);
  EXPECT_EQ(ThroughTheEngine(main_runs[0], Encoding::EucJp, Encoding::EucJp), main_runs[0]);
  const auto supplementary_runs = Decodable("EUC-JP", supplementary, 1500);
  ASSERT_GE(supplementary_runs.size(), 4u);
  for (const std::string& run : supplementary_runs)
    EXPECT_EQ(ThroughTheEngine(run, Encoding::EucJp, Encoding::EucJp), run);
}

// EUC-JP and ISO-2022-JP are written straight from the engine's bytes,
// character by character: the same bytes as the converter writes for the
// UTF-8 of the whole text, in either form, however much longer the result
// grows and wherever the set changes.
TEST(FromEngine, EucJpAndJisAreWrittenAsTheConverterWritesTheWholeText) {
  const std::string every = EveryShiftJisCharacter();
  // The characters plain ISO-2022-JP writes (no half-width katakana, no NEC
  // or IBM rows), between ASCII.
  std::string plain_jis;
  for (std::size_t i = 0; i < every.size();) {
    const std::size_t len = static_cast<unsigned char>(every[i]) >= 0x80 && every[i + 1] != '\n' ? 2 : 1;
    const std::string one = every.substr(i, len);
    if (len == 1 || test::Iconv("ISO-2022-JP", "CP932", one)) plain_jis += one;
    if (i % 7 == 0) plain_jis += "a\\";
    i += len;
  }
  // Small roman numerals of the IBM rows: three bytes of EUC-JP for two.
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += "\xFA\x40";
  longer += std::string(200, 'a') + "\n";
  struct Case {
    int line;
    std::string engine;
  };
  const Case cases[] = {
      {__LINE__, every},
      {__LINE__, plain_jis},
      {__LINE__, longer},
      {__LINE__, ""},
      {__LINE__, "> \x82\xA0\r\n>> abc \x81\x60\x87\x40\r\n"},
      {__LINE__, "abc\x88\x9F"},                    // ends in JIS X 0208
      {__LINE__, "\xA6\xB1 \xFA\x5C\x82"},          // half-width katakana, an IBM kanji, a cut lead byte
      {__LINE__, "\x81\x5F\x5C~\x81\x50\x81\x60"},  // backslashes and tildes of both widths
  };
  const struct {
    Encoding target;
    const char* forms[2];
  } targets[] = {{Encoding::EucJp, {"EUC-JP", "EUC-JP-MS"}}, {Encoding::Iso2022Jp, {"ISO-2022-JP", "ISO-2022-JP-2"}}};
  for (int round = 0; round < 2; ++round) {  // learning the characters, then from what was learnt
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      const std::optional<std::string> utf8 = test::Iconv("UTF-8", "CP932", c.engine);
      for (const auto& t : targets) {
        for (std::uint8_t form = 0; form < FormCount(t.target); ++form) {
          SCOPED_TRACE(t.forms[form]);
          const std::optional<std::string> expected = utf8 ? test::Iconv(t.forms[form], "UTF-8", *utf8) : std::nullopt;
          const CarryTable table;
          TextError error;
          const std::optional<std::string> written = table.FromEngine(c.engine, t.target, &error, form);
          ASSERT_EQ(written.has_value(), expected.has_value()) << error.message;
          if (written) {
            EXPECT_EQ(*written, *expected);
          }
        }
      }
    }
  }
}

// EUC-JP is read character by character from what each character read as
// before: a text read a second time in the thread, damaged texts and bytes
// the plain reading leaves to the converter all read as the converter reads
// the whole text.
TEST(DecodeText, EucJpReadsAsTheConverterReadsTheWholeText) {
  struct Case {
    int line;
    std::string bytes;
    std::optional<std::string> text;  // the UTF-8 read, or nothing
    std::uint8_t form;
    TextError::Kind kind;
    std::size_t offset;
  };
  const Case cases[] = {
      {__LINE__, "ab\xA4\xA2\x8E\xB1\x8F\xB0\xA1x\n", "ab\u3042\uFF71\u4E02x\n", 0, {}, 0},
      // A C1 control passes as itself.
      {__LINE__, "ab\xA4\xA2\x85x\n", "ab\u3042\u0085x\n", 0, {}, 0},
      // NEC row 13: only the Microsoft form reads it.
      {__LINE__, "a\xAD\xA1x\n", "a\u2460x\n", 1, {}, 0},
      {__LINE__, "ab\xA1\x41x\n", std::nullopt, 0, TextError::Kind::Undecodable, 2},
      {__LINE__, "ab\x8F\xA1\xA1x\n", std::nullopt, 0, TextError::Kind::Undecodable, 2},
      {__LINE__, "ab\xFFx\n", std::nullopt, 0, TextError::Kind::Undecodable, 2},
      {__LINE__, "ab\xA4\xA2\xA4", std::nullopt, 0, TextError::Kind::CutCharacter, 4},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line);
      TextError error;
      const std::optional<DecodedText> decoded = DecodeText(c.bytes, Encoding::EucJp, true, &error);
      ASSERT_EQ(decoded.has_value(), c.text.has_value()) << error.message;
      if (decoded) {
        EXPECT_EQ(decoded->text, *c.text);
        EXPECT_EQ(decoded->form, c.form);
      } else {
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.offset, c.offset);
      }
    }
  }
}

// ISO-2022-JP is read character by character where it holds only ASCII and
// JIS X 0208: every text reads as the converter reads it whole, whatever
// else it designates or holds, a second time in the thread too.
TEST(DecodeText, JisReadsAsTheConverterReadsTheWholeText) {
  std::string every_pair = "\x1B$B";
  for (int a = 0x21; a <= 0x7E; ++a) {
    for (int b = 0x21; b <= 0x7E; ++b) {
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      if (test::Iconv("UTF-8", "ISO-2022-JP", "\x1B$B" + pair)) every_pair += pair;
    }
  }
  every_pair += "\x1B(B\n";
  const std::string cases[] = {
      every_pair,
      "plain ascii\n",
      "a\x1B$B$\"$$\x1B(B b\r\n\x1B$B4A\x3B\x7A\x1B(B\r\n",
      "ends in pairs \x1B$B$\"",
      "\x1B(J\\~\x1B(B\\~\n",     // JIS X 0201 Roman
      "\x1B$@$\"\x1B(B\n",        // JIS C 6226
      "\x1B$(D\x22\x2F\x1B(B\n",  // JIS X 0212
      "\x1B(I\x31\x1B(B\n",       // half-width katakana
      "a\x1B$B$\"\n$\"\x1B(B\n",  // a line feed among pairs
      "a\x1B$B$\"$",              // a cut pair
      "a\x1B$B\x7F\x21\x1B(B",    // a byte outside the set
      "a\xA4\xA2\n",              // a high byte
      "a\x1B$Z\n",                // an unknown escape
      "a\x0E\x0Fb\n",
  };
  for (int round = 0; round < 2; ++round) {
    for (const std::string& bytes : cases) {
      SCOPED_TRACE(bytes.substr(0, 40));
      const std::optional<std::string> expected = test::Iconv("UTF-8", "ISO-2022-JP-2", bytes);
      TextError error;
      const std::optional<DecodedText> decoded = DecodeText(bytes, Encoding::Iso2022Jp, true, &error);
      ASSERT_EQ(decoded.has_value(), expected.has_value()) << error.message;
      if (decoded) {
        EXPECT_EQ(decoded->text, *expected);
      }
    }
  }
}

// Detection takes text the character-by-character reading reads as EUC-JP
// without checking it first: every EUC-JP character that reading takes,
// two bytes or three, holds together as EUC-JP.
TEST(DecodeText, WhatEucJpReadsByCharacterHoldsTogether) {
  std::string sequence;
  const auto check = [&] {
    const std::string text = "a" + sequence + "b\n";
    if (text_detail::EucJpToUtf8ByCharacter(text)) {
      EXPECT_FALSE(FindMalformedEucJp(text).has_value()) << Hex(sequence);
    }
  };
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      sequence = {static_cast<char>(lead), static_cast<char>(trail)};
      check();
    }
  }
  for (int second = 0x80; second <= 0xFF; ++second) {
    for (int third = 0; third <= 0xFF; ++third) {
      sequence = {'\x8F', static_cast<char>(second), static_cast<char>(third)};
      check();
    }
  }
}

TEST(DecodeText, EucJpAndJisRoundTrip) {
  const std::string letter =
      "Re: \u4F1A\u8B70\u306E\u4EF6\r\n"
      "> \u5348\u5F8C\u4E09\u6642\u301C\u56DB\u6642\u3067\u3059\u3002\u2212\u2016\u00A2\u00A3\u00AC\u2015\r\n"
      "\u00E9t\u00E9 \u4E02 \uFF76\uFF80\uFF76\uFF85\r\n";  // JIS X 0212 and half-width katakana
  struct Case {
    int line;
    std::string bytes;
    std::optional<Encoding> forced;
    Encoding expected;
  };
  const Case cases[] = {
      {__LINE__, In("EUC-JP", letter), std::nullopt, Encoding::EucJp},
      {__LINE__, In("EUC-JP", "plain\n"), Encoding::EucJp, Encoding::EucJp},
      // The NEC rows only the Microsoft form of EUC-JP has.
      {__LINE__, In("EUC-JP-MS", "\u2460\u2461\u2160 \u3231\n"), Encoding::EucJp, Encoding::EucJp},
      {__LINE__, In("ISO-2022-JP", "Re: \u4F1A\u8B70\u306E\u4EF6\n\u5348\u5F8C\u301C\u2212\u2016\u00A2\n"),
       std::nullopt, Encoding::Iso2022Jp},
      // Half-width katakana and JIS X 0212 need the wider form.
      {__LINE__, In("ISO-2022-JP-2", "\uFF76\uFF80\uFF76\uFF85 \u4E02 \u00E9\n"), std::nullopt, Encoding::Iso2022Jp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ThroughTheEngine(c.bytes, c.forced, c.expected), c.bytes);
  }
}

// Taking the bytes over changes nothing in what is decoded, a byte-order
// mark and a failure included.
TEST(DecodeText, TakingTheBytesOverDecodesTheSame) {
  const std::string cases[] = {"\xEF\xBB\xBF> \xE3\x81\x82\r\n",
                               "> \xE3\x81\x82\r\n",
                               "> \x82\xA0\r\n",
                               "> \xA4\xA2\xA4\xA2\xA4\xA2\r\n",
                               "\x1B$B$\"\x1B(B\n",
                               "\xE3\x81\x82\xE9 \xE3\x81\x82",
                               ""};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    for (const std::optional<Encoding> forced : {std::optional<Encoding>(), std::optional(Encoding::Utf8)}) {
      TextError copied_error, taken_error;
      const std::optional<DecodedText> copied = DecodeText(bytes, forced, Encoding::Utf8, &copied_error);
      const std::optional<DecodedText> taken =
          DecodeOwnedText(std::string(bytes), forced, Encoding::Utf8, &taken_error);
      ASSERT_EQ(copied.has_value(), taken.has_value());
      if (copied) {
        EXPECT_EQ(taken->text, copied->text);
        EXPECT_EQ(taken->encoding, copied->encoding);
        EXPECT_EQ(taken->bom, copied->bom);
        EXPECT_EQ(taken->form, copied->form);
      } else {
        EXPECT_EQ(taken_error.message, copied_error.message);
      }
    }
  }
}

TEST(DecodeText, KeepsShiftJisBytesAndRemembersTheForm) {
  struct Case {
    int line;
    std::string bytes;
    std::optional<Encoding> forced;
    Encoding encoding;
    bool bom;
    std::string text;
  };
  const Case cases[] = {
      {__LINE__,
       "\xEF\xBB\xBF"
       "hi\r\n",
       std::nullopt, Encoding::Utf8, true, "hi\r\n"},
      {__LINE__, "\xEF\xBB\xBF", std::nullopt, Encoding::Utf8, true, ""},
      {__LINE__, "\u3042\n", std::nullopt, Encoding::Utf8, false, "\u3042\n"},
      {__LINE__, "\x82\xA0\x80\xFF\xFD\r\n", std::nullopt, Encoding::ShiftJis, false, "\x82\xA0\x80\xFF\xFD\r\n"},
      {__LINE__, "\u3042", Encoding::ShiftJis, Encoding::ShiftJis, false, "\u3042"},
      {__LINE__,
       "\xEF\xBB\xBF"
       "x",
       Encoding::ShiftJis, Encoding::ShiftJis, false,
       "\xEF\xBB\xBF"
       "x"},
      {__LINE__, "\xA4\xA2\r\n", Encoding::EucJp, Encoding::EucJp, false, "\u3042\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TextError error;
    const auto decoded = DecodeText(c.bytes, c.forced, false, &error);
    ASSERT_TRUE(decoded.has_value()) << error.message;
    EXPECT_EQ(decoded->encoding, c.encoding);
    EXPECT_EQ(decoded->bom, c.bom);
    EXPECT_EQ(decoded->text, c.text);
    CarryTable table;
    const auto engine = table.ToEngine(*decoded);
    ASSERT_TRUE(engine.has_value());
    if (c.encoding == Encoding::ShiftJis) {
      EXPECT_EQ(*engine, c.bytes);
    }
    EXPECT_EQ(EncodeLike(table, *engine, *decoded), c.bytes);
  }
}

TEST(DecodeText, ErrorsNameTheLineTheOffsetAndWhy) {
  struct Case {
    int line;
    std::string bytes;
    Encoding forced;
    std::string message;
  };
  const Case cases[] = {
      {__LINE__, "ab\ncd\xFF", Encoding::Utf8, "line 2, byte offset 5: 0xFF is not UTF-8"},
      {__LINE__, "ab\n\xE3\x81", Encoding::Utf8,
       "line 2, byte offset 3: the text ends inside a UTF-8 character (0xE3 0x81)"},
      {__LINE__, "\xE3\x81\n", Encoding::Utf8, "line 1, byte offset 0: 0xE3 0x81 is not UTF-8"},
      {__LINE__, "\xEF\xBB\xBF\n\n\xED\xA0\x80", Encoding::Utf8, "line 3, byte offset 5: 0xED 0xA0 0x80 is not UTF-8"},
      {__LINE__, "\xA4\xA2\n\xA4\x20", Encoding::EucJp, "line 2, byte offset 3: 0xA4 0x20 is not EUC-JP"},
      {__LINE__, "\xA4\xA2\xA4", Encoding::EucJp,
       "line 1, byte offset 2: the text ends inside an EUC-JP character (0xA4)"},
      {__LINE__, "abc\n\x1B$B$\"\x1B(B\n\x80", Encoding::Iso2022Jp, "line 3, byte offset 13: 0x80 is not JIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TextError error;
    EXPECT_FALSE(DecodeText(c.bytes, c.forced, true, &error).has_value());
    EXPECT_EQ(error.message, c.message);
    CarryTable table;
    if (c.forced == Encoding::Utf8 && !c.bytes.starts_with("\xEF\xBB\xBF")) {
      // Converting the same bytes as UTF-8 fails the same way.
      TextError direct;
      EXPECT_FALSE(table.ToEngine(c.bytes, &direct).has_value());
      EXPECT_EQ(direct.message, c.message);
    }
  }
}

// What a caller needs to word a message itself: the kind, the place, the
// bytes or the character, the encoding, and whether it was detected.
TEST(TextError, NamesThePartsOfEveryPlace) {
  using Kind = TextError::Kind;
  struct Case {
    int line;
    std::string bytes;
    std::optional<Encoding> forced;
    Kind kind;
    Encoding encoding;
    std::size_t line_no, offset;
    std::string at;
    bool detected;
    std::string message;
  };
  const std::string utf8 = "了解です。\n駅前の caf";
  const Case cases[] = {
      {__LINE__, utf8 + "\xE9 で\n", std::nullopt, Kind::Undecodable, Encoding::Utf8, 2, 29, "\xE9", true,
       "line 2, byte offset 29: 0xE9 is not UTF-8"},
      {__LINE__, utf8 + "\xE9 で\n", Encoding::Utf8, Kind::Undecodable, Encoding::Utf8, 2, 29, "\xE9", false,
       "line 2, byte offset 29: 0xE9 is not UTF-8"},
      {__LINE__, utf8 + "\xE3\x81", std::nullopt, Kind::CutCharacter, Encoding::Utf8, 2, 29, "\xE3\x81", true,
       "line 2, byte offset 29: the text ends inside a UTF-8 character (0xE3 0x81)"},
      // Detected Shift-JIS holds together; a lead byte before a line feed
      // does not.
      {__LINE__, "\x82\xA0\n\x82\n", std::nullopt, Kind::Undecodable, Encoding::ShiftJis, 2, 3, "\x82\n", true,
       "line 2, byte offset 3: 0x82 0x0A is not Shift-JIS"},
      {__LINE__, "ab\x82\xA0\x82", std::nullopt, Kind::CutCharacter, Encoding::ShiftJis, 1, 4, "\x82", true,
       "line 1, byte offset 4: the text ends inside a Shift-JIS character (0x82)"},
      // A pair windows-31j assigns no character (its single bytes pass).
      {__LINE__, "\x80\xA0\xFD\n\x82\xA0\x85\x40", std::nullopt, Kind::Undecodable, Encoding::ShiftJis, 2, 6,
       "\x85\x40", true, "line 2, byte offset 6: 0x85 0x40 is not Shift-JIS"},
      {__LINE__, "\xA4\xA2\n\xA4\x20", Encoding::EucJp, Kind::Undecodable, Encoding::EucJp, 2, 3, "\xA4 ", false,
       "line 2, byte offset 3: 0xA4 0x20 is not EUC-JP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TextError error;
    EXPECT_FALSE(DecodeText(c.bytes, c.forced, true, &error).has_value());
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.encoding, c.encoding);
    EXPECT_EQ(error.line, c.line_no);
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(error.bytes, c.at);
    EXPECT_EQ(error.detected, c.detected);
    EXPECT_EQ(error.message, c.message);
  }
  // Shift-JIS the user names is taken as it comes.
  const auto forced = DecodeText("\x82\xA0\n\x82\n", Encoding::ShiftJis, true);
  ASSERT_TRUE(forced.has_value());
  EXPECT_TRUE(forced->unchecked);
  EXPECT_FALSE(DecodeText("\x82\xA0\n", std::nullopt, true)->unchecked);

  // A character an encoding cannot write: the cluster and its code points.
  CarryTable table;
  const std::string engine = Engine(table, "ok\n\U0001F44D\U0001F3FD");
  TextError unwritable;
  EXPECT_FALSE(table.FromEngine(engine, Encoding::Iso2022Jp, &unwritable).has_value());
  EXPECT_EQ(unwritable.kind, Kind::Unwritable);
  EXPECT_EQ(unwritable.encoding, Encoding::Iso2022Jp);
  EXPECT_EQ(unwritable.line, 2u);
  EXPECT_EQ(unwritable.character, "\U0001F44D\U0001F3FD");
  EXPECT_EQ(unwritable.code_points, (std::vector<char32_t>{0x1F44D, 0x1F3FD}));
  EXPECT_EQ(unwritable.message, "line 2: '\U0001F44D\U0001F3FD' (U+1F44D U+1F3FD) cannot be written in JIS");
  TextError in_sjis;
  EXPECT_FALSE(table.FromEngine(engine, Encoding::ShiftJis, &in_sjis).has_value());
  EXPECT_EQ(in_sjis.kind, Kind::Unwritable);
  EXPECT_EQ(in_sjis.code_points, (std::vector<char32_t>{0x1F44D, 0x1F3FD}));

  // Too many characters to carry: how many, and how many fit.
  std::string full;
  for (char32_t c = 0xE000; c <= 0xE757; ++c) {
    char buf[4];
    full.append(buf, static_cast<std::size_t>(text_detail::WriteUtf8(c, buf) - buf));
  }
  CarryTable crowded;
  TextError too_many;
  EXPECT_FALSE(crowded.ToEngine(full + "\U0001F600\U0001F601", &too_many).has_value());
  EXPECT_EQ(too_many.kind, Kind::TooManyToCarry);
  EXPECT_EQ(too_many.wanted, 2u);
  EXPECT_EQ(too_many.room, 0u);
}

TEST(CarryTable, AFailedConversionLeavesTheNextOneRight) {
  // Each thread learns the characters it meets; a fresh one has met none.
  std::thread([] {
    CarryTable table;
    for (const char* broken : {"\u4E00\u4E01\xFF", "\u4E00\U0001F600\u4E03\n\xE3\x81"}) {
      SCOPED_TRACE(broken);
      EXPECT_FALSE(table.ToEngine(broken).has_value());
      EXPECT_EQ(table.carried_count(), 0u);
    }
    EXPECT_EQ(Engine(table, "\u4E00\u4E01\u4E03"), "\x88\xEA\x92\x9A\x8E\xB5");
  }).join();
}

// The gconv modules mapped into this process.
std::string LoadedModules() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::set<std::string> names;
  while (std::getline(maps, line)) {
    const auto at = line.find("/gconv/");
    if (at != std::string::npos && line.ends_with(".so")) names.insert(line.substr(at + 7));
  }
  std::string out;
  for (const auto& name : names) out += name + " ";
  return out;
}

TEST(TextModules, ALoadsOnlyWhatItsTextsNeed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, no module loaded yet
  EXPECT_EXIT(
      {
        CarryTable table;
        DecodedText sjis = DecodeText("\x82\xA0", Encoding::ShiftJis, false).value();
        const bool untouched = table.ToEngine(sjis) == "\x82\xA0" && LoadedModules().empty();
        const bool cp932 = table.ToEngine("\u3042") && LoadedModules() == "CP932.so ";
        // Detecting Shift-JIS opens no EUC-JP converter.
        const std::optional<DecodedText> detected = DecodeText("\x82\xA0\x82\xA2\r\n", std::nullopt, false);
        const bool sjis_alone = detected && detected->encoding == Encoding::ShiftJis && LoadedModules() == "CP932.so ";
        const bool euc = DecodeText("\xA4\xA2", Encoding::EucJp, false).has_value() &&
                         LoadedModules().find("EUC-JP.so") != std::string::npos &&
                         LoadedModules().find("ISO-2022") == std::string::npos;
        std::fprintf(stderr, "%d%d%d%d %s\n", untouched, cp932, sjis_alone, euc, LoadedModules().c_str());
        std::exit(untouched && cp932 && sjis_alone && euc ? 0 : 1);
      },
      testing::ExitedWithCode(0), "1111");
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

// Character by character: each engine character's bytes, its UTF-8 and its
// first code point; the UTF-8 is ToUtf8Lossy's, U+FFFD included.
TEST(ToUtf8ByCharacter, EachCharacterWithItsPlace) {
  struct Char {
    std::string bytes;
    std::string utf8;
    char32_t code;
  };
  struct Case {
    int line;
    std::string engine;  // "\xF0\x40" carries the flag noted first
    std::vector<Char> expected;
  };
  const Case cases[] = {
      {__LINE__,
       "a\x82\xA0\r\n",
       {{"a", "a", 'a'}, {"\x82\xA0", "\u3042", U'\u3042'}, {"\r", "\r", '\r'}, {"\n", "\n", '\n'}}},
      {__LINE__, "\xF0\x40!", {{"\xF0\x40", "\U0001F1EF\U0001F1F5", U'\U0001F1EF'}, {"!", "!", '!'}}},
      // What does not decode is one U+FFFD per engine character: a byte, a
      // pair, a lone lead byte at the end.
      {__LINE__,
       "\x80\xFD\x41\x81\x0A\x82",
       {{"\x80", "\uFFFD", 0xFFFD},
        {"\xFD\x41", "\uFFFD", 0xFFFD},
        {"\x81\x0A", "\uFFFD", 0xFFFD},
        {"\x82", "\uFFFD", 0xFFFD}}},
      // A code of the area that carries nothing is the private-use character.
      {__LINE__, "\xF0\x41", {{"\xF0\x41", "\uE001", U'\uE001'}}},
      {__LINE__, "", {}},
  };
  CarryTable table;
  ASSERT_EQ(Engine(table, "\U0001F1EF\U0001F1F5"), "\xF0\x40");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<EngineChar> chars = {{7, 7, 'x', 1}};  // appended to, never cleared
    const std::string utf8 = table.ToUtf8ByCharacter(c.engine, chars);
    EXPECT_EQ(utf8, table.ToUtf8Lossy(c.engine));
    ASSERT_EQ(chars.size(), c.expected.size() + 1);
    EXPECT_EQ(chars[0].pos, 7u);
    std::size_t pos = 0, at = 0;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      SCOPED_TRACE(k);
      const EngineChar& got = chars[k + 1];
      EXPECT_EQ(got.pos, pos);
      EXPECT_EQ(c.engine.substr(got.pos, got.len), c.expected[k].bytes);
      EXPECT_EQ(got.utf8, at);
      EXPECT_EQ(utf8.substr(got.utf8, c.expected[k].utf8.size()), c.expected[k].utf8);
      EXPECT_EQ(got.code, c.expected[k].code);
      pos += got.len;
      at += c.expected[k].utf8.size();
    }
    EXPECT_EQ(pos, c.engine.size());
    EXPECT_EQ(at, utf8.size());
  }
}

}  // namespace
}  // namespace quibel
