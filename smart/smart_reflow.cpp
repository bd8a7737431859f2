#include "smart/smart_reflow.h"

#include <unictype.h>
#include <unilbrk.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/byte_classes.h"
#include "engine/byte_scan.h"
#include "smart/line_kinds.h"

namespace quibel {
namespace {

using smart::IsBlank;
using smart::TrimBlanks;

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
    U"ゕゖㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ｡｣､･ｰｧｨｩｪｫｬｭｮｯ"
    U")]}”’»〟";  // ASCII closing brackets and closing quotes
constexpr std::u32string_view kNoEnd = U"「『（【〔［｛〈《｢([{“‘«〝";

// Characters that end a sentence: text after a kept line that follows one of
// them opens a paragraph; otherwise it goes on the sentence.
constexpr std::u32string_view kSentenceEnd = U"。．.!?！？」』";
// Characters after which a line break never was the end of a thought by hand.
constexpr std::u32string_view kPunctuation = U"。．.!?！？」』、，,:：;；）)]｝}";
// Kana a Japanese sentence ends with when its writer leaves out the 。:
// です ます た だ ね よ か.
constexpr std::u32string_view kThoughtEnds = U"すただねよか";
// How text that goes on a sentence after a kept line starts: a particle
// (…を⏎% inc -file mbox⏎などとして…), which no sentence starts with.
constexpr std::string_view kGoesOnStarts[] = {"と", "を", "に",   "で",   "が",   "は",
                                              "へ", "や", "って", "など", "から", "まで"};

// A line a writer broke by hand is at most this share of the widest line of
// its run (in tenths).
constexpr std::int32_t kHandBreakTenths = 7;
// A sign-off's name line holds at most this many bytes.
constexpr std::size_t kNameLineBytes = 24;
// The last line of a paragraph holds at least this many characters where the
// limit allows.
constexpr std::size_t kMinLastLine = 3;
// Blanks of a list item's continuation beyond its text column that still
// read as a continuation (a line indented deeper is code under the item).
constexpr std::size_t kItemSlack = 2;

// A set of characters of the Basic Multilingual Plane, one bit each: every
// character of a paragraph is looked up in two of them.
struct CharSet {
  std::array<std::uint64_t, 0x10000 / 64> bits{};
  constexpr bool Has(char32_t c) const { return c < 0x10000 && ((bits[c >> 6] >> (c & 63)) & 1) != 0; }
};
consteval CharSet MakeSet(std::u32string_view list) {
  CharSet set;
  for (char32_t c : list) set.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
  return set;
}
constexpr CharSet kNoStartSet = MakeSet(kNoStart);
constexpr CharSet kNoEndSet = MakeSet(kNoEnd);

constexpr bool NoStart(char32_t c) { return kNoStartSet.Has(c); }
constexpr bool NoEnd(char32_t c) { return kNoEndSet.Has(c); }
constexpr bool In(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }
constexpr bool IsAsciiGraphic(char32_t c) { return c > 0x20 && c < 0x7F; }
// A one-byte ASCII letter, digit or sign (never a carried cluster that starts with one).
constexpr bool IsAsciiGraphic(const EngineChar& c) { return c.len == 1 && IsAsciiGraphic(c.code); }

// Bytes of the blank or full-width space at `i` that the engine skips before
// and between quote marks; 0 when there is none.
std::size_t SpacingAt(std::string_view bytes, std::size_t i) {
  if (i < bytes.size() && bytes[i] == ' ') return 1;
  if (i + 1 < bytes.size() && IsWideSpace(static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1])))
    return 2;
  return 0;
}

// Engine text with its characters decoded, grown and shrunk at its end only.
struct CharText {
  std::string bytes;              // engine bytes
  std::string utf8;               // their UTF-8
  std::vector<EngineChar> chars;  // every character; pos into bytes, utf8 into utf8

  std::size_t size() const { return chars.size(); }
  // Where character k starts in bytes / utf8; the end for k == size().
  std::size_t BytePos(std::size_t k) const { return k < chars.size() ? chars[k].pos : bytes.size(); }
  std::size_t Utf8Pos(std::size_t k) const { return k < chars.size() ? chars[k].utf8 : utf8.size(); }
  std::string_view Bytes(std::size_t from, std::size_t to) const {
    return std::string_view(bytes).substr(BytePos(from), BytePos(to) - BytePos(from));
  }
  std::string_view Utf8(std::size_t from, std::size_t to) const {
    return std::string_view(utf8).substr(Utf8Pos(from), Utf8Pos(to) - Utf8Pos(from));
  }
  // Character k is the one-byte `b`.
  bool IsByte(std::size_t k, char b) const { return chars[k].len == 1 && bytes[chars[k].pos] == b; }
  // Character k is a blank as the engine writes it: a blank, a tab or a
  // full-width space (a carried cluster that starts with one is not).
  bool IsBlankAt(std::size_t k) const {
    const EngineChar& c = chars[k];
    if (c.len == 1) return bytes[c.pos] == ' ' || bytes[c.pos] == '\t';
    return IsWideSpace(static_cast<std::uint8_t>(bytes[c.pos]), static_cast<std::uint8_t>(bytes[c.pos + 1]));
  }

  // Appends characters [first, last) of `from`.
  void Append(const CharText& from, std::size_t first, std::size_t last) {
    if (first >= last) return;
    const auto byte_shift = static_cast<std::uint32_t>(bytes.size() - from.BytePos(first));
    const auto utf8_shift = static_cast<std::uint32_t>(utf8.size() - from.Utf8Pos(first));
    bytes.append(from.Bytes(first, last));
    utf8.append(from.Utf8(first, last));
    for (std::size_t k = first; k < last; ++k) {
      EngineChar c = from.chars[k];
      c.pos += byte_shift;
      c.utf8 += utf8_shift;
      chars.push_back(c);
    }
  }
  void AppendBlank() {
    chars.push_back({static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(utf8.size()), ' ', 1});
    bytes.push_back(' ');
    utf8.push_back(' ');
  }
  // The first character at or after `from`, before `to`, that is not a blank (or `to`).
  std::size_t SkipBlanks(std::size_t from, std::size_t to) const {
    while (from < to && IsBlankAt(from)) ++from;
    return from;
  }
  // The end of characters [from, to) without the blanks at their end.
  std::size_t EndWithoutBlanks(std::size_t from, std::size_t to) const {
    while (to > from && IsBlankAt(to - 1)) --to;
    return to;
  }
  void DropTrailingBlanks() {
    const std::size_t end = EndWithoutBlanks(0, size());
    bytes.resize(BytePos(end));
    utf8.resize(Utf8Pos(end));
    chars.resize(end);
  }
  void Clear() {
    bytes.clear();
    utf8.clear();
    chars.clear();
  }
};

