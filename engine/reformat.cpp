#include "engine/reformat.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/byte_classes.h"
#include "engine/byte_scan.h"

namespace quibel {
namespace {

// Marks "no usable depth": a line after it always opens a new output line.
constexpr std::int32_t kNoDepth = 9999;

// A line is ended once it holds more than LineLimit minus this: the room of
// one double-byte character, so that the character that crosses the mark
// still ends within the limit.
constexpr std::int32_t kWrapRoom = 2;

// A break can only be soft when its LF (after a CR) and the first byte of the
// next line lie inside the text: this many bytes after the break byte.
constexpr std::int32_t kSoftBreakLookahead = 2;

// A line counts as wrapped when, counted with its line feed, it falls short
// of the longest line's length (which counts its CR) by at most this: the
// wrapping mailer may have stopped one double-byte character early.
constexpr std::int32_t kSoftBreakSlack = 1;

constexpr bool IsLineEndByte(std::uint8_t b) { return b == kCarriageReturn || b == kLineFeed; }

bool IsWideSpaceAt(const SourceText& source, std::int32_t pos) {
  return IsWideSpace(source.At(pos), source.At(static_cast<std::int64_t>(pos) + 1));
}

// True when the CR or LF at `pos` belongs to a former wrap to be undone.
// The cheapest tests come first: they are all needed, so their order does
// not change the answer.
inline bool SoftBreakAt(const SourceText& source, bool unwrap, std::int32_t line_bytes, std::int32_t pos,
                        std::uint8_t b) {
  if (!unwrap) return false;
  if (b == kCarriageReturn) ++line_bytes;
  if (line_bytes < source.MaxLineLength - kSoftBreakSlack) return false;
  if (pos > source.SourceLength - 1 - kSoftBreakLookahead) return false;
  if (b == kCarriageReturn) b = source.At(++pos);
  if (b != kLineFeed) return false;
  const std::uint8_t next = source.At(pos + 1);
  if (next == kQuoteMark || next == kBlank) return false;
  return !IsWideSpaceAt(source, pos + 1);
}

// What a run looks up but never changes, built once before it.
struct RunTables {
  RunTables(const FormatOptions& options, const SourceText& source, const HeadingPrefixTable& headings);

  // '>' for the marker and MaxQuoteDepth marks, then blanks for as many
  // marks, the indent and the paragraph's two, then a block for a copy to
  // read past: the prefix of depth d (d at most MaxQuoteDepth) is the
  // window that starts MaxQuoteDepth - d bytes in.
  std::string PrefixRuler;
  std::int32_t MaxDepth = 0;
  std::int32_t PrefixWidth = 0;  // marker, MaxQuoteDepth marks, indent
  // Bit (first << 8 | second) set for each pair of the heading table.
  std::array<std::uint64_t, 65536 / 64> HeadingPairs{};

