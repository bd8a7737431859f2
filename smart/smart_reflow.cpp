#include "smart/smart_reflow.h"

#include <iconv.h>
#include <unictype.h>
#include <unilbrk.h>
#include <unistr.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/byte_classes.h"
#include "engine/reformat.h"

namespace quibel {
namespace {

// A quoted line counts as wrapped by a mailer when it is at most this many
// bytes narrower than the widest line of its quote block.
constexpr std::int32_t kWrapSlack = 2;

// A run of this many blanks after the quote marks makes a code line.
constexpr std::size_t kCodeIndent = 4;

// A run of this many '>' written together and followed by a blank, on a line
// that ends like an attribution, is part of the attribution's text.
constexpr std::size_t kAttributionMarks = 5;

// Characters no line may start with, and characters no line may end with
// (strict Japanese kinsoku, applied over the Unicode break opportunities).
constexpr std::u32string_view kNoStart =
    U"、。，．・：；？！）」』】〕］｝〉》ー ゝゞヽヾ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
    U"ゕゖㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ｡｣､･ｰｧｨｩｪｫｬｭｮｯ";
constexpr std::u32string_view kNoEnd = U"「『（【〔［｛〈《｢";

constexpr bool IsAsciiGraphic(char32_t c) { return c > 0x20 && c < 0x7F; }
constexpr bool IsAsciiAlnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsBlankCode(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// One character of the engine's text with what the rules need to know of it.
struct Char {
  std::uint32_t pos = 0;  // first byte in the owning text
  std::uint32_t len = 0;  // 1 or 2 bytes: its width
  char32_t code = 0;      // first code point of its UTF-8 form
};

// Engine bytes to UTF-8, one character at a time, through glibc's iconv
// (CP932); a character it cannot convert stands for U+3013 (two bytes) or
// U+FFFD (one byte), both ordinary letters to the line-breaking rules.
class Decoder {
 public:
  explicit Decoder(const CarriedTextFn& carried) : carried_(carried) { cd_ = iconv_open("UTF-8", "CP932"); }
  ~Decoder() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Splits `bytes` into characters (a lead byte takes the next byte) and
  // appends the UTF-8 of each to `utf8` when asked, with its offset there.
  std::vector<Char> Split(std::string_view bytes, std::string* utf8 = nullptr,
                          std::vector<std::uint32_t>* offsets = nullptr) {
    std::vector<Char> chars;
    chars.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      const std::size_t len = IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
      const std::string& text = Utf8(bytes.substr(i, len));
      ucs4_t code = 0;
      u8_mbtouc(&code, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      chars.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(len), static_cast<char32_t>(code)});
      if (offsets != nullptr) offsets->push_back(static_cast<std::uint32_t>(utf8->size()));
      if (utf8 != nullptr) utf8->append(text);
      i += len;
    }
    return chars;
  }

  // The UTF-8 form of a whole text.
  std::string Text(std::string_view bytes) {
    std::string out;
    Split(bytes, &out);
    return out;
  }

 private:
  const std::string& Utf8(std::string_view ch) {
    const auto b0 = static_cast<std::uint8_t>(ch[0]);
    const unsigned key = ch.size() == 1 ? b0 : (0x10000u | b0 << 8 | static_cast<std::uint8_t>(ch[1]));
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    std::string text;
    if (ch.size() == 2 && b0 >= 0xF0 && b0 <= 0xF9 && carried_) text = carried_(b0, static_cast<std::uint8_t>(ch[1]));
    if (text.empty() && b0 < 0x80 && b0 != 0) text.assign(ch);
    if (text.empty() && cd_ != reinterpret_cast<iconv_t>(-1)) {
      char out[16];
      char* in_ptr = const_cast<char*>(ch.data());
      std::size_t in_left = ch.size();
      char* out_ptr = out;
      std::size_t out_left = sizeof out;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && in_left == 0)
        text.assign(out, static_cast<std::size_t>(out_ptr - out));
    }
    if (text.empty()) text = ch.size() == 2 ? "\u3013" : "\uFFFD";
    return cache_.emplace(key, std::move(text)).first->second;
  }