// Appends characters [first, last) of `from` to `to` as a line joined to the
// text before it: blanks at the end of `to` and at the start of the line
// dropped, and one blank put back where the break kept two things apart that
// would otherwise touch: ASCII and ASCII (no two words run together into a
// new one), ASCII and a Japanese character (a URL or a date never touches
// the word after it), or anything but two wide characters where a blank
// stood at the join (a soft break of format=flowed text is one). A wide
// character that hugs what is before or after it (。 「 and the like), ASCII
// brackets facing the other side, and a mark or joiner that opens the line
// are glued.
// A mark, a joiner or a variation selector: it belongs to what stands
// before it, and no blank is ever put between them.
bool AttachesToBefore(char32_t c) {
  return uc_is_general_category(c, UC_CATEGORY_M) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

void AppendJoined(CharText& to, const CharText& from, std::size_t first, std::size_t last) {
  const bool had_blank = (to.size() > 0 && to.IsBlankAt(to.size() - 1)) || (first < last && from.IsBlankAt(first));
  to.DropTrailingBlanks();
  first = from.SkipBlanks(first, last);
  if (first == last) return;
  if (to.size() > 0) {
    const EngineChar& p = to.chars.back();
    const EngineChar& n = from.chars[first];
    const bool ascii_p = IsAsciiGraphic(p);
    const bool ascii_n = IsAsciiGraphic(n);
    bool blank = false;
    if (AttachesToBefore(n.code)) {
      blank = false;
    } else if (ascii_p && ascii_n) {
      blank = true;
    } else if (ascii_p) {
      blank = !NoStart(n.code) && !NoEnd(p.code);
    } else if (ascii_n) {
      blank = !NoEnd(p.code) && !NoStart(n.code);
    } else {
      blank = had_blank && !(p.len == 2 && n.len == 2) && !NoStart(n.code) && !NoEnd(p.code);
    }
    if (blank) to.AppendBlank();
  }
  to.Append(from, first, last);
}

// How a source line takes part in the output.
enum class Kind {
  Heading,   // copied unchanged
  Empty,     // no body: an empty line, or only quote marks
  Kept,      // a line of its own: code, URL, header, attribution, table, signature, sign-off
  Item,      // opens a list item: a paragraph re-wrapped under a hanging indent
  More,      // a list item's continuation line, joined into it
  Indented,  // text whose body starts with a blank: opens a paragraph, keeping the indent
  Text,      // text joined into the paragraph of its depth
};

constexpr std::size_t kNoTail = std::numeric_limits<std::size_t>::max();

struct Line {
  std::string_view raw;    // the source line without its LF
  std::int32_t start = 0;  // offset of raw in the source
  std::size_t first = 0;   // its characters in the document (CRs dropped): [first, last)
  std::size_t last = 0;
  std::size_t body = 0;  // first character after the quote marks and the blank that follows them
  Kind kind = Kind::Text;
  bool code = false;         // Kept as code (a block that following code-like lines join)
  bool deep_indent = false;  // Kept only for a tab or four blanks after the marks
  bool soft = false;         // ends in one blank: a soft break of format=flowed text
  bool hard = false;         // the break after it stays (by hand, after a URL)
  bool goes_on = false;      // text that goes on a sentence a kept line interrupted
  bool closes = false;       // ends its paragraph: the hard break after soft ones of format=flowed
  std::int32_t depth = 0;
  std::size_t tail = kNoTail;  // the line Unwrap joined to this one's end
  bool joined = false;         // joined to the line before it by Unwrap
};

// Where the output lines go.
class LineOut {
 public:
  virtual void Put(std::string_view line) = 0;

 protected:
  ~LineOut() = default;
};

/*
 * The working state of one run. The steps run in order, each over the whole
 * text: SplitLines fills `doc` (the source with every CR that starts a
 * character dropped, decoded once) and `lines`; Classify gives each line its
 * kind, depth and body, and `max_depth`; Unwrap pairs wrapped quoted lines
 * with their tails; Layout writes the lines to `out`, gathering each
 * paragraph in `paragraph` by appending line after line, and BreakParagraph
 * cuts it into output lines. Nothing is decoded or scanned twice.
 */
struct Work {
  Work(const FormatOptions& options_, const SourceText& source_, const HeadingPrefixTable& headings_,
       const CarryTable& characters_, LineOut& out_)
      : options(options_), source(source_), headings(headings_), characters(characters_), out(out_) {}

  const FormatOptions& options;
  const SourceText& source;
  const HeadingPrefixTable& headings;
  const CarryTable& characters;
  LineOut& out;

  CharText doc;
  std::vector<Line> lines;
  std::int32_t max_depth = 0;  // the prefix has a position per level up to it
  std::size_t written = 0;     // output lines so far

  CharText paragraph;               // the paragraph being gathered
  std::string line;                 // the output line being made
  std::vector<char> breaks;         // UAX #14 opportunities of the paragraph, by UTF-8 byte
  std::vector<std::uint32_t> next;  // next[k]: the first character >= k a line may start at
  std::vector<std::size_t> hard;    // characters of the paragraph a line must start at, in order
  std::vector<std::size_t> cuts;    // where the lines of the paragraph start, its end last

  bool Rewraps() const { return options.LineLimit >= kMinWrapLimit; }
  std::string_view SourceView() const {
    return std::string_view(source.SourceBuffer.data(), static_cast<std::size_t>(source.SourceLength));
  }
  void Put(std::string_view text) {
    out.Put(text);
    ++written;
  }
};

// The prefix of `depth`: marker, a position per level up to max_depth, indent.
std::string Prefix(const Work& w, std::int32_t depth) {
  std::string p;
  if (w.options.AddMarker) p.push_back('>');
  for (std::int32_t i = 0; i < w.max_depth; ++i) p.push_back(i < depth ? '>' : ' ');
  if (w.options.IndentOne) p.push_back(' ');
  return p;
}

// The prefix of `depth` without the blanks at its end: a quote-only line.
std::string BarePrefix(const Work& w, std::int32_t depth) {
  std::string p = Prefix(w, depth);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  return p;
}

// Cuts the source into lines at every LF that starts a character and fills
// the document: the lines without any CR that starts a character, each but
// a last one without LF followed by an LF, decoded. (Only a last line can end
// in a lone lead byte, which would take an LF after it.)
void SplitLines(Work& w) {
  const std::string_view text = w.SourceView();
  std::string& clean = w.doc.bytes;
  clean.reserve(text.size());
  std::vector<std::size_t> clean_ends;  // by line: where it ends in `clean`
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size();) {
    if (i == text.size() || text[i] == '\n') {
      if (i > start || i < text.size()) {
        Line line;
        line.start = static_cast<std::int32_t>(start);
        line.raw = text.substr(start, i - start);
        w.lines.push_back(line);
        clean_ends.push_back(clean.size());
        if (i < text.size()) clean.push_back('\n');
      }
      start = ++i;
      continue;
    }
    const std::size_t len = IsLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (!(len == 1 && static_cast<std::uint8_t>(text[i]) == kCarriageReturn)) clean.append(text.substr(i, len));
    i += len;
  }
  w.doc.utf8 = w.characters.ToUtf8ByCharacter(clean, w.doc.chars);
  // Each line's characters: from the end of the line before (and its LF) to its own end.
  std::size_t k = 0;
  for (std::size_t l = 0; l < w.lines.size(); ++l) {
    if (l > 0) ++k;  // the LF
    w.lines[l].first = k;
    while (k < w.doc.size() && w.doc.chars[k].pos < clean_ends[l]) ++k;
    w.lines[l].last = k;
  }
}

