/*
 * Copies the six stored flags and the date position into a FormatOptions and adds the caller's
 * line limit, which StoredSettings does not hold; SignatureSlot and the heading text are not
 * copied.
 */
#include "settings/run_options.h"

namespace quibel {

FormatOptions RunOptions(const StoredSettings& settings, std::int32_t line_limit) {
  FormatOptions options;
  options.AddMarker = settings.AddMarker;
  options.AutoParagraph = settings.AutoParagraph;
  options.IndentOne = settings.IndentOne;
  options.Unwrap = settings.Unwrap;
  options.AddSignature = settings.AddSignature;
  options.AddDate = settings.AddDate;
  options.DatePosition = settings.DatePosition;
  options.LineLimit = line_limit;
  return options;
}

}  // namespace quibel
