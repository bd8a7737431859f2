// An upper bound on the bytes one run can produce, known before the run.
#pragma once

#include <cstdint>

#include "engine/reformat.h"

namespace quibel {

// Output gathered in memory (the window's runs, the filter's Preview and
// Clipboard modes) is refused beyond this: some hundred times a real reply at
// the window's source cap, far below what would exhaust memory (a text quoted
// a million levels deep would otherwise make every prefix a megabyte wide).
inline constexpr std::uint64_t kMaxGatheredOutputBytes = std::uint64_t{64} << 20;

// No run produces more than this many bytes (File mode; the other modes
// produce no more). Every output line carries at most one prefix, two
// paragraph blanks and a CR LF. A line ends at a wrap (at most one per body
// byte, when the prefix alone reaches the limit) or at a CR of a line without
// body -- together at most one per source byte -- and at most twice per line
// feed (the line feed itself, a new paragraph after it), plus the end of the
// body and of a heading without line feed. Signature lines gain at most a CR
// each, and the date line's blanks are no more than the signature's bytes.
inline std::uint64_t MaxOutputBytes(const SourceText& source, const FormatOptions& options,
                                    const TrailerInput& trailer) {
  const std::uint64_t prefix = (options.AddMarker ? 1u : 0u) + static_cast<std::uint64_t>(source.MaxQuoteDepth) +
                               (options.IndentOne ? 1u : 0u) + 2u;
  const auto text = static_cast<std::uint64_t>(source.SourceLength);
  const std::uint64_t lines = text + 2u * static_cast<std::uint64_t>(source.LineCount) + 2u;
  const std::uint64_t signature = trailer.SignatureFile ? 2u * trailer.SignatureFile->size() : 0u;
  const std::uint64_t date = trailer.DateText.size() + signature + 2u;
  return text + lines * (prefix + 2u) + signature + date;
}

}  // namespace quibel