// The character of `line` that starts at byte `offset` of it.
std::size_t CharAtOffset(const CharText& doc, const Line& line, std::size_t offset) {
  std::size_t k = line.first;
  while (k < line.last && doc.chars[k].pos < doc.BytePos(line.first) + offset) ++k;
  return k;
}

// Gives `line` its kind, depth and body; `signature_depth` is the depth of
// the signature the lines before it opened, or -1.
void ClassifyLine(Work& w, std::size_t index, std::int32_t& signature_depth) {
  const CharText& doc = w.doc;
  Line& line = w.lines[index];
  const std::string_view raw = line.raw;
  // A heading: its prefix where the engine looks, before any quote mark.
  bool heading = false;
  for (std::size_t i = 0;;) {
    if (smart::HeadingAt(w.headings, w.SourceView(), static_cast<std::size_t>(line.start) + i)) {
      heading = i < raw.size();
      break;
    }
    const std::size_t len = SpacingAt(raw, i);
    if (len == 0) break;
    i += len;
  }
  if (heading) {
    line.kind = Kind::Heading;
    if (TrimBlanks(doc.Utf8(line.first, line.last)) == "--") signature_depth = 0;
    return;
  }
  // Quote marks, blanks and full-width spaces between them skipped. No CR
  // comes before after_marks: offsets there are the same in raw and doc.
  std::size_t after_marks = 0;
  std::int32_t depth = 0;
  std::size_t run_start = 0;  // first mark of the last run written together
  for (std::size_t i = 0;;) {
    while (const std::size_t len = SpacingAt(raw, i)) i += len;
    if (i < raw.size() && raw[i] == '>') {
      if (i != after_marks || depth == 0) run_start = i;
      ++depth;
      after_marks = ++i;
    } else {
      break;
    }
  }
  const std::size_t rest = CharAtOffset(doc, line, after_marks);
  const bool blank_after_marks = rest < line.last && doc.IsByte(rest, ' ');
  // ">>>>> On ... said:", on this line or ending on the next: the marks
  // belong to the attribution.
  const auto next_ends_attribution = [&] {
    if (index + 1 >= w.lines.size()) return false;
    const Line& next = w.lines[index + 1];
    return smart::IsAttribution(TrimBlanks(doc.Utf8(next.first, next.last)));
  };
  if (after_marks - run_start >= kAttributionMarks && blank_after_marks &&
      (smart::IsAttribution(TrimBlanks(doc.Utf8(rest, line.last))) || next_ends_attribution())) {
    line.depth = depth - static_cast<std::int32_t>(after_marks - run_start);
    line.kind = Kind::Kept;
    line.body = CharAtOffset(doc, line, run_start);
    signature_depth = -1;
    return;
  }
  line.depth = depth;
  line.body = depth > 0 && blank_after_marks ? rest + 1 : rest;
  const std::string_view body = doc.Utf8(line.body, line.last);
  const std::string_view trimmed = TrimBlanks(body);
  w.max_depth = std::max(w.max_depth, depth);
  if (signature_depth >= 0 && depth != signature_depth) signature_depth = -1;
  if (trimmed.empty()) {
    line.kind = Kind::Empty;
    return;
  }
  if (trimmed == "--" && (body.starts_with("--") || body.starts_with(" --"))) signature_depth = depth;
  if (signature_depth >= 0 || !w.Rewraps()) {
    line.kind = Kind::Kept;
    return;
  }
  // A soft break: one blank, after something that is not one, ends the line.
  line.soft = body.size() >= 2 && body.back() == ' ' && !IsBlank(static_cast<unsigned char>(body[body.size() - 2]));
  // Code: a tab, or four blanks, right after the quote marks; diff headers; a shell prompt.
  const std::string_view leading = body.substr(0, body.find_first_not_of(" \t"));
  const std::string_view after = raw.substr(after_marks);
  if (leading.find('\t') != std::string_view::npos ||
      after.substr(0, after.find_first_not_of(' ')).size() >= kCodeIndent) {
    line.kind = Kind::Kept;
    line.code = true;
    line.deep_indent = leading.find('\t') == std::string_view::npos;
    return;
  }
  if (smart::IsDiffLine(trimmed) || smart::IsShellPrompt(trimmed)) {
    line.kind = Kind::Kept;
    line.code = true;
    return;
  }
  if (smart::IsListItem(trimmed)) {
    line.kind = Kind::Item;
    return;
  }
  if (smart::IsUrlOnly(trimmed) || smart::IsHeader(trimmed) || smart::IsAttribution(trimmed) ||
      smart::IsTableOrArt(trimmed)) {
    line.kind = Kind::Kept;
    return;
  }
  line.kind = doc.IsBlankAt(line.body) ? Kind::Indented : Kind::Text;
}

