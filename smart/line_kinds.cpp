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

// Box-drawing characters: U+2500-U+257F.
constexpr bool IsBoxDrawing(char32_t c) { return c >= 0x2500 && c <= 0x257F; }

// A character that art repeats: an ASCII sign other than those of prose, or
// a symbol or dash of Unicode (ー and 〓, which Japanese text repeats, excepted).
bool IsArtSymbol(char32_t c) {
  if (IsAsciiGraphic(c)) return !IsAsciiAlnum(c) && kProseSigns.find(c) == std::u32string_view::npos;
  return c >= 0x80 && c != U'ー' && c != U'〓' &&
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
  ucs4_t code = 0;
  const int n = u8_mbtouc(&code, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  if (len != nullptr) *len = static_cast<std::size_t>(n);
  return code;
}

bool IsListItem(std::string_view t) {
  static constexpr std::string_view kBullets[] = {"・", "※", "●", "○", "■", "□", "◆", "◇", "▼",
                                                  "▲",  "•", "-", "*", "+", "◎", "★", "☆"};
  for (auto bullet : kBullets)
    if (t.starts_with(bullet)) return true;
  const char32_t first = FirstCode(t);
  if (first >= U'①' && first <= U'⑳') return true;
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
    return true;
  if (digits == 0 || digits > 3) return false;
  std::size_t len = 0;
  const char32_t close = FirstCode(rest, &len);
  if (close == ')' || close == U'）') return true;
  if (!paren && (close == '.' || close == U'．')) return !IsDigit(FirstCode(rest.substr(len)));
  return false;
}

bool IsUrlOnly(std::string_view t) {
  if (t.starts_with("<") && t.ends_with(">")) t = t.substr(1, t.size() - 2);
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://", "mailto:", "www."};
  bool scheme = false;
  for (auto s : kSchemes) scheme = scheme || t.starts_with(s);
  if (!scheme) return false;
  for (char c : t)
    if (c == ' ' || c == '\t') return false;
  return true;
}

bool IsHeader(std::string_view t) {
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

bool IsAttribution(std::string_view t) {
  static constexpr std::string_view kEnds[] = {
      "wrote:", "writes:", "said:", "書きました:", "書きました：", "のメッセージ:", "のメッセージ："};
  for (auto end : kEnds)
    if (t.ends_with(end)) return true;
  return false;
}

bool IsDiffLine(std::string_view t) { return t.starts_with("@@") || t.starts_with("diff ") || t.starts_with("index "); }

bool IsTableOrArt(std::string_view t) {
  if (std::count(t.begin(), t.end(), '|') >= 2) return true;
  char32_t last = 0;
  int run = 0;
  while (!t.empty()) {
    std::size_t len = 1;
    const char32_t c = FirstCode(t, &len);
    t.remove_prefix(len == 0 ? 1 : len);
    if (IsBoxDrawing(c)) return true;
    const bool symbol = IsArtSymbol(c);
    run = symbol && c == last ? run + 1 : (symbol ? 1 : 0);
    last = c;
    if (run >= 3) return true;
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
