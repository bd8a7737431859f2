// The single door through which a run sends its output. Every decision that
// depends on the output mode is made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_classes.h"
#include "engine/byte_sink.h"

namespace quibel {

enum class OutputMode : std::int32_t { File = 0, Preview = 1, Clipboard = 2 };

inline constexpr std::string_view kCrLf = "\r\n";

// Where the preview's lines lie, kept in place of a string per line (a heap
// block each, which cost more than the rest of a preview): each line is a
// stretch of the sink's OutputText, or of the list's own text for a line
// that the preview alone shows (the date line in Preview mode). A stretch of
// OutputText may also hold many lines, each followed by CR LF, found only
// when read: Clipboard mode gathers them so, as its callers read OutputText.
// Read them through TextLines.
class LineSpans {
 public:
  // A line's first byte and the one past its last, in OutputText or, with
  // kOwnLine set in start, in own text. With kLineRun set in start, the
  // lines in [start, end) of OutputText instead.
  struct Span {
    std::size_t start;
    std::size_t end;
  };
  // Marks in Span::start: no text is that long.
  static constexpr std::size_t kOwnLine = ~(~std::size_t{0} >> 1);
  static constexpr std::size_t kLineRun = kOwnLine >> 1;

  // The number of lines.
  std::size_t size() const { return count_; }
  void clear() {
    spans_.clear();
    own_.clear();
    count_ = 0;
    has_runs_ = false;
  }
  // Adds the bytes [start, end) of OutputText as the last line.
  void AddSpan(std::size_t start, std::size_t end) {
    spans_.push_back({start, end});
    ++count_;
  }
  // Adds `line`, which OutputText does not hold, as the last line.
  void AddOwn(std::string_view line) {
    spans_.push_back({own_.size() | kOwnLine, own_.size() + line.size()});
    own_.append(line);
    ++count_;
  }
  // Adds the `count` lines that fill [start, end) of OutputText, each
  // followed by CR LF and none holding a byte below kFirstShownByte.
  void AddLineRun(std::size_t start, std::size_t end, std::size_t count) {
    if (count == 0) return;
    spans_.push_back({start | kLineRun, end});
    count_ += count;
    has_runs_ = true;
  }

  // Whether some lines are still to be found in OutputText.
  bool HasRuns() const { return has_runs_; }
  // Line `i` of a list without runs.
  Span At(std::size_t i) const { return spans_[i]; }
  // One span per line, every run split at its CR LF, when `text` is the
  // OutputText the lines were gathered into.
  std::vector<Span> Split(std::string_view text) const;
  // The bytes of a line's span.
  std::string_view Line(std::string_view text, Span span) const {
    const std::size_t start = span.start & ~kOwnLine;
    const std::string_view from = span.start == start ? text : std::string_view(own_);
    return from.substr(start, span.end - start);
  }

 private:
  std::vector<Span> spans_;
  std::string own_;
  std::size_t count_ = 0;
  bool has_runs_ = false;
};

// The preview's lines as read: a view over OutputText and the LineSpans
// gathered with it, valid while both stay as they are. A list with runs of
// lines is split once, when the view is made.
class TextLines {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const TextLines* lines, std::size_t index) : lines_(lines), index_(index) {}
    std::string_view operator*() const { return (*lines_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    const TextLines* lines_ = nullptr;
    std::size_t index_ = 0;
  };

  TextLines(std::string_view text, const LineSpans& spans) : text_(text), spans_(&spans) {
    if (spans.HasRuns()) split_ = spans.Split(text);
  }
  std::size_t size() const { return spans_->size(); }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const {
    return spans_->Line(text_, split_.empty() ? spans_->At(i) : split_[i]);
  }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  // Valid while this view is.
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  std::string_view text_;
  const LineSpans* spans_;
  std::vector<LineSpans::Span> split_;
};

// Sink state. In File mode every byte goes to `file` untouched. In Preview
// and Clipboard mode bytes of 0x20 and above gather in PendingLine (lower
// ones are dropped), and each line end moves PendingLine, followed by CR LF,
// to OutputText and marks it there as the last of the preview's lines.
struct OutputSink {
  OutputMode mode = OutputMode::File;
  std::string PendingLine;
  std::string OutputText;
  // Where the preview's lines lie in OutputText; read them as PreviewLines().
  LineSpans PreviewSpans;
  // File mode: where the bytes go. Owned by the caller, which opens it before
  // the run and closes it (and checks its error) after.
  ByteSink* file = nullptr;
  // Clipboard mode: receives OutputText when the run ends.
  std::function<void(const std::string&)> SetClipboardText;

  // The preview's lines, valid until the sink changes.
  TextLines PreviewLines() const { return TextLines(OutputText, PreviewSpans); }