// Classifies every line; max_depth becomes the deepest quote, but never
// deeper than the engine counts (marks that end the text count for neither).
void Classify(Work& w) {
  std::int32_t signature_depth = -1;
  for (std::size_t i = 0; i < w.lines.size(); ++i) ClassifyLine(w, i, signature_depth);
  w.max_depth = std::min(w.max_depth, w.source.MaxQuoteDepth);
}

// The trimmed UTF-8 of a line's body.
std::string_view Trimmed(const Work& w, const Line& line) { return TrimBlanks(w.doc.Utf8(line.body, line.last)); }

// The last code point of UTF-8 `s` (0 when empty).
char32_t LastCode(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && (static_cast<std::uint8_t>(s[i - 1]) & 0xC0) == 0x80) --i;
  return i > 0 ? smart::FirstCode(s.substr(i - 1)) : 0;
}

// Text that a block may take in: a line of prose, indented or not.
bool IsProse(const Line& line) { return line.kind == Kind::Text || line.kind == Kind::Indented; }

void MakeCode(Line& line) {
  line.kind = Kind::Kept;
  line.code = true;
}

// Blanks (in bytes) that start the body of `line`.
std::size_t LeadingBlankBytes(const Work& w, const Line& line) {
  return w.doc.BytePos(w.doc.SkipBlanks(line.body, line.last)) - w.doc.BytePos(line.body);
}

// Lisp: the change in depth of parentheses over `text`, strings and
// character escapes skipped; `in_string` carries a string over lines.
std::int32_t ParenBalance(std::string_view text, bool& in_string) {
  std::int32_t balance = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (!in_string && c == ';') {
      break;  // a comment to the end of the line
    } else if (!in_string && c == '(') {
      ++balance;
    } else if (!in_string && c == ')') {
      --balance;
    }
  }
  return balance;
}

/*
 * Blocks of more than one line, over the classified lines: two-line
 * attributions, runs of a comment leader, Lisp forms with their doc strings,
 * unified diffs with their context lines, code that goes on after code,
 * lines indented deeper than the prose around them, an ASCII command between
 * Japanese sentences, header blocks with folded lines, list items with their
 * continuation lines, sign-offs with the name under them, and the line after
 * a soft break. Each rule reads lines of one depth in a row.
 */
