// Properties over generated replies: nothing lost or added, widths kept,
// kinsoku kept, no ASCII word made up.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "smart_test_util.h"

namespace quibel {
namespace {

using test::Sj;
using test::Utf8;

// Code points of a UTF-8 text.
std::u32string Codes(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == U'　'; }

// A line without its leading run of quote marks, blanks and full-width
// spaces: what stands there is a prefix (or a source's quote marks).
std::u32string AfterLeader(std::string_view utf8) {
  std::u32string s = Codes(utf8);
  std::size_t i = 0;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == '>')) ++i;
  return s.substr(i);
}

// Every character of a text that must come out once and in order: each
// line without its leader, all blanks (ASCII, tab, full-width) dropped.
std::u32string Content(const std::vector<std::string>& lines) {
  std::u32string out;
  for (const auto& line : lines)
    for (char32_t c : AfterLeader(line))
      if (!IsBlank(c)) out.push_back(c);
  return out;
}

// Maximal runs of ASCII letters, digits and signs after each line's leader.
std::set<std::u32string> AsciiWords(const std::vector<std::string>& lines) {
  std::set<std::u32string> words;
  for (const auto& line : lines) {
    std::u32string word;
    for (char32_t c : AfterLeader(line) + U" ") {
      if (c > 0x20 && c < 0x7F) {
        word.push_back(c);
      } else if (!word.empty()) {
        words.insert(word);
        word.clear();
      }
    }
  }
  return words;
}

constexpr std::u32string_view kNoStart =
    U"、。，．・：；？！）」』】〕］｝〉》ーゝゞヽヾ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
