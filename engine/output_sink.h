// The single door through which a run sends its output. Every decision that
// depends on the output mode is made here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_sink.h"

namespace quibel {

enum class OutputMode : std::int32_t { File = 0, Preview = 1, Clipboard = 2 };

// Sink state. In File mode every byte goes to `file` untouched. In Preview
// and Clipboard mode bytes of 0x20 and above gather in PendingLine (lower
// ones are dropped), and each line end moves PendingLine to PreviewLines and,
// followed by CR LF, to OutputText.
struct OutputSink {
  OutputMode mode = OutputMode::File;
  std::string PendingLine;
  std::string OutputText;
  std::vector<std::string> PreviewLines;
  // File mode: where the bytes go. Owned by the caller, which opens it before
  // the run and closes it (and checks its error) after.
  ByteSink* file = nullptr;
  // Clipboard mode: receives OutputText when the run ends.
  std::function<void(const std::string&)> SetClipboardText;

  // Empties what the run commands empty before a Preview or Clipboard run.
  void ClearText() {
    PendingLine.clear();
    OutputText.clear();
  }
};

inline constexpr std::string_view kCrLf = "\r\n";

// Adds one byte to the output.
void EmitChar(OutputSink& sink, std::uint8_t b);

// Ends the current output line: CR LF in File mode.
void EmitLineBreak(OutputSink& sink);

// Passes a source line feed through: the bare 0x0A in File mode (the source's
// own CR went out before it), a line end in the other modes.
void PassLineFeed(OutputSink& sink);

// Ends a heading line that is the last of the text and has no line feed:
// nothing in File mode (the run's final line break follows it directly), a
// line of its own in the other modes.
void EndUnterminatedLine(OutputSink& sink);

// Writes one piece of a signature as read in text mode: in File mode its
// bytes and, where it ends in a line feed, CR LF in place of it; in the other
// modes a line of its own without the line feed. PendingLine is untouched.
void EmitSignaturePiece(OutputSink& sink, std::string_view piece);

// Writes the date line: CR LF after it in File and Clipboard mode, a preview
// line in Preview mode. PendingLine keeps the line afterwards.
void EmitDateLine(OutputSink& sink, std::string_view line);

// Finishes the run's output: in Clipboard mode hands OutputText over.
void FinishRun(OutputSink& sink);

}  // namespace quibel
