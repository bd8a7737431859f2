// The one source text of a run and the four numbers that describe it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quibel {

// No cap at all: every program formats the whole text it is given.
inline constexpr std::size_t kNoSourceCap = static_cast<std::size_t>(-1);

// Largest source any loader takes: keeps every counter of a run (positions,
// columns, a depth that starts at 9999) inside a signed 32-bit integer.
inline constexpr std::size_t kMaxSourceBytes = 0x40000000;

struct SourceText {
  std::string SourceBuffer;  // the text is its first SourceLength bytes
  std::int32_t SourceLength = 0;
  std::int32_t LineCount = 0;      // line feeds in the whole input
  std::int32_t MaxQuoteDepth = 0;  // longest run of '>' at a line's very start
  std::int32_t MaxLineLength = 0;  // most bytes before one line feed

  // Byte at `pos`, or 0x00 at and past the end of the text (and before it).
  std::uint8_t At(std::int64_t pos) const {
    return pos >= 0 && pos < SourceLength ? static_cast<std::uint8_t>(SourceBuffer[static_cast<std::size_t>(pos)]) : 0;
  }
};

// What a load found besides the text itself; the engine reports, the window
// decides what to show.
struct SourceLoadResult {
  bool opened = false;     // the file could be opened (clipboard: always)
  bool truncated = false;  // a file longer than the cap: only its start is held
  bool too_large = false;  // over kMaxSourceBytes: nothing held
  std::string error;       // why the file could not be opened or read
};

// The counting rules over a stream of bytes, usable on any slice of input.
class SourceCounter {
 public:
  // Feeds bytes in order; the counts are those of everything fed so far.
  void Feed(std::string_view bytes);
  std::int32_t line_count() const { return line_count_; }
  std::int32_t max_quote_depth() const { return max_quote_depth_; }
  std::int32_t max_line_length() const { return max_line_length_; }

 private:
  std::int32_t line_count_ = 0;
  std::int32_t max_quote_depth_ = 0;
  std::int32_t max_line_length_ = 0;
  void TakeRun() {
    if (run_ > max_quote_depth_) max_quote_depth_ = run_;
  }

  std::int32_t line_bytes_ = 0;  // bytes of the current line so far
  std::int32_t run_ = 0;         // quote marks before the current line's body
  bool before_body_ = true;      // only marks, blanks and full-width spaces so far
  bool wide_lead_ = false;       // the last byte was a 0x81 before the body
};

// Empties the source: no text, all four numbers 0. SourceBuffer keeps its
// bytes; nothing reads past SourceLength.
void ClearSource(SourceText& source);

// Replaces the text by `kept` with the statistics `counter` took, which may
// be those of a longer input of which `kept` is the start.
void TakeSource(SourceText& source, std::string kept, const SourceCounter& counter);

// Replaces the text by the first `cap` bytes of `bytes`; the statistics count
// all of `bytes`.
SourceLoadResult LoadSourceBytes(SourceText& source, std::string_view bytes, std::size_t cap = kNoSourceCap);

}  // namespace quibel