void FindBlocks(Work& w) {
  std::vector<Line>& lines = w.lines;
  const std::size_t n = lines.size();
  auto same = [&](std::size_t a, std::size_t b) {
    return b < n && lines[a].depth == lines[b].depth && lines[b].kind != Kind::Heading && lines[b].kind != Kind::Empty;
  };
  std::size_t item_line = 0;  // the last list item seen: the one a continuation belongs to
  for (std::size_t i = 0; i < n; ++i) {
    Line& line = lines[i];
    if (line.kind == Kind::Heading || line.kind == Kind::Empty) continue;
    const std::string_view t = Trimmed(w, line);
    // The line after a soft break goes on its paragraph: text, an item's
    // mark or a URL alone (code, headers, attributions keep their kind).
    if (i > 0 && same(i - 1, i) && lines[i - 1].soft &&
        (IsProse(lines[i - 1]) || lines[i - 1].kind == Kind::Item || lines[i - 1].kind == Kind::More) &&
        (IsProse(line) || line.kind == Kind::Item || (line.kind == Kind::Kept && smart::IsUrlOnly(t))) &&
        !(same(i, i + 1) && !smart::CommentLeader(t).empty() &&
          smart::CommentLeader(Trimmed(w, lines[i + 1])) == smart::CommentLeader(t))) {
      line.kind = lines[i - 1].kind == Kind::Item || lines[i - 1].kind == Kind::More ? Kind::More : Kind::Text;
      continue;
    }
    if (line.kind == Kind::Item) item_line = i;
    // A list item's continuation: indented, no item itself, not deeper than
    // the item's text (deeper ASCII with code signs is code under it).
    if (i > 0 && same(i - 1, i) && (lines[i - 1].kind == Kind::Item || lines[i - 1].kind == Kind::More) &&
        (IsProse(line) || line.deep_indent) && w.doc.IsBlankAt(line.body) && !w.doc.IsByte(line.body, '\t')) {
      const std::size_t item = item_line;
      const std::size_t column = LeadingBlankBytes(w, lines[item]) + smart::ListMarkLength(Trimmed(w, lines[item]));
      const bool code_like = smart::IsAsciiOnly(t) && smart::HasCodeSign(t);
      if (LeadingBlankBytes(w, line) <= column + kItemSlack + 1 && !code_like) {
        line.kind = Kind::More;
        line.code = line.deep_indent = false;
        continue;
      }
    }
    if (line.kind == Kind::Kept && smart::IsAttribution(t) && i > 0 && same(i - 1, i) && IsProse(lines[i - 1])) {
      // An attribution cut in two: "On …⏎wrote:", or a folded second line.
      const std::string_view before = Trimmed(w, lines[i - 1]);
      const bool folded = w.doc.IsBlankAt(line.body) || t.starts_with("wrote") || t.starts_with("writes") ||
                          t.starts_with("said") || before.starts_with("On ") ||
                          before.find('@') != std::string_view::npos;
      if (folded && !In(kSentenceEnd, LastCode(before))) lines[i - 1].kind = Kind::Kept;
    }
    if (!IsProse(line) && line.kind != Kind::Item && !line.code) continue;
    // A comment leader that starts two lines in a row.
    if (const std::string_view lead = smart::CommentLeader(t); !lead.empty() && t != "--") {
      const bool before = i > 0 && same(i - 1, i) && smart::CommentLeader(Trimmed(w, lines[i - 1])) == lead;
      const bool after = same(i, i + 1) && smart::CommentLeader(Trimmed(w, lines[i + 1])) == lead;
      if (before || after) {
        MakeCode(line);
        continue;
      }
    }
    // A Lisp form: "(name" left open, to where its parentheses close.
    if (t.size() > 1 && t[0] == '(' && t[1] >= 'a' && t[1] <= 'z' && smart::IsAsciiOnly(t)) {
      bool in_string = false;
      std::int32_t balance = ParenBalance(t, in_string);
      if (balance > 0) {
        MakeCode(line);
        std::size_t j = i + 1;
        for (; balance > 0 && same(i, j); ++j) {
          balance += ParenBalance(Trimmed(w, lines[j]), in_string);
          MakeCode(lines[j]);
        }
        i = j - 1;
        continue;
      }
    }
    // A unified diff: "--- " over "+++ ", and the lines of a hunk after "@@".
    if ((t.starts_with("--- ") && same(i, i + 1) && Trimmed(w, lines[i + 1]).starts_with("+++ ")) ||
        t.starts_with("+++ ") || t.starts_with("@@")) {
      MakeCode(line);
      if (t.starts_with("@@")) {
        std::size_t j = i + 1;
        for (; same(i, j); ++j) {
          const std::string_view first = w.doc.Bytes(lines[j].body, lines[j].body + 1);
          if (first.empty() || (first[0] != ' ' && first[0] != '+' && first[0] != '-' && first[0] != '\\')) break;
          MakeCode(lines[j]);
        }
        i = j - 1;
      }
      continue;
    }
    // ASCII with the signs of code that ends no sentence, after code or a
    // heading of its depth, or after a Japanese sentence: code too.
    if (IsProse(line) && i > 0 && smart::IsAsciiOnly(t) && smart::HasCodeSign(t) && !In(U".,!?:", LastCode(t))) {
      const Line& before = lines[i - 1];
      const std::string_view b = before.kind == Kind::Heading ? std::string_view() : Trimmed(w, before);
      const bool after_code = before.depth == line.depth && (before.kind == Kind::Heading || before.code);
      const bool after_sentence = same(i - 1, i) && IsProse(before) && !smart::IsAsciiOnly(b) &&
                                  (In(kSentenceEnd, LastCode(b)) || LastCode(b) == U'：' || LastCode(b) == ':');
      if (after_code || after_sentence) {
        MakeCode(line);
        continue;
      }
    }
    if (line.code) continue;
    // Lines indented by two blanks or more, ASCII only: code when there are
    // two in a row, or one with the signs of code that ends no sentence.
    if (line.kind == Kind::Indented && LeadingBlankBytes(w, line) >= 2 && smart::IsAsciiOnly(t)) {
      std::size_t j = i;
      while (same(i, j) && lines[j].kind == Kind::Indented && LeadingBlankBytes(w, lines[j]) >= 2 &&
             smart::IsAsciiOnly(Trimmed(w, lines[j])))
        ++j;
      if (j - i >= 2 || (smart::HasCodeSign(t) && !In(kSentenceEnd, LastCode(t)))) {
        for (std::size_t k = i; k < j; ++k) MakeCode(lines[k]);
        i = j - 1;
        continue;
      }
    }
    // An ASCII command between Japanese sentences: "…ください。⏎rm -rf build".
    if (line.kind == Kind::Text && smart::IsAsciiOnly(t) && i > 0 && same(i - 1, i) && IsProse(lines[i - 1]) &&
        ((t[0] >= 'a' && t[0] <= 'z') || t[0] == '.' || t[0] == '/') && !In(kPunctuation, LastCode(t))) {
      const std::string_view before = Trimmed(w, lines[i - 1]);
      const char32_t end = LastCode(before);
      if (!smart::IsAsciiOnly(before) && (In(kSentenceEnd, end) || end == U'：' || end == ':')) {
        MakeCode(line);
        continue;
      }
    }
    // A header block: two header fields in a row (or one the mailers write),
    // with the folded lines after each.
    if (line.kind != Kind::Item && smart::IsHeaderField(t) &&
        (smart::IsHeader(t) ||
         (same(i, i + 1) && (smart::IsHeaderField(Trimmed(w, lines[i + 1])) || w.doc.IsBlankAt(lines[i + 1].body))) ||
         (i > 0 && same(i - 1, i) && lines[i - 1].kind == Kind::Kept &&
          smart::IsHeaderField(Trimmed(w, lines[i - 1]))))) {
      line.kind = Kind::Kept;
      std::size_t j = i + 1;
      for (; same(i, j) && w.doc.IsBlankAt(lines[j].body); ++j) lines[j].kind = Kind::Kept;
      i = j - 1;
      continue;
    }
    // A sign-off over a short name line that ends the text of its depth.
    if (line.kind == Kind::Text && smart::IsSignOff(t) && same(i, i + 1) && lines[i + 1].kind == Kind::Text &&
        !same(i, i + 2)) {
      const std::string_view name = Trimmed(w, lines[i + 1]);
      if (name.size() <= kNameLineBytes && name.find("。") == std::string_view::npos &&
          name.find_first_of(".!?") == std::string_view::npos) {
        line.kind = Kind::Kept;
        lines[i + 1].kind = Kind::Kept;
        ++i;
        continue;
      }
    }
  }
}

