// A whole run in the structure-keeping mode: the body, then the signature
// and date trailer, as Reformat does it in the engine's own mode.
#pragma once

#include <cstdint>

#include "engine/reformat.h"
#include "smart/smart_reflow.h"
#include "text/engine_text.h"

namespace quibel {

// The body (FormatBodySmart), then AppendTrailer, which finishes the run.
void ReformatSmart(const FormatOptions& options, const RunInput& input, const CarryTable& characters, OutputSink& sink);

// The limit the mode presets: the longest line, as always, but never more
// than a mail line should be.
inline constexpr std::int32_t kSmartLimitCap = 76;
std::int32_t SmartPresetLimit(std::int32_t longest_line);

}  // namespace quibel
