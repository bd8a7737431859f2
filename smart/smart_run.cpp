/*
 * Writes a smart-mode run by sending FormatBodySmart's body and then AppendTrailer's signature and
 * date into one sink. The preset limit is the longest line capped at kSmartLimitCap, so 90 gives
 * 76.
 */
#include "smart/smart_run.h"

#include <algorithm>

namespace quibel {

void ReformatSmart(const FormatOptions& options, const RunInput& input, const CarryTable& characters,
                   OutputSink& sink) {
  FormatBodySmart(options, input.source, input.headings, characters, sink);
  AppendTrailer({options.AddSignature, options.AddDate, options.DatePosition}, input.trailer, sink);
}

std::int32_t SmartPresetLimit(std::int32_t longest_line) { return std::min(longest_line, kSmartLimitCap); }

}  // namespace quibel
