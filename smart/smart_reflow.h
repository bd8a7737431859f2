// The structure-keeping formatter: a reply re-flowed with its lists, code,
// headers, attributions, tables and signature kept line for line, paragraphs
// joined, and lines broken where the Unicode line-breaking rules and Japanese
// kinsoku allow. Same bytes in and out as the engine (Shift-JIS, widths in
// bytes, a double-byte character counts 2).
#pragma once

#include <string>
#include <vector>

#include "engine/headings.h"
#include "engine/output_sink.h"
#include "engine/reformat.h"
#include "engine/source_text.h"
#include "text/engine_text.h"

namespace quibel {

// The body only, each line ended through the sink (OutputBuffer::LineBreak:
// CR LF in File mode, a preview line otherwise), so every output mode works
// as with the engine. `characters` is the run's carry table: it tells what
// the engine's bytes are (a bullet or an emoji carried as a code of the
// user-defined area included). The options' trailer fields are not read:
// signature and date are the caller's (AppendTrailer after it), Clipboard
// mode's FinishRun too.
void FormatBodySmart(const FormatOptions& options, const SourceText& source, const HeadingPrefixTable& headings,
                     const CarryTable& characters, OutputSink& sink);

// The output lines of the body, without line ends.
std::vector<std::string> SmartLines(const FormatOptions& options, const SourceText& source,
                                    const HeadingPrefixTable& headings, const CarryTable& characters);

}  // namespace quibel