  // Empties what the run commands empty before a Preview or Clipboard run,
  // and the preview's lines with OutputText, where they lie.
  void ClearText() {
    PendingLine.clear();
    OutputText.clear();
    PreviewSpans.clear();
  }
};

// Adds one byte to the output.
void EmitChar(OutputSink& sink, std::uint8_t b);

// Ends the current output line: CR LF in File mode.
void EmitLineBreak(OutputSink& sink);

// Writes one piece of a signature as read in text mode: in File mode its
// bytes and, where it ends in a line feed, CR LF in place of it; in the other
// modes a line of its own without the line feed. PendingLine is untouched.
void EmitSignaturePiece(OutputSink& sink, std::string_view piece);

// Writes the date line: CR LF after it in File and Clipboard mode, a preview
// line in Preview mode. PendingLine keeps the line afterwards.
void EmitDateLine(OutputSink& sink, std::string_view line);

// Finishes the run's output: in Clipboard mode hands OutputText over.
void FinishRun(OutputSink& sink);

// A run gathers its output in a buffer of this size, which File mode hands
// to `file` whole: large enough that one virtual write per chunk costs
// nothing next to its bytes, small enough to stay in the second-level cache.
inline constexpr std::size_t kOutputChunk = 64 * 1024;

// Runs of up to kShortRun bytes are copied in whole blocks of kCopyBlock,
// reading and writing up to one block past their end: fixed-size copies
// cost a few instructions where a call to memcpy costs dozens, and most runs
// (a prefix, a line's body) are a few dozen bytes.
inline constexpr std::size_t kCopyBlock = 16;
inline constexpr std::size_t kShortRun = 4 * kCopyBlock;

// The door of a run's body, with the same meaning as the functions above
// but made for runs of bytes: the mode is looked at once per call, never per
// byte. Bytes gather in a buffer of kOutputChunk. File mode hands it to `file`
// when full and at Flush(). The other modes mark the lines in PreviewSpans
// (see marks_each_line_) and move whole lines to OutputText when the buffer
// is full and at Flush(); the current line (opened by PendingLine's content)
// always stays whole in the buffer, which grows for a line longer than
// itself.
// Everything is in the sink once Flush() has run; nothing may be written
// through the buffer after that.
class OutputBuffer {
 public:
  explicit OutputBuffer(OutputSink& sink);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Bytes of kFirstShownByte and above, which every mode keeps. `readable`
  // (at least `count`) is how many bytes from `bytes` on may be read.
  void PutShown(const char* bytes, std::size_t count, std::size_t readable) {
    if (count > Room()) return PutAfterRoom(bytes, count);
    Copy(next_, bytes, count, readable);
    next_ += count;
  }

  // One byte of any value: as EmitChar, dropped outside File mode when it
  // is below kFirstShownByte.
  void PutByte(std::uint8_t b) {
    if (!file_mode_ && b < kFirstShownByte) return;
    if (Room() < 1) MakeRoom(1);
    *next_++ = static_cast<char>(b);
  }

  // As EmitLineBreak.
  void LineBreak() {
    if (!file_mode_) return EndTextLine();
    if (Room() < kCrLf.size()) MakeRoom(kCrLf.size());
    std::memcpy(next_, kCrLf.data(), kCrLf.size());
    next_ += kCrLf.size();
  }

  // Passes a source line feed through: the bare 0x0A in File mode (the
  // source's own CR went out before it), a line end in the other modes.
  void PassLineFeed() {
    if (!file_mode_) return EndTextLine();
    PutByte(kLineFeed);
  }

  // Ends a heading line that is the last of the text and has no line feed:
  // nothing in File mode (the run's final line break follows it directly), a
  // line of its own in the other modes.
  void EndUnterminatedLine() {
    if (!file_mode_) EndTextLine();
  }

  // File mode: writes the gathered bytes to `file`. Other modes: OutputText
  // ends after the last whole line, an unfinished one goes to PendingLine.
  void Flush();

 private:
  std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }
  static void Copy(char* to, const void* from, std::size_t count, std::size_t readable) {
    if (count <= kShortRun && readable >= count + kCopyBlock) {
      for (std::size_t i = 0; i < count; i += kCopyBlock)
        std::memcpy(to + i, static_cast<const char*>(from) + i, kCopyBlock);
    } else {
      std::memcpy(to, from, count);
    }
  }
  // Makes Room() at least `count` (at most kOutputChunk in File mode).
  void MakeRoom(std::size_t count);
  void Grow(std::size_t capacity);
  // PutShown() where the buffer is full: makes room, or in File mode hands
  // a run longer than a chunk to `file` directly.
  void PutAfterRoom(const char* bytes, std::size_t count);
  void EndTextLine();

  OutputSink& sink_;
  const bool file_mode_;
  // Preview mode, whose lines are all read, marks each line where it ends.
  // Clipboard mode counts them and marks the whole run at Flush(), unless
  // PendingLine opened it with a byte that could be taken for a line end.
  bool marks_each_line_ = false;
  std::size_t run_start_ = 0;
  std::size_t run_lines_ = 0;
  // The buffer: [data_, end_) and a block past it, first the local chunk,
  // then (a line longer than it) a larger one on the heap. The local chunk
  // keeps runs clear of large allocations, which cost far more than the
  // chunk's bytes once many small blocks have just been freed (a cleared
  // preview). Bytes before next_ are output; in the modes other than File,
  // those from line_ on are the current line.
  char local_[kOutputChunk + kCopyBlock];
  std::unique_ptr<char[]> heap_;
  char* data_ = local_;
  char* end_ = local_ + kOutputChunk;
  char* next_ = local_;
  char* line_ = local_;
};

}  // namespace quibel
