// The reflow engine: one run over the loaded source, from the first byte to
// the last, followed by the signature and date trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/headings.h"
#include "engine/output_sink.h"
#include "engine/source_text.h"
#include "engine/trailer.h"

namespace quibel {

// Limits below this keep every source line on an output line of its own.
inline constexpr std::int32_t kMinWrapLimit = 20;

// The option set of one run, filled from the window's controls (or the
// filter's flags) right before it.
struct FormatOptions {
  bool AddMarker = false;         // one more '>' in front of every prefix
  bool AutoParagraph = false;     // two blanks after the prefix of a paragraph
  bool IndentOne = false;         // one blank at the end of every prefix
  bool Unwrap = false;            // undo breaks judged to be a former wrap
  bool AddSignature = false;      // append the signature (trailer)
  bool AddDate = false;           // append the date line (trailer)
  std::int32_t DatePosition = 0;  // 0 under the signature's indent, else right
  std::int32_t LineLimit = 0;     // 20 or more: re-wrap; below: line for line
};

// Everything a run reads but its options; owned by the caller.
struct RunInput {
  const SourceText& source;
  const HeadingPrefixTable& headings;
  const TrailerInput& trailer;
};

// One run over the whole source, then the trailer, all through `sink`. In
// File mode the caller has opened sink.file and closes it afterwards.
void Reformat(const FormatOptions& options, const RunInput& input, OutputSink& sink);

// Everything a run produced when its output is kept in memory: the bytes a
// File-mode run writes, or the preview's lines and OutputText.
struct CapturedRun {
  std::string file;
  std::string OutputText;
  LineSpans PreviewSpans;

  // The preview's lines, valid while the run is.
  TextLines PreviewLines() const { return TextLines(OutputText, PreviewSpans); }
};

// One run into memory, in `mode`; `clipboard` (may be empty) receives
// OutputText at the end of a Clipboard-mode run.
CapturedRun RunToMemory(const FormatOptions& options, const RunInput& input, OutputMode mode,
                        std::function<void(const std::string&)> clipboard = {});

}  // namespace quibel