// Breaks that stay inside a paragraph, and paragraphs that go on a sentence:
// after a line that ends in a URL; after a short line that ends a thought
// without punctuation (broken by hand); and no paragraph indent for text
// after kept lines that interrupted a sentence.
void MarkBreaks(Work& w) {
  std::vector<Line>& lines = w.lines;
  const std::size_t n = lines.size();
  auto width = [&](const Line& line) {
    return static_cast<std::int32_t>(w.doc.Bytes(line.body, w.doc.EndWithoutBlanks(line.body, line.last)).size());
  };
  for (std::size_t i = 0; i < n;) {
    // A run of text lines of one depth, none joined by a soft break or a tail.
    if (lines[i].kind != Kind::Text && lines[i].kind != Kind::Indented) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < n && lines[end].kind == Kind::Text && lines[end].depth == lines[i].depth) ++end;
    std::int32_t widest = 0;
    for (std::size_t k = i; k < end; ++k) widest = std::max(widest, width(lines[k]));
    for (std::size_t k = i; k + 1 < end; ++k) {
      Line& line = lines[k];
      if (line.soft || line.tail != kNoTail || lines[k + 1].joined) continue;
      const std::string_view t = Trimmed(w, line);
      const auto space = t.find_last_of(" \t");
      const std::string_view last_word = space == std::string_view::npos ? t : t.substr(space + 1);
      const bool url_end = space != std::string_view::npos && smart::IsUrlOnly(last_word);
      const bool by_hand = In(kThoughtEnds, LastCode(t)) && width(line) * 10 <= widest * kHandBreakTenths;
      line.hard = url_end || by_hand;
    }
    i = end;
  }
  // A line without a soft break after one with it ends a flowed paragraph.
  for (std::size_t i = 1; i < n; ++i) {
    const Line& before = lines[i - 1];
    const bool text = lines[i].kind == Kind::Text || lines[i].kind == Kind::More;
    lines[i].closes = text && !lines[i].soft && before.soft && before.depth == lines[i].depth &&
                      (IsProse(before) || before.kind == Kind::Item || before.kind == Kind::More);
  }
  // Text after kept lines (lists included) of its depth, with text before
  // them that ended no sentence, goes on that sentence.
  for (std::size_t i = 1; i < n; ++i) {
    if (lines[i].kind != Kind::Text || lines[i].joined) continue;
    const Line& before = lines[i - 1];
    if (before.depth != lines[i].depth ||
        (before.kind != Kind::Kept && before.kind != Kind::Item && before.kind != Kind::More))
      continue;
    std::size_t k = i - 1;
    while (k > 0 && lines[k].depth == lines[i].depth &&
           (lines[k].kind == Kind::Kept || lines[k].kind == Kind::Item || lines[k].kind == Kind::More))
      --k;
    const Line& text = lines[k];
    bool particle = false;
    for (std::string_view start : kGoesOnStarts) particle = particle || Trimmed(w, lines[i]).starts_with(start);
    if (particle) {
      lines[i].goes_on = true;
    } else if (text.depth == lines[i].depth && IsProse(text)) {
      const Line& last = text.tail != kNoTail ? lines[text.tail] : text;
      lines[i].goes_on = !In(kSentenceEnd, LastCode(Trimmed(w, last)));
    } else {
      // Kept lines that open their block: the sentence goes on from a list
      // item that ended none.
      lines[i].goes_on =
          (before.kind == Kind::Item || before.kind == Kind::More) && !In(kSentenceEnd, LastCode(Trimmed(w, before)));
    }
  }
}

// A quoted line nearly as wide as the widest of its quote block, followed
// by one unquoted line of plain text and then a line of the quote's depth
// again: the unquoted line is the tail the mailer cut off, and joins it.
void Unwrap(Work& w) {
  std::vector<Line>& lines = w.lines;
  const std::size_t n = lines.size();
  // Bytes of a source line, CRs not counted.
  auto width = [&](const Line& line) { return static_cast<std::int32_t>(w.doc.Bytes(line.first, line.last).size()); };
  // Line i is plain unquoted text and the line after it has `depth` again.
  auto is_tail = [&](std::size_t i, std::int32_t depth) {
    return i + 1 < n && lines[i].kind == Kind::Text && lines[i].depth == 0 && lines[i + 1].kind != Kind::Heading &&
           lines[i + 1].depth == depth;
  };
  for (std::size_t i = 0; i < n;) {
    const std::int32_t depth = lines[i].depth;
    if (depth == 0 || lines[i].kind == Kind::Heading || lines[i].kind == Kind::Empty) {
      ++i;
      continue;
    }
    // The block: lines of this depth, each maybe followed by one tail.
    std::size_t end = i;
    std::int32_t widest = 0;
    while (end < n && lines[end].kind != Kind::Heading && lines[end].depth == depth) {
      widest = std::max(widest, width(lines[end]));
      ++end;
      if (end < n && is_tail(end, depth)) ++end;
    }
    for (std::size_t j = i; j + 1 < end; ++j) {
      Line& quoted = lines[j];
      if (quoted.depth != depth || quoted.joined) continue;
      const bool joinable = IsProse(quoted) || quoted.kind == Kind::Item || quoted.kind == Kind::More;
      if (!joinable || width(quoted) < widest - kWrapSlack || !is_tail(j + 1, depth)) continue;
      quoted.tail = j + 1;
      lines[j + 1].joined = true;
    }
    i = end;
  }
}

// True when a line may start at character k (0 < k < size) of `text` as far
// as the rules over the Unicode ones go: kinsoku, never inside an ASCII word
// or URL, never at a blank or '>' (and, `bare` of any prefix, never at a
// heading prefix).
bool KinsokuAllows(const Work& w, const CharText& text, std::size_t k, bool bare) {
  const EngineChar& c = text.chars[k];
  const EngineChar& p = text.chars[k - 1];
  if (NoStart(c.code) || NoEnd(p.code)) return false;
  if (IsAsciiGraphic(c) && IsAsciiGraphic(p)) return false;
  if (IsBlank(c.code) || (c.len == 1 && c.code == '>')) return false;
  return !bare || !smart::HeadingAt(w.headings, text.bytes, c.pos);
}

