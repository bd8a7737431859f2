/*
 * Turns heading text into a table of byte pairs and tests a source position against them; a table
 * must be parsed before matching, since matching reads only its first HeadingPrefixCount entries.
 */
#include "engine/headings.h"

namespace quibel {

void ParseHeadingPrefixes(HeadingPrefixTable& table, std::string_view text) {
  table.HeadingPrefixCount = 0;
  text = text.substr(0, text.find('\0'));  // the edit box's text is a C string
  // Stepping by two while i + 1 is inside drops a lone last byte: five bytes give two pairs.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    if (table.HeadingPrefixCount == kMaxHeadingPrefixes) break;
    auto& entry = table.entries[static_cast<std::size_t>(table.HeadingPrefixCount++)];
    entry.first = static_cast<std::uint8_t>(text[i]);
    entry.second = static_cast<std::uint8_t>(text[i + 1]);
  }
}

bool MatchHeadingPrefix(const HeadingPrefixTable& table, const SourceText& source, std::int32_t pos) {
  const std::uint8_t first = source.At(pos);
  // Widening before adding keeps pos + 1 from overflowing at the top of the 32-bit range.
  const std::uint8_t second = source.At(static_cast<std::int64_t>(pos) + 1);
  for (std::int32_t i = 0; i < table.HeadingPrefixCount; ++i) {
    const auto& entry = table.entries[static_cast<std::size_t>(i)];
    if (entry.first == first && entry.second == second) return true;
  }
  return false;
}

}  // namespace quibel
