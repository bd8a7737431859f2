// The structure-keeping formatter: a reply re-flowed with its lists, code,
// headers, attributions, tables and signature kept line for line, paragraphs
// joined, and lines broken where the Unicode line-breaking rules and Japanese
// kinsoku allow. Same bytes in and out as the engine (Shift-JIS, widths in
// bytes, a double-byte character counts 2).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/headings.h"
#include "engine/output_sink.h"
#include "engine/source_text.h"

namespace quibel {

struct SmartOptions {
  bool AddMarker = false;         // one more '>' in front of every prefix
  bool AutoParagraph = false;     // two blanks after the prefix of a paragraph's first line
  bool IndentOne = false;         // one blank at the end of every prefix
  bool Unwrap = false;            // join the tails a mailer left when it wrapped a quoted line
  std::int32_t LineLimit = 0;     // 20 or more: re-flow; below: every line kept as it is
};

// The UTF-8 text a code of the user-defined area (lead 0xF0-0xF9) carries,
// or empty when it carries none: lets a bullet or an emoji that reaches the
// engine as a carried code be told apart. Unset, such codes are opaque wide
// characters that a line may break before and after.
using CarriedTextFn = std::function<std::string(std::uint8_t lead, std::uint8_t trail)>;

// The output lines of the whole body, without line ends.
std::vector<std::string> SmartLines(const SmartOptions& options, const SourceText& source,
                                    const HeadingPrefixTable& headings, const CarriedTextFn& carried = {});

// The whole body through `sink`, each line ended by EmitLineBreak (CR LF in
// File mode, a preview line otherwise), so every output mode works as with
// the engine. Signature and date are the caller's (AppendTrailer after it);
// Clipboard mode's FinishRun too.
void SmartReformat(const SmartOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
                   OutputSink& sink, const CarriedTextFn& carried = {});

}  // namespace quibel