constexpr std::u32string_view kNoEnd = U"「『（【〔［｛〈《";
bool In(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// Generated replies of realistic pieces.
class ReplyMaker {
 public:
  explicit ReplyMaker(unsigned seed) : rng_(seed) {}

  std::vector<std::string> Reply() {
    std::vector<std::string> lines;
    const int count = Pick(1, 25);
    int depth = Pick(0, 3);
    while (static_cast<int>(lines.size()) < count) {
      if (Pick(0, 3) == 0) depth = Pick(0, 3);
      const std::string marks = Marks(depth);
      switch (Pick(0, 19)) {
        case 0:
          lines.push_back("");
          break;
        case 1:
          lines.push_back(depth > 0 ? marks.substr(0, marks.size() - 1) : "");
          break;
        case 2:
          lines.push_back(marks + (Pick(0, 1) ? "・" : "- ") + Word());
          break;
        case 3:
          lines.push_back(marks + "    code();");
          break;
        case 4:
          lines.push_back(marks + "　" + Text());
          break;
        case 5:
          lines.push_back("【見出し】" + Word());
          break;
        case 6:
          lines.push_back(marks + "-- ");
          lines.push_back(marks + "Taro Yamada");
          break;
        case 7:
          lines.push_back(">>>>> On Mon, Taro said:");
          break;
        case 8:
          lines.push_back(marks + "From: taro@example.jp");
          break;
        case 9:
          lines.push_back(marks + ";; " + Word());
          lines.push_back(marks + ";; (" + Ascii() + ")");
          break;
        case 10:
          lines.push_back(marks + "% ls -l " + Ascii());
          break;
        case 11:
          lines.push_back(marks + Text() + " ");  // a soft break of format=flowed
          break;
        case 12:
          lines.push_back(marks + "@@ -1,2 +1,2 @@");
          lines.push_back(marks + " ctx " + Ascii());
          lines.push_back(marks + "-" + Ascii());
          break;
        case 13:
          lines.push_back(marks + "Distribution: " + Word());
          lines.push_back(marks + "In-reply-to: " + Text());
          break;
        case 14:
          lines.push_back(marks + "Thanks,");
          lines.push_back(marks + "Taro");
          break;
        case 15:
          lines.push_back(marks + "1. " + Text());
          lines.push_back(marks + "   " + Text());
          break;
        default:
          lines.push_back(marks + Text());
          break;
      }
    }
    return lines;
  }

  FormatOptions Options() {
    static constexpr std::int32_t kLimits[] = {20, 24, 30, 40, 60, 76};
    return {.AddMarker = Pick(0, 1) == 1,
            .AutoParagraph = Pick(0, 1) == 1,
            .IndentOne = Pick(0, 1) == 1,
            .Unwrap = Pick(0, 1) == 1,
            .LineLimit = kLimits[Pick(0, 5)]};
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string Marks(int depth) {
    std::string m;
    for (int i = 0; i < depth; ++i) m += Pick(0, 1) ? "> " : ">";
    if (depth > 0 && m.back() != ' ') m += " ";
    return m;
  }

  std::string Word() {
    static const char* const kWords[] = {"今日は",     "会議",       "について", "確認",   "しました",
                                         "ありがとう", "ございます", "カタカナ", "データ", "ファイル",
                                         "漢字",       "東京",       "ちょっと", "ベース"};
    return kWords[Pick(0, std::size(kWords) - 1)];
  }
  std::string Ascii() {
    static const char* const kWords[] = {"Linux",
                                         "the",
                                         "quick",
                                         "brown",
                                         "fox",
                                         "v1.2",
                                         "e.g.",
                                         "foo_bar",
                                         "OK",
                                         "https://example.com/a/long/path/to/a/page.html",
                                         "supercalifragilisticexpialidocious",
                                         "x",
                                         "(note)",
                                         "3.14"};
    return kWords[Pick(0, std::size(kWords) - 1)];
  }

  // Text that neither starts with a character no line may start with nor
  // ends with one no line may end with.
  std::string Text() {
    std::string t;
    const int tokens = Pick(1, 16);
    for (int i = 0; i < tokens; ++i) {
      switch (Pick(0, 7)) {
        case 0:
        case 1:
          t += (t.empty() || t.back() & 0x80 ? "" : " ") + Ascii() + " ";
          break;
        case 2:
          t += "「" + Word() + "」";
          break;
        case 3:
          t += "（" + Word() + "）";
          break;
        default:
          t += Word();
          break;
      }
      if (Pick(0, 3) == 0) t += Pick(0, 1) ? "、" : "。";
    }
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

  std::mt19937 rng_;
};

TEST(SmartProperties, GeneratedReplies) {
  ReplyMaker maker(20261212);
  for (int run = 0; run < 3000; ++run) {
    const auto source = maker.Reply();
    const auto options = maker.Options();
    SourceText text;
    LoadSourceBytes(text, Sj(test::Joined(source)));
    const auto headings = test::Headings();
    const auto raw = SmartLines(options, text, headings, test::NoCarried());
    std::vector<std::string> out;
    for (const auto& line : raw) out.push_back(Utf8(line));
    SCOPED_TRACE(testing::Message() << "run " << run << " limit " << options.LineLimit << " marker "
                                    << options.AddMarker << " indent " << options.IndentOne << " unwrap "
                                    << options.Unwrap << "\n"
                                    << test::Joined(source) << "---\n"
                                    << test::Joined(out));

    ASSERT_EQ(Content(out), Content(source));

    std::set<std::u32string> source_lines;
    for (const auto& line : source) source_lines.insert(AfterLeader(line));
    const auto words = AsciiWords(source);
    for (const auto& word : AsciiWords(out)) ASSERT_TRUE(words.count(word) == 1) << "made-up word";

    for (std::size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(out[i]);
      const std::u32string body = AfterLeader(out[i]);
      if (body.empty()) continue;
      EXPECT_TRUE(!In(kNoStart, body.front()) || body.front() == U'・');  // a bullet starts its item
      EXPECT_FALSE(In(kNoEnd, body.back()));
      if (static_cast<std::int32_t>(raw[i].size()) <= options.LineLimit) continue;
      // Over the limit: a line kept as it came, or one word or URL that no
      // line holds, with only the signs that cling to it (and the blanks
      // that stand before those), after a list item's mark that may not be
      // parted from it.
      if (source_lines.count(body) == 1) continue;
      std::u32string rest = body;
      for (std::u32string_view mark : {U"・", U"- ", U"1. "})
        if (rest.starts_with(mark)) rest = rest.substr(mark.size());
      int words = 0;
      bool in_word = false;
      for (char32_t c : rest) {
        const bool ascii = c > 0x20 && c < 0x7F;
        EXPECT_TRUE(ascii || IsBlank(c) || In(kNoStart, c) || In(kNoEnd, c)) << "over the limit";
        words += ascii && !in_word;
        in_word = ascii;
      }
      EXPECT_EQ(words, 1) << "over the limit";
    }
  }
}

// Bytes of every kind, including lone lead bytes, control bytes and codes of
// the user-defined area: the run ends, every line within reason.
TEST(SmartProperties, ArbitraryBytes) {
  std::mt19937 rng(7);
  for (int run = 0; run < 2000; ++run) {
    std::string bytes(std::uniform_int_distribution<int>(0, 300)(rng), '\0');
    for (auto& b : bytes) {
      const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
      b = static_cast<char>(kind < 2   ? '\n'
                            : kind < 3 ? '>'
                            : kind < 4 ? ' '
                                       : std::uniform_int_distribution<int>(0, 255)(rng));
    }
    SourceText text;
    LoadSourceBytes(text, bytes);
    const FormatOptions options{.AddMarker = true, .Unwrap = run % 2 == 0, .LineLimit = 20 + run % 60};
    const auto lines = SmartLines(options, text, test::Headings(), test::NoCarried());
    std::size_t kept = 0;
    for (const auto& line : lines)
      for (char b : line) kept += b != ' ' && b != '>' && b != '\r';
    std::size_t given = 0;
    for (char b : bytes) given += b != ' ' && b != '>' && b != '\r' && b != '\n';
    // Every byte but blanks, marks and line ends comes out (a carried LF
    // inside a double-byte character too).
    EXPECT_GE(kept + std::count(bytes.begin(), bytes.end(), '\n'), given) << run;
  }
}

}  // namespace
}  // namespace quibel