  const CarriedTextFn& carried_;
  iconv_t cd_;
  std::unordered_map<unsigned, std::string> cache_;
};

// How a source line takes part in the output.
enum class Kind {
  Heading,   // copied unchanged
  Empty,     // no body: an empty line, or only quote marks
  Kept,      // a block of its own: list item, code, URL, header, attribution, table, signature
  Indented,  // text whose body starts with a blank: opens a paragraph, keeping the indent
  Text,      // text joined into the paragraph of its depth
};

struct Line {
  std::string_view raw;    // the source line without CR and LF
  std::int32_t start = 0;  // offset of raw in the source
  Kind kind = Kind::Text;
  bool list = false;  // Kept as a list item
  std::int32_t depth = 0;
  std::string body;     // after the quote marks and the blank that follows them
  bool joined = false;  // taken into the line before it by Unwrap
};

std::string_view TrimBlanks(std::string_view s) {
  for (;;) {
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
      s.remove_prefix(1);
    } else if (s.starts_with("\u3000")) {
      s.remove_prefix(3);
    } else {
      break;
    }
  }
  for (;;) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
      s.remove_suffix(1);
    } else if (s.ends_with("\u3000")) {
      s.remove_suffix(3);
    } else {
      break;
    }
  }
  return s;
}

// First code point of UTF-8 `s` (0 when empty) and its length.
char32_t FirstCode(std::string_view s, std::size_t* len = nullptr) {
  if (s.empty()) return 0;
  ucs4_t code = 0;
  const int n = u8_mbtouc(&code, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  if (len != nullptr) *len = static_cast<std::size_t>(n);
  return code;
}

bool IsDigit(char32_t c) { return (c >= '0' && c <= '9') || (c >= U'０' && c <= U'９'); }

// A list item: a bullet, or a number or letter that counts items.
bool IsListItem(std::string_view t) {
  static constexpr std::string_view kBullets[] = {"・", "※", "●", "○", "■", "□", "◆", "◇", "▼",
                                                  "▲",  "•", "-", "*", "+", "◎", "★", "☆"};
  for (auto bullet : kBullets)
    if (t.starts_with(bullet)) return true;
  std::size_t n = 0;
  const char32_t first = FirstCode(t, &n);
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

// ASCII signs that prose repeats ("...", "!!!"): never art.
constexpr std::u32string_view kProseSigns = U".,!?;:'\"()";

// Box-drawing characters, one symbol three or more times in a row, or the
// column bars of a table.
bool IsTableOrArt(std::string_view t) {
  if (std::count(t.begin(), t.end(), '|') >= 2) return true;
  char32_t last = 0;
  int run = 0;
  while (!t.empty()) {
    std::size_t len = 1;
    const char32_t c = FirstCode(t, &len);
    t.remove_prefix(len == 0 ? 1 : len);
    if (c >= 0x2500 && c <= 0x257F) return true;
    const bool ascii_sign = IsAsciiGraphic(c) && !IsAsciiAlnum(c) && kProseSigns.find(c) == std::u32string_view::npos;
    const bool symbol =
        ascii_sign || (c >= 0x80 && c != U'ー' && c != U'〓' &&
                       (uc_is_general_category(c, UC_CATEGORY_S) || uc_is_general_category(c, UC_CATEGORY_Pd)));
    run = symbol && c == last ? run + 1 : (symbol ? 1 : 0);
    last = c;
    if (run >= 3) return true;
  }
  return false;
}

// The whole run: the source cut into lines, classified, joined and laid out.
class Formatter {
 public:
  Formatter(const SmartOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
            const CarriedTextFn& carried)
      : options_(options), source_(source), headings_(headings), decoder_(carried) {}

  std::vector<std::string> Run() {
    SplitLines();
    Classify();
    if (options_.Unwrap && Rewraps()) Unwrap();
    Layout();
    if (out_.empty()) out_.emplace_back();
    return std::move(out_);
  }

 private:
  bool Rewraps() const { return options_.LineLimit >= kMinWrapLimit; }

  // Lines end at an LF that starts a character; a CR right before it and any
  // other CR that starts a character are dropped.
  void SplitLines() {
    const std::string_view text(source_.SourceBuffer.data(), static_cast<std::size_t>(source_.SourceLength));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size();) {
      if (i == text.size() || text[i] == '\n') {
        if (i > start || i < text.size()) {
          Line line;
          line.start = static_cast<std::int32_t>(start);
          line.raw = text.substr(start, i - start);
          lines_.push_back(line);
        }
        start = ++i;
        continue;
      }
      i += IsLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
  }

  static bool IsBlankByteAt(std::string_view raw, std::size_t i, std::size_t* len) {
    if (i < raw.size() && raw[i] == ' ') {
      *len = 1;
      return true;
    }
    if (i + 1 < raw.size() && IsWideSpace(static_cast<std::uint8_t>(raw[i]), static_cast<std::uint8_t>(raw[i + 1]))) {
      *len = 2;
      return true;
    }
    return false;
  }

  static std::string DropCarriageReturns(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      const std::size_t len = IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
      if (!(len == 1 && b == kCarriageReturn)) out.append(bytes.substr(i, len));
      i += len;
    }
    return out;
  }

  void Classify() {
    std::int32_t signature_depth = -1;
    for (auto& line : lines_) {
      const std::string_view raw = line.raw;
      // A heading: its prefix where the engine looks, before any quote mark.
      bool heading = false;
      for (std::size_t i = 0;;) {
        if (MatchHeadingPrefix(headings_, source_, line.start + static_cast<std::int32_t>(i))) {
          heading = i < raw.size();
          break;
        }
        std::size_t len = 0;
        if (!IsBlankByteAt(raw, i, &len)) break;
        i += len;
      }
      if (heading) {
        line.kind = Kind::Heading;
        const std::string body(TrimBlanks(decoder_.Text(DropCarriageReturns(raw))));
        if (body == "--") signature_depth = 0;
        continue;
      }
      // Quote marks, blanks and full-width spaces between them skipped.
      std::size_t after_marks = 0;
      std::int32_t depth = 0;
      std::size_t run_start = 0;  // first mark of the last run written together
      for (std::size_t i = 0;;) {
        std::size_t len = 0;
        while (IsBlankByteAt(raw, i, &len)) i += len;
        if (i < raw.size() && raw[i] == '>') {
          if (i != after_marks || depth == 0) run_start = i;
          ++depth;
          after_marks = ++i;
        } else {
          break;
        }
      }
      std::string rest = DropCarriageReturns(raw.substr(after_marks));
      std::string rest_utf8 = decoder_.Text(rest);
      std::string_view trimmed = TrimBlanks(rest_utf8);
      // ">>>>> On ... said:": the marks belong to the attribution.
      if (after_marks - run_start >= kAttributionMarks && rest.starts_with(" ") && IsAttribution(trimmed)) {
        depth -= static_cast<std::int32_t>(after_marks - run_start);
        rest = DropCarriageReturns(raw.substr(run_start));
        line.depth = depth;
        line.kind = Kind::Kept;
        line.body = rest;
        signature_depth = -1;
        continue;
      }
      line.depth = depth;
      if (depth > 0 && rest.starts_with(" ")) {
        rest.erase(0, 1);
        rest_utf8.erase(0, 1);
        trimmed = TrimBlanks(rest_utf8);
      }
      line.body = rest;
      max_depth_ = std::max(max_depth_, depth);
      if (signature_depth >= 0 && depth != signature_depth) signature_depth = -1;
      if (trimmed.empty()) {
        line.kind = Kind::Empty;
        continue;
      }
      if (trimmed == "--" && (rest_utf8.starts_with("--") || rest_utf8.starts_with(" --"))) {
        signature_depth = depth;
      }
      if (signature_depth >= 0 || !Rewraps()) {
        line.kind = Kind::Kept;
        continue;
      }
      // Code: a tab, or four blanks, right after the quote marks.
      const std::string_view leading = std::string_view(rest_utf8).substr(0, rest_utf8.find_first_not_of(" \t"));
      const std::string_view after = raw.substr(after_marks);
      if (leading.find('\t') != std::string_view::npos ||
          after.substr(0, after.find_first_not_of(' ')).size() >= kCodeIndent || trimmed.starts_with("@@") ||
          trimmed.starts_with("diff ") || trimmed.starts_with("index ")) {
        line.kind = Kind::Kept;
        continue;
      }
      if (IsListItem(trimmed)) {
        line.kind = Kind::Kept;
        line.list = true;
        continue;
      }
      if (IsUrlOnly(trimmed) || IsHeader(trimmed) || IsAttribution(trimmed) || IsTableOrArt(trimmed)) {
        line.kind = Kind::Kept;
        continue;
      }
      line.kind = IsBlankCode(FirstCode(rest_utf8)) ? Kind::Indented : Kind::Text;
    }
  }

  // A quoted line nearly as wide as the widest of its quote block, followed
  // by one unquoted line of plain text and then a line of the quote's depth
  // again: the unquoted line is the tail the mailer cut off, and joins it.
  void Unwrap() {
    const std::size_t n = lines_.size();
    // Line i is plain unquoted text and the line after it has `depth` again.
    auto is_tail = [&](std::size_t i, std::int32_t depth) {
      return i + 1 < n && lines_[i].kind == Kind::Text && lines_[i].depth == 0 && lines_[i + 1].kind != Kind::Heading &&
             lines_[i + 1].depth == depth;
    };
    for (std::size_t i = 0; i < n;) {
      const std::int32_t depth = lines_[i].depth;
      if (depth == 0 || lines_[i].kind == Kind::Heading || lines_[i].kind == Kind::Empty) {
        ++i;
        continue;
      }
      // The block: lines of this depth, each maybe followed by one tail.
      std::size_t end = i;
      std::int32_t widest = 0;
      while (end < n && lines_[end].kind != Kind::Heading && lines_[end].depth == depth) {
        widest = std::max(widest, static_cast<std::int32_t>(DropCarriageReturns(lines_[end].raw).size()));
        ++end;
        if (end < n && is_tail(end, depth)) ++end;
      }
      for (std::size_t j = i; j + 1 < end; ++j) {
        Line& quoted = lines_[j];
        if (quoted.depth != depth || quoted.joined) continue;
        const bool joinable = quoted.kind == Kind::Text || quoted.kind == Kind::Indented || quoted.list;
        if (!joinable || static_cast<std::int32_t>(DropCarriageReturns(quoted.raw).size()) < widest - kWrapSlack)
          continue;
        if (!is_tail(j + 1, depth)) continue;
        Line& tail = lines_[j + 1];
        quoted.body = Join(quoted.body, tail.body);
        tail.joined = true;
      }
      i = end;
    }
  }

  // `a` and `b` (engine bytes) joined: blanks between them dropped, one
  // blank put back where ASCII meets ASCII (a letter, digit or sign on both
  // sides), so that no two words run together into a new one.
  std::string Join(std::string_view a, std::string_view b) {
    std::string left(a);
    while (!left.empty() && (left.back() == ' ' || left.back() == '\t')) left.pop_back();
    auto chars = decoder_.Split(left);
    while (!chars.empty() && chars.back().code == 0x3000) {
      left.resize(chars.back().pos);
      chars.pop_back();
    }
    std::string_view right = b;
    for (;;) {
      if (!right.empty() && (right.front() == ' ' || right.front() == '\t')) {
        right.remove_prefix(1);
      } else if (right.size() >= 2 &&
                 IsWideSpace(static_cast<std::uint8_t>(right[0]), static_cast<std::uint8_t>(right[1]))) {
        right.remove_prefix(2);
      } else {
        break;
      }
    }
    if (left.empty()) return std::string(right);
    if (right.empty()) return left;
    const bool ascii_end = chars.back().len == 1 && IsAsciiGraphic(chars.back().code);
    const bool ascii_start = IsAsciiGraphic(static_cast<std::uint8_t>(right[0]));
    if (ascii_end && ascii_start) left.push_back(' ');
    left.append(right);
    return left;
  }

  // The prefix of `depth`: marker, max-depth positions, indent.
  std::string Prefix(std::int32_t depth) const {
    std::string p;
    if (options_.AddMarker) p.push_back('>');
    for (std::int32_t i = 0; i < max_depth_; ++i) p.push_back(i < depth ? '>' : ' ');
    if (options_.IndentOne) p.push_back(' ');
    return p;
  }

  // `s` without blanks, tabs and full-width spaces at its end.
  std::string TrimRight(std::string s) {
    auto chars = decoder_.Split(s);
    while (!chars.empty() && IsBlankCode(chars.back().code)) {
      s.resize(chars.back().pos);
      chars.pop_back();
    }
    return s;
  }

  void Layout() {
    bool open = false;  // a paragraph is being gathered
    std::int32_t depth = 0;
    std::string indent;  // the first line's indent (kept, or AutoParagraph's)
    std::string text;
    auto flush = [&] {
      if (open) Paragraph(depth, indent, text);
      open = false;
      text.clear();
    };
    for (const auto& line : lines_) {
      if (line.joined) continue;
      switch (line.kind) {
        case Kind::Heading:
          flush();
          out_.push_back(DropCarriageReturns(line.raw));
          break;
        case Kind::Empty:
          flush();
          out_.push_back(line.depth == 0 ? std::string() : TrimRight(Prefix(line.depth)));
          break;
        case Kind::Kept:
          flush();
          out_.push_back(Prefix(line.depth) + line.body);
          break;
        case Kind::Indented:
        case Kind::Text:
          if (open && (line.kind == Kind::Indented || line.depth != depth)) flush();
          if (!open) {
            open = true;
            depth = line.depth;
            indent.clear();
            if (line.kind == Kind::Indented) {
              const auto chars = decoder_.Split(line.body);
              std::size_t k = 0;
              while (k < chars.size() && IsBlankCode(chars[k].code)) ++k;
              indent = line.body.substr(0, k < chars.size() ? chars[k].pos : line.body.size());
            } else if (options_.AutoParagraph) {
              indent = "  ";
            }
          }
          text = Join(text, line.body);
          break;
      }
    }
    flush();
  }

  bool NoStart(char32_t c) const { return kNoStart.find(c) != std::u32string_view::npos; }
  bool NoEnd(char32_t c) const { return kNoEnd.find(c) != std::u32string_view::npos; }

  // One paragraph laid out in lines of at most LineLimit bytes.
  void Paragraph(std::int32_t depth, const std::string& indent, const std::string& text) {
    const std::string prefix = Prefix(depth);
    std::string utf8;
    std::vector<std::uint32_t> offsets;
    const auto chars = decoder_.Split(text, &utf8, &offsets);
    const std::size_t n = chars.size();
    if (n == 0) {
      out_.push_back(TrimRight(prefix + indent));
      return;
    }
    std::vector<char> breaks(utf8.size());
    u8_possible_linebreaks(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), "UTF-8", breaks.data());
    // allowed[k]: a line may start at character k.
    std::vector<bool> allowed(n + 1, false);
    allowed[n] = true;
    const bool bare = prefix.empty();
    for (std::size_t k = 1; k < n; ++k)
      allowed[k] = KinsokuAllows(chars, k, bare, text) && breaks[offsets[k]] == UC_BREAK_POSSIBLE;
    auto end_of = [&](std::size_t to) { return to == n ? text.size() : std::size_t{chars[to].pos}; };
    // Bytes of characters [from, to), blanks at the end not counted.
    auto width = [&](std::size_t from, std::size_t to) {
      while (to > from && IsBlankCode(chars[to - 1].code)) --to;
      return static_cast<std::int32_t>(end_of(to) - chars[from].pos);
    };
    auto emit = [&](std::size_t from, std::size_t to, bool first) {
      const std::size_t end = end_of(to);
      out_.push_back(
          TrimRight((first ? prefix + indent : prefix) + text.substr(chars[from].pos, end - chars[from].pos)));
    };
    std::size_t from = 0;
    bool first = true;
    while (from < n) {
      const std::int32_t room =
          options_.LineLimit - static_cast<std::int32_t>(prefix.size() + (first ? indent.size() : 0));
      std::size_t best = from;
      std::size_t k = from + 1;
      for (; k <= n; ++k) {
        if (!allowed[k]) continue;
        if (width(from, k) <= room) {
          best = k;
          if (k == n) break;
        } else {
          break;
        }
      }
      if (best == from) {
        // Nothing fits: the piece up to the next opportunity is wider than
        // the line. Cut it where kinsoku allows, outside ASCII words; a
        // piece that has no such place stands alone, over the limit.
        const std::size_t next = std::min(k, n);
        for (std::size_t j = from + 1; j < next; ++j)
          if (KinsokuAllows(chars, j, bare, text) && width(from, j) <= room) best = j;
        if (best == from) best = next;
      }
      emit(from, best, first);
      first = false;
      from = best;
      while (from < n && IsBlankCode(chars[from].code)) ++from;
    }
  }

  // True when a line may start at character k as far as the rules over the
  // Unicode ones go: kinsoku, never inside an ASCII word or URL, never at a
  // blank or '>' (and, with no prefix at all, never at a heading prefix).
  bool KinsokuAllows(const std::vector<Char>& chars, std::size_t k, bool bare, const std::string& text) const {
    const Char& c = chars[k];
    const Char& p = chars[k - 1];
    if (NoStart(c.code) || NoEnd(p.code)) return false;
    if (IsAsciiGraphic(c.code) && IsAsciiGraphic(p.code) && c.len == 1 && p.len == 1) return false;
    if (IsBlankCode(c.code) || (c.len == 1 && c.code == '>')) return false;
    if (bare && c.pos + 1 <= text.size()) {
      for (std::int32_t i = 0; i < headings_.HeadingPrefixCount; ++i) {
        const auto& e = headings_.entries[static_cast<std::size_t>(i)];
        const auto b0 = static_cast<std::uint8_t>(text[c.pos]);
        const std::uint8_t b1 = c.pos + 1 < text.size() ? static_cast<std::uint8_t>(text[c.pos + 1]) : 0;
        if (e.first == b0 && e.second == b1) return false;
      }
    }
    return true;
  }

  const SmartOptions& options_;
  const SourceText& source_;
  const HeadingPrefixTable& headings_;
  Decoder decoder_;
  std::vector<Line> lines_;
  std::int32_t max_depth_ = 0;
  std::vector<std::string> out_;
};

}  // namespace

std::vector<std::string> SmartLines(const SmartOptions& options, const SourceText& source,
                                    const HeadingPrefixTable& headings, const CarriedTextFn& carried) {
  return Formatter(options, source, headings, carried).Run();
}

void SmartReformat(const SmartOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
                   OutputSink& sink, const CarriedTextFn& carried) {
  for (const auto& line : SmartLines(options, source, headings, carried)) {
    if (sink.mode == OutputMode::File) {
      sink.file->Write(line);
    } else {
      for (char b : line) EmitChar(sink, static_cast<std::uint8_t>(b));
    }
    EmitLineBreak(sink);
  }
}

}  // namespace quibel
