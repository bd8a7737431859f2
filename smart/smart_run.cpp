#include "smart/smart_run.h"

#include <algorithm>

namespace quibel {

void ReformatSmart(const FormatOptions& options, const RunInput& input, OutputSink& sink,
                   const CarriedTextFn& carried) {
  const SmartOptions smart{options.AddMarker, options.AutoParagraph, options.IndentOne, options.Unwrap,
                           options.LineLimit};
  SmartReformat(smart, input.source, input.headings, sink, carried);
  AppendTrailer({options.AddSignature, options.AddDate, options.DatePosition}, input.trailer, sink);
}

std::int32_t SmartPresetLimit(std::int32_t longest_line) { return std::min(longest_line, kSmartLimitCap); }

}  // namespace quibel
