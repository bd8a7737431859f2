#include "smart/line_kinds.h"

#include <unictype.h>
#include <unistr.h>

#include <algorithm>
#include <cstdint>

namespace quibel::smart {
namespace {

constexpr std::string_view kWideSpace = "\u3000";

constexpr bool IsAsciiGraphic(char32_t c) { return c > 0x20 && c < 0x7F; }
constexpr bool IsAsciiAlnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsDigit(char32_t c) { return (c >= '0' && c <= '9') || (c >= U'０' && c <= U'９'); }

// ASCII signs that prose repeats ("...", "!!!"): never art.
constexpr std::u32string_view kProseSigns = U".,!?;:'\"()";

// Box-drawing characters, U+2500-U+257F: the UTF-8 of each starts with one of these.
constexpr std::string_view kBoxDrawingFirst = "\xE2\x94";   // U+2500-U+253F
constexpr std::string_view kBoxDrawingSecond = "\xE2\x95";  // U+2540-U+257F

// Bytes of the UTF-8 character that starts with `lead` (1 for a byte that starts none).
constexpr std::size_t Utf8Length(std::uint8_t lead) {
  return lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? (lead <= 0xEF ? 3 : 1) : lead >= 0xC0 ? 2 : 1;
}

// Kana and the unified ideographs, which most of a Japanese text is made of:
// letters, never symbols or dashes (゛ ゜ ゠ and the like lie outside).
constexpr bool IsKanaOrIdeograph(char32_t c) {
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FFF);
}

// A character that art repeats: an ASCII sign other than those of prose, or
// a symbol or dash of Unicode (ー and 〓, which Japanese text repeats, excepted).
bool IsArtSymbol(char32_t c) {
  if (IsAsciiGraphic(c)) return !IsAsciiAlnum(c) && kProseSigns.find(c) == std::u32string_view::npos;
  return c >= 0x80 && !IsKanaOrIdeograph(c) && c != U'ー' && c != U'〓' &&
         (uc_is_general_category(c, UC_CATEGORY_S) || uc_is_general_category(c, UC_CATEGORY_Pd));
}

}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  for (;;) {
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
      s.remove_prefix(1);
    } else if (s.starts_with(kWideSpace)) {
      s.remove_prefix(kWideSpace.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
      s.remove_suffix(1);
    } else if (s.ends_with(kWideSpace)) {
      s.remove_suffix(kWideSpace.size());
    } else {
      break;
    }
  }
  return s;
}

char32_t FirstCode(std::string_view s, std::size_t* len) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 < 0x80) {
    if (len != nullptr) *len = 1;
    return b0;
  }
  // Three bytes whose lead allows neither an overlong form nor a surrogate
  // (most of Japanese text): read here; anything else by libunistring.
  if (s.size() >= 3 && b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && (static_cast<std::uint8_t>(s[1]) & 0xC0) == 0x80 &&
      (static_cast<std::uint8_t>(s[2]) & 0xC0) == 0x80) {
    if (len != nullptr) *len = 3;
    return static_cast<char32_t>((b0 & 0x0F) << 12 | (static_cast<std::uint8_t>(s[1]) & 0x3F) << 6 |
                                 (static_cast<std::uint8_t>(s[2]) & 0x3F));
  }
  ucs4_t code = 0;
  const int n = u8_mbtouc(&code, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  if (len != nullptr) *len = static_cast<std::size_t>(n);
  return code;
}

bool IsListItem(std::string_view t) { return ListMarkLength(t) > 0; }