// The first code point of general punctuation: from here on characters are
// signs, symbols, kana and ideographs, not letters of an alphabet.
constexpr char32_t kFirstWideSign = 0x2000;

// A place to cut a piece too wide for any line, where the Unicode rules
// allow none: between two signs or wide characters (…… ―― kana, ideographs)
// rather than inside a word of letters (Greek, Cyrillic).
bool WideSeam(const CharText& text, std::size_t k) {
  return text.chars[k - 1].code >= kFirstWideSign && text.chars[k].code >= kFirstWideSign;
}

// Lays the gathered paragraph out in lines of at most LineLimit bytes: the
// first after `indent`, the others after `hang`, each after the prefix of
// `depth`. No line starts at a character before `keep` (a list item's mark
// stays with its text); a line starts at every position of `w.hard`; the
// last line of each stretch between them holds at least kMinLastLine
// characters where the limit allows.
void BreakParagraph(Work& w, std::int32_t depth, std::string_view indent, std::string_view hang, std::size_t keep) {
  const CharText& text = w.paragraph;
  const std::string prefix = Prefix(w, depth);
  // A hanging indent that leaves less than half a line for the text is
  // dropped: every further line would repeat it for a character or two, and
  // a deep enough one would multiply the output.
  if (static_cast<std::int64_t>(prefix.size() + hang.size()) * 2 > std::int64_t{w.options.LineLimit}) hang = {};
  const std::size_t n = text.size();
  if (n == 0) {
    w.Put(BarePrefix(w, depth));  // the indent is blanks only
    return;
  }
  w.breaks.resize(text.utf8.size());
  u8_possible_linebreaks(reinterpret_cast<const std::uint8_t*>(text.utf8.data()), text.utf8.size(), "UTF-8",
                         w.breaks.data());
  // next[k]: the first character at or after k where a line may start (n: the end).
  std::vector<std::uint32_t>& next = w.next;
  next.assign(n + 2, static_cast<std::uint32_t>(n));
  const bool bare = prefix.empty();
  for (std::size_t k = n - 1; k >= 1; --k) {
    const bool allowed =
        k > keep && KinsokuAllows(w, text, k, bare) && w.breaks[text.chars[k].utf8] == UC_BREAK_POSSIBLE;
    next[k] = allowed ? static_cast<std::uint32_t>(k) : next[k + 1];
  }
  // Bytes of characters [from, to), blanks at the end not counted.
  auto width = [&](std::size_t from, std::size_t to) {
    return static_cast<std::int64_t>(text.BytePos(text.EndWithoutBlanks(from, to)) - text.BytePos(from));
  };
  auto room = [&](bool first) {
    return std::int64_t{w.options.LineLimit} -
           static_cast<std::int64_t>(prefix.size() + (first ? indent.size() : hang.size()));
  };
  std::vector<std::size_t>& cuts = w.cuts;
  cuts.clear();
  std::size_t from = 0;
  std::size_t h = 0;  // the next hard break
  while (from < n) {
    while (h < w.hard.size() && w.hard[h] <= from) ++h;
    // This stretch ends there; never past the end, where the search for a
    // line's end stops.
    const std::size_t stop = h < w.hard.size() ? std::min(w.hard[h], n) : n;
    const std::size_t stretch = cuts.size();
    while (from < stop) {
      cuts.push_back(from);
      const std::int64_t fits = room(cuts.size() == 1);
      // Greedy: the last opportunity whose line fits.
      std::size_t best = from;
      std::size_t k = std::min<std::size_t>(next[from + 1], stop);
      for (;;) {
        if (width(from, k) > fits) break;
        best = k;
        if (k == stop) break;
        k = std::min<std::size_t>(next[k + 1], stop);
      }
      if (best == from) {
        // Nothing fits: the piece up to the next opportunity is wider than
        // the line. Cut it where kinsoku allows, outside ASCII words, between
        // two wide characters if there is such a place; a piece that has no
        // place at all stands alone, over the limit. `end`: where the
        // characters before j end, blanks at the end not counted.
        std::size_t any = from;
        std::size_t wide = from;
        std::size_t end = text.BytePos(from);
        for (std::size_t j = from + 1; j < k; ++j) {
          if (!text.IsBlankAt(j - 1)) end = text.BytePos(j);
          if (static_cast<std::int64_t>(end - text.BytePos(from)) > fits) break;
          if (j > keep && KinsokuAllows(w, text, j, bare)) {
            any = j;
            if (WideSeam(text, j)) wide = j;
          }
        }
        // A seam that leaves at least half a line; else the last place there
        // is; else the first place after the piece that fits no line (a long
        // word stands alone, without what UAX #14 glues to it: `word ;;`).
        if (wide != from && width(from, wide) * 2 >= fits) {
          best = wide;
        } else if (any != from) {
          best = any;
        } else {
          best = k;
          for (std::size_t j = from + 1; j < k; ++j)
            if (j > keep && KinsokuAllows(w, text, j, bare)) {
              best = j;
              break;
            }
        }
      }
      from = text.SkipBlanks(best, n);
      if (best >= stop) from = std::max(from, stop);
    }
    // The stretch's last line: at least kMinLastLine characters, pulled down
    // from the line before at an opportunity, where they fit.
    if (cuts.size() - stretch >= 2) {
      const std::size_t last = cuts.back();
      const std::size_t before = cuts[cuts.size() - 2];
      auto count = [&](std::size_t a) {
        std::size_t c = 0;
        for (std::size_t j = a; j < stop; ++j) c += text.IsBlankAt(j) ? 0 : 1;
        return c;
      };
      if (count(last) < kMinLastLine) {
        for (std::size_t j = last; j > before + 1;) {
          --j;
          if (next[j] != j) continue;
          if (width(j, stop) > room(false)) break;
          if (count(j) >= kMinLastLine) {
            cuts.back() = j;
            break;
          }
        }
      }
    }
    from = std::max(from, stop);
  }
  cuts.push_back(n);
  for (std::size_t l = 0; l + 1 < cuts.size(); ++l) {
    const std::size_t a = cuts[l];
    const std::size_t to = text.EndWithoutBlanks(a, cuts[l + 1]);
    w.line = prefix;
    w.line += l == 0 ? indent : hang;
    w.line += text.Bytes(a, to);
    w.Put(w.line);
  }
}