  bool IsHeadingPair(unsigned first, unsigned second) const {
    const unsigned pair = first << 8 | second;
    return (HeadingPairs[pair / 64] >> (pair % 64) & 1u) != 0;
  }
};

RunTables::RunTables(const FormatOptions& options, const SourceText& source, const HeadingPrefixTable& headings)
    : MaxDepth(source.MaxQuoteDepth) {
  const std::int32_t marker = options.AddMarker ? 1 : 0;
  const std::int32_t indent = options.IndentOne ? 1 : 0;
  PrefixWidth = marker + MaxDepth + indent;
  PrefixRuler.assign(static_cast<std::size_t>(marker + MaxDepth), static_cast<char>(kQuoteMark));
  PrefixRuler.append(static_cast<std::size_t>(MaxDepth + indent + 2) + kCopyBlock, static_cast<char>(kBlank));
  for (std::int32_t i = 0; i < headings.HeadingPrefixCount; ++i) {
    const auto& entry = headings.entries[static_cast<std::size_t>(i)];
    const unsigned pair = static_cast<unsigned>(entry.first) << 8 | entry.second;
    HeadingPairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
  }
}

/* Working state of one run.
 *
 * Position walks the source once; each step consumes the bytes it handles,
 * moving Position past them and counting them in LineBytes. Every source
 * line starts "before its body" (BodyBytes 0): blanks and full-width spaces
 * are dropped, quote marks are counted into QuoteDepth, and a heading prefix
 * is looked for. The first other byte opens the body; from then on every
 * byte up to the line end is emitted, a whole stretch at a time. Characters
 * are counted from the body's start: a lead byte takes any byte after it as
 * its second, so a CR or LF ends the line only where a character starts.
 * Column counts the bytes of the current output line and decides the wrap.
 * PreviousDepth is the depth of the line before: a body whose depth differs
 * from it opens a new output line with a fresh prefix, one of the same depth
 * goes on where the last one stopped. kNoDepth in either means "no depth":
 * after an empty line, a heading line, or at the start.
 *
 * Fixed for the run: Text and Length (the source; Readable bytes may be read
 * from Text on), WrapColumn, SoftLineBytes and the tables. The tables live
 * apart so that no address inside the run leaves it: the compiler is free
 * to keep its state in registers.
 */
struct Run {
  const FormatOptions& options;
  const SourceText& source;
  const RunTables& tables;
  OutputBuffer& out;
  const std::uint8_t* const Text;
  const std::int32_t Length;
  const std::size_t Readable;
  const bool Rewraps;
  const std::int32_t WrapColumn;  // a line holding more bytes than this is ended
  // LineBytes (the break's CR or LF counted, and the LF after a CR) below
  // this make a break hard at once: a soft one needs the line to be nearly
  // as long as the longest, and Unwrap on.
  const std::int64_t SoftLineBytes;

  std::int32_t Position = 0;
  std::int32_t LineBytes = 0;
  std::int32_t BodyBytes = 0;
  std::int32_t Column = 0;
  std::int32_t QuoteDepth = 0;
  std::int32_t PreviousDepth = kNoDepth;

  void Loop();
  bool BeforeBodyStep();
  void HeadingStep();
  void CarriageReturnStep();
  void LineFeedStep();
  void OpenBodyStep();
  void BodyStep();