std::size_t ListMarkLength(std::string_view t) {
  static constexpr std::string_view kBullets[] = {"・", "※", "●", "○", "■", "□", "◆",
                                                  "◇",  "▼", "▲", "•", "◎", "★", "☆"};
  for (auto bullet : kBullets)
    if (t.starts_with(bullet)) return bullet.size();
  // ASCII bullets only with a blank after them: -old is a diff line, *x prose.
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && (t[1] == ' ' || t[1] == '\t')) return 1;
  if (t.size() >= 4 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t.substr(1).starts_with(kWideSpace)) return 1;
  std::size_t first_len = 0;
  const char32_t first = FirstCode(t, &first_len);
  if (first >= U'①' && first <= U'⑳') return first_len;
  // 1.  1)  (1)  a)  and their full-width forms.
  std::string_view rest = t;
  bool paren = false;
  if (rest.starts_with("(") || rest.starts_with("（")) {
    paren = true;
    rest.remove_prefix(rest[0] == '(' ? 1 : 3);
  }
  std::size_t digits = 0;
  for (;;) {
    std::size_t len = 0;
    const char32_t c = FirstCode(rest, &len);
    if (!IsDigit(c)) break;
    rest.remove_prefix(len);
    ++digits;
  }
  if (digits == 0 && !paren && rest.size() >= 2 &&
      ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z')) && rest[1] == ')')
    return 2;
  if (digits == 0 || digits > 3) return 0;
  std::size_t len = 0;
  const char32_t close = FirstCode(rest, &len);
  const std::size_t mark = t.size() - rest.size() + len;
  if (close == ')' || close == U'）') return mark;
  if (!paren && (close == '.' || close == U'．')) return IsDigit(FirstCode(rest.substr(len))) ? 0 : mark;
  return 0;
}

bool IsUrlOnly(std::string_view t) {
  if (t.starts_with("<") && t.ends_with(">")) t = t.substr(1, t.size() - 2);
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://", "mailto:", "www."};
  bool scheme = false;
  for (auto s : kSchemes) scheme = scheme || t.starts_with(s);
  if (!scheme) return false;
  // ASCII graphic characters only: "http://…/)で、" goes on as text.
  for (char c : t)
    if (!IsAsciiGraphic(static_cast<std::uint8_t>(c))) return false;
  return true;
}

bool IsHeader(std::string_view t) {
  // Every header has a colon, half- or full-width: most lines are told at once.
  if (t.find(':') == std::string_view::npos && t.find("：") == std::string_view::npos) return false;
  static constexpr std::string_view kNames[] = {
      "From:",        "To:",         "Cc:",           "Bcc:",         "Subject:",    "Date:",
      "Sent:",        "Reply-To:",   "Sender:",       "Newsgroups:",  "Message-ID:", "Message-Id:",
      "In-Reply-To:", "References:", "Organization:", "Followup-To:", "差出人:",     "差出人：",
      "件名:",        "件名：",      "日付:",         "日付：",       "宛先:",       "宛先：",
      "送信日時:",    "送信日時：",  "送信者:",       "送信者：",     "Ｃｃ:",       "CC:"};
  for (auto name : kNames)
    if (t.starts_with(name)) return true;
  // X- headers: "X-Name:" with no blank before the colon.
  if (t.starts_with("X-")) {
    const auto colon = t.find(':');
    return colon != std::string_view::npos && t.substr(0, colon).find(' ') == std::string_view::npos;
  }
  return false;
}