// Writes every line: headings, empty and kept lines as they are, text lines
// gathered into paragraphs and list items into theirs, which BreakParagraph
// lays out.
void Layout(Work& w) {
  const CharText& doc = w.doc;
  // No paragraph is longer than the document: room for the longest is kept
  // once (memory is taken as it is written), and no paragraph ever moves.
  const std::size_t joins = w.lines.size();  // a blank each at most
  w.paragraph.bytes.reserve(doc.bytes.size() + joins);
  w.paragraph.utf8.reserve(doc.utf8.size() + joins);
  w.paragraph.chars.reserve(doc.size() + joins);
  w.breaks.reserve(w.paragraph.utf8.capacity());
  w.next.reserve(w.paragraph.chars.capacity() + 2);
  bool open = false;  // a paragraph is being gathered
  bool item = false;  // it is a list item
  std::int32_t depth = 0;
  std::string indent;  // the first line's indent (kept, or AutoParagraph's)
  std::string hang;    // the other lines' (a list item's text column)
  std::size_t keep = 0;
  auto flush = [&] {
    if (open) BreakParagraph(w, depth, indent, hang, keep);
    open = false;
    item = false;
    w.paragraph.Clear();
    w.hard.clear();
  };
  // Appends a line (and the tail Unwrap gave it) to the open paragraph.
  auto append = [&](const Line& line) {
    AppendJoined(w.paragraph, doc, line.body, line.last);
    if (line.tail != kNoTail) AppendJoined(w.paragraph, doc, w.lines[line.tail].body, w.lines[line.tail].last);
    // After its last character that is not a blank: joining the next line
    // drops the blanks this one ends with.
    if (line.hard) w.hard.push_back(w.paragraph.EndWithoutBlanks(0, w.paragraph.size()));
  };
  for (const Line& line : w.lines) {
    if (line.joined) continue;
    switch (line.kind) {
      case Kind::Heading:
        flush();
        w.Put(doc.Bytes(line.first, line.last));
        break;
      case Kind::Empty:
        flush();
        w.Put(line.depth == 0 ? std::string() : BarePrefix(w, line.depth));
        break;
      case Kind::Kept:
        flush();
        w.line = Prefix(w, line.depth);
        w.line += doc.Bytes(line.body, line.last);
        w.Put(w.line);
        break;
      case Kind::Item: {
        flush();
        open = item = true;
        depth = line.depth;
        const std::size_t mark = doc.SkipBlanks(line.body, line.last);
        indent = doc.Bytes(line.body, mark);
        // The mark and the blanks after it, as many columns of blanks.
        const std::string_view trimmed = Trimmed(w, line);
        std::size_t text_start = mark;
        while (text_start < line.last && doc.Utf8Pos(text_start) < doc.Utf8Pos(mark) + smart::ListMarkLength(trimmed))
          ++text_start;
        text_start = doc.SkipBlanks(text_start, line.last);
        hang = indent + std::string(doc.Bytes(mark, text_start).size(), ' ');
        keep = text_start - mark;
        append(line);
        break;
      }
      case Kind::More:
        if (!(open && item && line.depth == depth)) {
          flush();
          open = true;
          depth = line.depth;
          indent = doc.Bytes(line.body, doc.SkipBlanks(line.body, line.last));
          hang.clear();
          keep = 0;
        }
        append(line);
        break;
      case Kind::Indented:
      case Kind::Text:
        if (open && (item || line.kind == Kind::Indented || line.depth != depth)) flush();
        if (!open) {
          open = true;
          depth = line.depth;
          indent.clear();
          hang.clear();
          keep = 0;
          if (line.kind == Kind::Indented) {
            indent = doc.Bytes(line.body, doc.SkipBlanks(line.body, line.last));
          } else if (w.options.AutoParagraph && !line.goes_on) {
            indent = "  ";
          }
        }
        append(line);
        break;
    }
    if (line.closes) flush();
  }
  flush();
}

// The whole body to `out`: an empty source gives one empty line.
void Run(const FormatOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
         const CarryTable& characters, LineOut& out) {
  Work w(options, source, headings, characters, out);
  SplitLines(w);
  Classify(w);
  if (w.Rewraps()) FindBlocks(w);
  if (options.Unwrap && w.Rewraps()) Unwrap(w);
  if (w.Rewraps()) MarkBreaks(w);
  Layout(w);
  if (w.written == 0) w.Put({});
}

class CollectLines final : public LineOut {
 public:
  void Put(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Each line through the engine's door, then its line break.
class BufferLines final : public LineOut {
 public:
  explicit BufferLines(OutputBuffer& out) : out_(out) {}
  void Put(std::string_view line) override {
    const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
    const std::uint8_t* const end = p + line.size();
    for (;;) {
      const std::uint8_t* const low = FindUnshownByte(p, end);
      if (low > p)
        out_.PutShown(reinterpret_cast<const char*>(p), static_cast<std::size_t>(low - p),
                      static_cast<std::size_t>(end - p));
      if (low == end) break;
      out_.PutByte(*low);
      p = low + 1;
    }
    out_.LineBreak();
  }

 private:
  OutputBuffer& out_;
};

}  // namespace

std::vector<std::string> SmartLines(const FormatOptions& options, const SourceText& source,
                                    const HeadingPrefixTable& headings, const CarryTable& characters) {
  CollectLines lines;
  Run(options, source, headings, characters, lines);
  return std::move(lines.lines);
}

void FormatBodySmart(const FormatOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
                     const CarryTable& characters, OutputSink& sink) {
  OutputBuffer buffer(sink);
  BufferLines lines(buffer);
  Run(options, source, headings, characters, lines);
  buffer.Flush();
}

}  // namespace quibel