  // Emits the prefix of QuoteDepth, with the paragraph's blanks when asked;
  // returns its width.
  std::int32_t Prefix(bool paragraph) {
    const std::int32_t marks = QuoteDepth < tables.MaxDepth ? QuoteDepth : tables.MaxDepth;
    const auto offset = static_cast<std::size_t>(tables.MaxDepth - marks);
    const std::int32_t width = tables.PrefixWidth + (paragraph ? 2 : 0);
    out.PutShown(tables.PrefixRuler.data() + offset, static_cast<std::size_t>(width),
                 tables.PrefixRuler.size() - offset);
    return width;
  }
  // Emits the `count` source bytes at `pos`; `shown_only` when none of
  // them is below kFirstShownByte. Otherwise each of those goes to the door
  // alone, to be kept or dropped as the mode has it.
  void Emit(std::int32_t pos, std::int32_t count, bool shown_only) {
    const std::uint8_t* p = Text + pos;
    const std::uint8_t* const end = p + count;
    for (;;) {
      const std::uint8_t* const low = shown_only ? end : FindUnshownByte(p, end);
      out.PutShown(reinterpret_cast<const char*>(p), static_cast<std::size_t>(low - p),
                   Readable - static_cast<std::size_t>(p - Text));
      if (low == end) return;
      out.PutByte(*low);
      p = low + 1;
    }
  }
  // True when the heading table holds the two bytes at `pos` (as
  // MatchHeadingPrefix: 0x00 stands for the byte past the end).
  bool HeadingAt(std::int32_t pos) const {
    return tables.IsHeadingPair(Text[pos], pos + 1 < Length ? Text[pos + 1] : 0u);
  }
  // True when the byte at `pos` is the second of a character, counting
  // characters from `start`: an odd number of lead bytes stand right before.
  bool IsSecondByte(std::int32_t start, std::int32_t pos) const {
    std::int32_t i = pos;
    while (i > start && IsLeadByte(Text[i - 1])) --i;
    return (pos - i) % 2 == 1;
  }
  // First CR or LF at or after `start` that starts a character, or Length;
  // `shown_only` tells whether all bytes before it are kFirstShownByte or
  // above (CR and LF are below it, so one search finds both kinds).
  std::int32_t LineEnd(std::int32_t start, bool& shown_only) const {
    const std::uint8_t* const end = Text + Length;
    shown_only = true;
    for (const std::uint8_t* p = Text + start;; ++p) {
      p = FindUnshownByte(p, end);
      if (p == end) return Length;
      const auto pos = static_cast<std::int32_t>(p - Text);
      if (IsLineEndByte(*p) && !IsSecondByte(start, pos)) return pos;
      shown_only = false;
    }
  }
  // One past the character that holds the byte at `pos` (from `start`).
  std::int32_t CharacterEnd(std::int32_t start, std::int32_t pos) const {
    if (IsSecondByte(start, pos)) return pos + 1;
    return IsLeadByte(Text[pos]) && pos + 1 < Length ? pos + 2 : pos + 1;
  }
};

// Walks the source once, handing the bytes at Position to their step: per
// turn, what stands before the body, the body, and the CR and LF after it.
void Run::Loop() {
  while (Position < Length) {
    if (BodyBytes == 0) {
      if (BeforeBodyStep()) {
        HeadingStep();
        continue;
      }
      if (Position == Length) break;
    }
    if (!IsLineEndByte(Text[Position])) {
      if (BodyBytes == 0) OpenBodyStep();
      BodyStep();
      if (Position == Length) break;
    }
    if (Text[Position] == kCarriageReturn) {
      CarriageReturnStep();
      // What follows a CR on a line without body goes back to the top,
      // where a heading is looked for first.
      if (Position == Length || BodyBytes == 0) continue;
    }
    if (Text[Position] == kLineFeed) LineFeedStep();
  }
}

// Before the body: drops blanks and full-width spaces and counts quote
// marks, up to a CR or LF or the body's first byte; true when a heading
// starts there instead (looked for at each byte while no mark is counted).
bool Run::BeforeBodyStep() {
  std::int32_t pos = Position;
  std::int32_t depth = QuoteDepth;
  bool heading = false;
  while (pos < Length) {
    const std::uint8_t b = Text[pos];
    if (depth == 0 && HeadingAt(pos)) {
      heading = true;
      break;
    }
    if (b == kBlank) {
      ++pos;
    } else if (b == kQuoteMark) {
      ++depth;
      ++pos;
    } else if (b == kWideSpaceLead && pos + 1 < Length && Text[pos + 1] == kWideSpaceTrail) {
      pos += 2;
    } else {
      break;
    }
  }
  LineBytes += pos - Position;
  Position = pos;
  QuoteDepth = depth;
  return heading;
}

// Copies a heading line unchanged up to its line feed, ending any re-wrapped
// line before it, and consumes the line feed.
void Run::HeadingStep() {
  if (Rewraps && Column > 0) out.LineBreak();
  const std::int32_t first = Position;
  const void* line_feed = std::memchr(Text + first + 1, kLineFeed, static_cast<std::size_t>(Length - first - 1));
  const std::int32_t end =
      line_feed != nullptr ? static_cast<std::int32_t>(static_cast<const std::uint8_t*>(line_feed) - Text) : Length;
  Emit(first, end - first, false);
  if (end < Length) {
    out.PassLineFeed();
    Position = end + 1;
  } else {
    out.EndUnterminatedLine();
    Position = end;
  }
  Column = 0;
  BodyBytes = 0;
  LineBytes = 0;
  PreviousDepth = kNoDepth;
}

// A CR: dropped when soft; on a line without body it ends the paragraph and
// goes out; after a body it goes out only when not re-wrapping.
void Run::CarriageReturnStep() {
  ++LineBytes;
  if (LineBytes + 1 < SoftLineBytes || !SoftBreakAt(source, options.Unwrap, LineBytes, Position, kCarriageReturn)) {
    if (BodyBytes == 0) {
      if (Column > 0 && Rewraps) {
        out.LineBreak();
        Column = 0;
      }
      QuoteDepth = kNoDepth;
    }
    if (BodyBytes == 0 || !Rewraps) out.PutByte(kCarriageReturn);
  }
  ++Position;
}

// An LF: a soft one joins the next line to this one; a hard one goes out on
// a line without body or when not re-wrapping, and starts the next line.
void Run::LineFeedStep() {
  ++LineBytes;
  const bool soft = LineBytes >= SoftLineBytes && SoftBreakAt(source, options.Unwrap, LineBytes, Position, kLineFeed);
  ++Position;
  if (soft) {
    LineBytes = 0;
    return;
  }
  if (BodyBytes == 0 || !Rewraps) {
    out.PassLineFeed();
    Column = 0;
  }
  PreviousDepth = QuoteDepth;
  QuoteDepth = 0;
  BodyBytes = 0;
  LineBytes = 0;
}

// The body's first byte is next: opens a new output line with its prefix
// where the depth changes or when not re-wrapping.
void Run::OpenBodyStep() {
  if (QuoteDepth == PreviousDepth && Rewraps) return;
  if (Rewraps && Column > 0) {
    out.LineBreak();
    Column = 0;
  }
  Column += Prefix(options.AutoParagraph);
}

// Body bytes up to the line end: emitted in stretches, each wrap (after the
// character that carries the line past WrapColumn) followed by the prefix.
void Run::BodyStep() {
  const std::int32_t start = Position;
  bool shown_only = true;
  const std::int32_t end = LineEnd(start, shown_only);
  LineBytes += end - start;
  BodyBytes += end - start;
  while (Rewraps && Position < end && end - Position > WrapColumn - Column) {
    const std::int32_t room = WrapColumn - Column;
    const std::int32_t cut = CharacterEnd(start, Position + (room > 0 ? room : 0));
    Emit(Position, cut - Position, shown_only);
    out.LineBreak();
    Position = cut;
    Column = Prefix(false);
  }
  Emit(Position, end - Position, shown_only);
  Column += end - Position;
  Position = end;
}

}  // namespace

void Reformat(const FormatOptions& options, const RunInput& input, OutputSink& sink) {
  OutputBuffer out(sink);
  const RunTables tables(options, input.source, input.headings);
  const bool rewraps = options.LineLimit >= kMinWrapLimit;
  Run run{.options = options,
          .source = input.source,
          .tables = tables,
          .out = out,
          .Text = reinterpret_cast<const std::uint8_t*>(input.source.SourceBuffer.data()),
          .Length = input.source.SourceLength,
          .Readable = input.source.SourceBuffer.size(),
          .Rewraps = rewraps,
          .WrapColumn = rewraps ? options.LineLimit - kWrapRoom : 0,
          .SoftLineBytes = options.Unwrap ? std::int64_t{input.source.MaxLineLength} - kSoftBreakSlack : INT64_MAX};
  run.Loop();
  out.LineBreak();
  out.Flush();
  AppendTrailer({options.AddSignature, options.AddDate, options.DatePosition}, input.trailer, sink);
}

CapturedRun RunToMemory(const FormatOptions& options, const RunInput& input, OutputMode mode,
                        std::function<void(const std::string&)> clipboard) {
  StringSink file;
  OutputSink sink;
  sink.mode = mode;
  sink.file = &file;
  sink.SetClipboardText = std::move(clipboard);
  Reformat(options, input, sink);
  return {file.TakeText(), std::move(sink.OutputText), std::move(sink.PreviewSpans)};
}

}  // namespace quibel
