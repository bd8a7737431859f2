#include "engine/output_sink.h"

#include <algorithm>

#include "engine/byte_classes.h"

namespace quibel {
namespace {

// Preview and Clipboard mode: ends `line` as a line of its own.
void EndTextLine(OutputSink& sink, std::string_view line) {
  const std::size_t start = sink.OutputText.size();
  sink.OutputText.append(line);
  sink.PreviewSpans.AddSpan(start, sink.OutputText.size());
  sink.OutputText.append(kCrLf);
}

}  // namespace

std::vector<LineSpans::Span> LineSpans::Split(std::string_view text) const {
  std::vector<Span> lines;
  lines.reserve(count_);
  for (const Span span : spans_) {
    if ((span.start & kOwnLine) || !(span.start & kLineRun)) {
      lines.push_back(span);
      continue;
    }
    for (std::size_t start = span.start & ~kLineRun; start < span.end;) {
      const std::size_t end = std::min(text.find(kCrLf, start), span.end);
      lines.push_back({start, end});
      start = end + kCrLf.size();
    }
  }
  return lines;
}

void EmitChar(OutputSink& sink, std::uint8_t b) {
  if (sink.mode == OutputMode::File) {
    const char c = static_cast<char>(b);
    sink.file->Write(std::string_view(&c, 1));
  } else if (b >= kFirstShownByte) {
    sink.PendingLine.push_back(static_cast<char>(b));
  }
}

void EmitLineBreak(OutputSink& sink) {
  if (sink.mode == OutputMode::File) {
    sink.file->Write(kCrLf);
    return;
  }
  EndTextLine(sink, sink.PendingLine);
  sink.PendingLine.clear();
}

void EmitSignaturePiece(OutputSink& sink, std::string_view piece) {
  const bool has_line_feed = !piece.empty() && piece.back() == static_cast<char>(kLineFeed);
  if (has_line_feed) piece.remove_suffix(1);
  if (sink.mode != OutputMode::File) {
    EndTextLine(sink, piece);
    return;
  }
  sink.file->Write(piece);
  if (has_line_feed) sink.file->Write(kCrLf);
}

void EmitDateLine(OutputSink& sink, std::string_view line) {
  sink.PendingLine.assign(line);
  switch (sink.mode) {
    case OutputMode::File:
      sink.file->Write(sink.PendingLine);
      sink.file->Write(kCrLf);
      break;
    case OutputMode::Preview:
      sink.PreviewSpans.AddOwn(sink.PendingLine);
      break;
    case OutputMode::Clipboard:
      sink.OutputText.append(sink.PendingLine);
      sink.OutputText.append(kCrLf);
      break;
  }
}

OutputBuffer::OutputBuffer(OutputSink& sink) : sink_(sink), file_mode_(sink.mode == OutputMode::File) {
  if (file_mode_) return;
  // A run of lines is split at CR LF when read: a control byte in the
  // line PendingLine opens could be taken for one.
  marks_each_line_ = sink.mode == OutputMode::Preview ||
                     std::any_of(sink.PendingLine.begin(), sink.PendingLine.end(),
                                 [](char c) { return static_cast<std::uint8_t>(c) < kFirstShownByte; });
  run_start_ = sink.OutputText.size();
  // PendingLine opens the current line as it stands, whatever its bytes.
  PutShown(sink.PendingLine.data(), sink.PendingLine.size(), 0);
  sink.PendingLine.clear();
}

// Moves what the buffer holds to one of `capacity` bytes (and a block).
void OutputBuffer::Grow(std::size_t capacity) {
  auto heap = std::make_unique_for_overwrite<char[]>(capacity + kCopyBlock);
  const auto used = static_cast<std::size_t>(next_ - data_);
  std::memcpy(heap.get(), data_, used);
  line_ = heap.get() + (line_ - data_);
  heap_ = std::move(heap);
  data_ = heap_.get();
  end_ = data_ + capacity;
  next_ = data_ + used;
}

// File mode: the chunk goes to `file`. Other modes: the whole lines go to
// OutputText and the unfinished one moves to the front, in a larger buffer
// if it fills this one.
void OutputBuffer::MakeRoom(std::size_t count) {
  if (file_mode_) {
    if (next_ != data_) sink_.file->Write(std::string_view(data_, static_cast<std::size_t>(next_ - data_)));
    next_ = data_;
    return;
  }
  sink_.OutputText.append(data_, line_);
  const auto line = static_cast<std::size_t>(next_ - line_);
  std::memmove(data_, line_, line);
  line_ = data_;
  next_ = data_ + line;
  const auto capacity = static_cast<std::size_t>(end_ - data_);
  if (count > Room()) Grow(std::max(2 * capacity, line + count));
}

void OutputBuffer::PutAfterRoom(const char* bytes, std::size_t count) {
  MakeRoom(count);
  if (count > Room()) {
    sink_.file->Write(std::string_view(bytes, count));
    return;
  }
  std::memcpy(next_, bytes, count);
  next_ += count;
}

void OutputBuffer::Flush() {
  if (file_mode_) return MakeRoom(0);
  sink_.OutputText.append(data_, line_);
  sink_.PreviewSpans.AddLineRun(run_start_, sink_.OutputText.size(), run_lines_);
  run_start_ = sink_.OutputText.size();
  run_lines_ = 0;
  if (next_ != line_) sink_.PendingLine.assign(line_, next_);
  line_ = next_ = data_;
}

// OutputText ends where the buffer begins: the line lies there once moved.
void OutputBuffer::EndTextLine() {
  if (marks_each_line_) {
    const std::size_t base = sink_.OutputText.size();
    sink_.PreviewSpans.AddSpan(base + static_cast<std::size_t>(line_ - data_),
                               base + static_cast<std::size_t>(next_ - data_));
  } else {
    ++run_lines_;
  }
  if (Room() < kCrLf.size()) MakeRoom(kCrLf.size());
  std::memcpy(next_, kCrLf.data(), kCrLf.size());
  next_ += kCrLf.size();
  line_ = next_;
}

void FinishRun(OutputSink& sink) {
  if (sink.mode == OutputMode::Clipboard && sink.SetClipboardText) sink.SetClipboardText(sink.OutputText);
}

}  // namespace quibel
