#include "engine/output_sink.h"

#include "engine/byte_classes.h"

namespace quibel {
namespace {

// Preview and Clipboard mode: ends `line` as a line of its own.
void EndTextLine(OutputSink& sink, std::string_view line) {
  sink.PreviewLines.emplace_back(line);
  sink.OutputText.append(line);
  sink.OutputText.append(kCrLf);
}

}  // namespace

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

void PassLineFeed(OutputSink& sink) {
  if (sink.mode == OutputMode::File)
    sink.file->Write("\n");
  else
    EmitLineBreak(sink);
}

void EndUnterminatedLine(OutputSink& sink) {
  if (sink.mode != OutputMode::File) EmitLineBreak(sink);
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
      sink.PreviewLines.push_back(sink.PendingLine);
      break;
    case OutputMode::Clipboard:
      sink.OutputText.append(sink.PendingLine);
      sink.OutputText.append(kCrLf);
      break;
  }
}

void FinishRun(OutputSink& sink) {
  if (sink.mode == OutputMode::Clipboard && sink.SetClipboardText) sink.SetClipboardText(sink.OutputText);
}

}  // namespace quibel
