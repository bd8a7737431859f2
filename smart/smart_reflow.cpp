#include "smart/smart_reflow.h"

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
    U"ゕゖㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ｡｣､･ｰｧｨｩｪｫｬｭｮｯ";
constexpr std::u32string_view kNoEnd = U"「『（【〔［｛〈《｢";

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
// dropped, one blank put back where ASCII meets ASCII (a letter, digit or
// sign on both sides), so that no two words run together into a new one.
void AppendJoined(CharText& to, const CharText& from, std::size_t first, std::size_t last) {
  to.DropTrailingBlanks();
  first = from.SkipBlanks(first, last);
  if (first == last) return;
  if (to.size() > 0 && IsAsciiGraphic(to.chars.back()) && IsAsciiGraphic(from.chars[first])) to.AppendBlank();
  to.Append(from, first, last);
}

// How a source line takes part in the output.
enum class Kind {
  Heading,   // copied unchanged
  Empty,     // no body: an empty line, or only quote marks
  Kept,      // a block of its own: list item, code, URL, header, attribution, table, signature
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
  bool list = false;  // Kept as a list item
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
void ClassifyLine(Work& w, Line& line, std::int32_t& signature_depth) {
  const CharText& doc = w.doc;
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
  // ">>>>> On ... said:": the marks belong to the attribution.
  if (after_marks - run_start >= kAttributionMarks && blank_after_marks &&
      smart::IsAttribution(TrimBlanks(doc.Utf8(rest, line.last)))) {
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
  // Code: a tab, or four blanks, right after the quote marks.
  const std::string_view leading = body.substr(0, body.find_first_not_of(" \t"));
  const std::string_view after = raw.substr(after_marks);
  if (leading.find('\t') != std::string_view::npos ||
      after.substr(0, after.find_first_not_of(' ')).size() >= kCodeIndent || smart::IsDiffLine(trimmed)) {
    line.kind = Kind::Kept;
    return;
  }
  if (smart::IsListItem(trimmed)) {
    line.kind = Kind::Kept;
    line.list = true;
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
  for (Line& line : w.lines) ClassifyLine(w, line, signature_depth);
  w.max_depth = std::min(w.max_depth, w.source.MaxQuoteDepth);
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
      const bool joinable = quoted.kind == Kind::Text || quoted.kind == Kind::Indented || quoted.list;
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

// Lays the gathered paragraph out in lines of at most LineLimit bytes: the
// first after `indent`, each after the prefix of `depth`.
void BreakParagraph(Work& w, std::int32_t depth, std::string_view indent) {
  const CharText& text = w.paragraph;
  const std::string prefix = Prefix(w, depth);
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
    const bool allowed = KinsokuAllows(w, text, k, bare) && w.breaks[text.chars[k].utf8] == UC_BREAK_POSSIBLE;
    next[k] = allowed ? static_cast<std::uint32_t>(k) : next[k + 1];
  }
  // Bytes of characters [from, to), blanks at the end not counted.
  auto width = [&](std::size_t from, std::size_t to) {
    return static_cast<std::int64_t>(text.BytePos(text.EndWithoutBlanks(from, to)) - text.BytePos(from));
  };
  auto emit = [&](std::size_t from, std::size_t to, bool first) {
    to = text.EndWithoutBlanks(from, to);
    w.line = prefix;
    if (first) w.line += indent;
    w.line += text.Bytes(from, to);
    w.Put(w.line);
  };
  std::size_t from = 0;
  bool first = true;
  while (from < n) {
    const std::int64_t room =
        std::int64_t{w.options.LineLimit} - static_cast<std::int64_t>(prefix.size() + (first ? indent.size() : 0));
    // Greedy: the last opportunity whose line fits.
    std::size_t best = from;
    std::size_t k = next[from + 1];
    for (;;) {
      if (width(from, k) > room) break;
      best = k;
      if (k == n) break;
      k = next[k + 1];
    }
    if (best == from) {
      // Nothing fits: the piece up to the next opportunity is wider than
      // the line. Cut it where kinsoku allows, outside ASCII words; a
      // piece that has no such place stands alone, over the limit.
      // `end`: where the characters before j end, blanks at the end not
      // counted (width(from, j), kept as j moves over a run of blanks).
      std::size_t end = text.BytePos(from);
      for (std::size_t j = from + 1; j < k; ++j) {
        if (!text.IsBlankAt(j - 1)) end = text.BytePos(j);
        if (static_cast<std::int64_t>(end - text.BytePos(from)) > room) break;
        if (KinsokuAllows(w, text, j, bare)) best = j;
      }
      if (best == from) best = k;
    }
    emit(from, best, first);
    first = false;
    from = text.SkipBlanks(best, n);
  }
}

// Writes every line: headings, empty and kept lines as they are, text lines
// gathered into paragraphs, which BreakParagraph lays out.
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
  std::int32_t depth = 0;
  std::string indent;  // the first line's indent (kept, or AutoParagraph's)
  auto flush = [&] {
    if (open) BreakParagraph(w, depth, indent);
    open = false;
    w.paragraph.Clear();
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
        if (line.tail == kNoTail) {
          w.line += doc.Bytes(line.body, line.last);
        } else {
          CharText joined;
          joined.Append(doc, line.body, line.last);
          const Line& tail = w.lines[line.tail];
          AppendJoined(joined, doc, tail.body, tail.last);
          w.line += joined.bytes;
        }
        w.Put(w.line);
        break;
      case Kind::Indented:
      case Kind::Text:
        if (open && (line.kind == Kind::Indented || line.depth != depth)) flush();
        if (!open) {
          open = true;
          depth = line.depth;
          indent.clear();
          if (line.kind == Kind::Indented) {
            indent = doc.Bytes(line.body, doc.SkipBlanks(line.body, line.last));
          } else if (w.options.AutoParagraph) {
            indent = "  ";
          }
        }
        AppendJoined(w.paragraph, doc, line.body, line.last);
        if (line.tail != kNoTail) AppendJoined(w.paragraph, doc, w.lines[line.tail].body, w.lines[line.tail].last);
        break;
    }
  }
  flush();
}

// The whole body to `out`: an empty source gives one empty line.
void Run(const FormatOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
         const CarryTable& characters, LineOut& out) {
  Work w(options, source, headings, characters, out);
  SplitLines(w);
  Classify(w);
  if (options.Unwrap && w.Rewraps()) Unwrap(w);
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