bool IsHeaderField(std::string_view t) {
  static constexpr std::string_view kJapanese[] = {"差出人", "件名", "日付", "宛先", "送信日時", "送信者"};
  for (auto name : kJapanese)
    if (t.starts_with(name)) {
      const std::string_view rest = t.substr(name.size());
      if (rest.starts_with(":") || rest.starts_with("：")) return true;
    }
  if (t.empty() || !((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'))) return false;
  std::size_t i = 1;
  while (i < t.size() && (IsAsciiAlnum(static_cast<std::uint8_t>(t[i])) || t[i] == '-')) ++i;
  return i < t.size() && t[i] == ':' && (i + 1 == t.size() || t[i + 1] == ' ' || t[i + 1] == '\t');
}

bool IsAttribution(std::string_view t) {
  // A doubled colon ("wrote::") reads as one.
  while (t.ends_with("::")) t.remove_suffix(1);
  static constexpr std::string_view kEnds[] = {
      "wrote:", "writes:", "said:", "書きました:", "書きました：", "のメッセージ:", "のメッセージ："};
  for (auto end : kEnds)
    if (t.ends_with(end)) return true;
  // "2021年4月1日(木) 9:30 山田 <taro@example.jp>:": an address closing the line.
  if (t.ends_with(">:") || t.ends_with(">：")) {
    const auto open = t.rfind('<');
    return open != std::string_view::npos && t.find('@', open) != std::string_view::npos;
  }
  return false;
}

bool IsShellPrompt(std::string_view t) {
  if (t.size() < 3 || (t[0] != '%' && t[0] != '$' && t[0] != '#') || t[1] != ' ') return false;
  const char c = t[2];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '/' || c == '~')) return false;
  return IsAsciiOnly(t);
}

std::string_view CommentLeader(std::string_view t) {
  static constexpr std::string_view kLeaders[] = {";;", "//", "--", "#", "%"};
  for (auto lead : kLeaders) {
    if (!t.starts_with(lead)) continue;
    const std::string_view rest = t.substr(lead.size());
    // ";;;" and "////" are leaders too; "---" is a rule or a diff, "#1" a number.
    if (lead == ";;" || lead == "//" || rest.empty() || rest[0] == ' ' || rest[0] == '\t' ||
        rest.starts_with(kWideSpace) || (lead.size() == 1 && rest[0] == lead[0]))
      return lead;
  }
  return {};
}

bool IsAsciiOnly(std::string_view text) {
  for (char c : text)
    if (static_cast<std::uint8_t>(c) >= 0x80) return false;
  return true;
}

bool HasCodeSign(std::string_view text) { return text.find_first_of("=(){}[];<>$\\|") != std::string_view::npos; }

bool IsSignOff(std::string_view t) {
  static constexpr std::string_view kEnglish[] = {"Thanks",      "Thank you", "Regards", "Best regards", "Kind regards",
                                                  "Best wishes", "Best",      "Cheers",  "Sincerely",    "Yours"};
  for (auto word : kEnglish)
    if (t.starts_with(word)) {
      const std::string_view rest = t.substr(word.size());
      if (rest == "," || rest == "!" || rest == "." || rest.empty() ||
          (rest.starts_with(" ") && rest.size() < 12 && (rest.ends_with(",") || rest.ends_with("!"))))
        return true;
    }
  return t.starts_with("よろしく") || t.starts_with("宜しく");
}

bool IsDiffLine(std::string_view t) { return t.starts_with("@@") || t.starts_with("diff ") || t.starts_with("index "); }

bool IsTableOrArt(std::string_view t) {
  if (std::count(t.begin(), t.end(), '|') >= 2) return true;
  // The same character three times in a row is the same bytes three times:
  // only such a run is decoded and looked up.
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t len = std::min(Utf8Length(static_cast<std::uint8_t>(t[i])), t.size() - i);
    const std::string_view c = t.substr(i, len);
    if (len == 3 && (c.starts_with(kBoxDrawingFirst) || c.starts_with(kBoxDrawingSecond))) return true;
    const bool repeated = i + 3 * len <= t.size() && t[i + 2 * len - 1] == t[i + len - 1] &&  // last bytes first
                          t.substr(i + len, len) == c && t.substr(i + 2 * len, len) == c;
    if (repeated && IsArtSymbol(FirstCode(c))) return true;
    i += len;
  }
  return false;
}

bool HeadingAt(const HeadingPrefixTable& headings, std::string_view bytes, std::size_t pos) {
  const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0u; };
  const std::uint8_t first = at(pos);
  const std::uint8_t second = at(pos + 1);
  for (std::int32_t i = 0; i < headings.HeadingPrefixCount; ++i) {
    const auto& e = headings.entries[static_cast<std::size_t>(i)];
    if (e.first == first && e.second == second) return true;
  }
  return false;
}

}  // namespace quibel::smart
