// The byte classes of the engine's text: Shift-JIS bytes, never decoded.
// Every width is a count of these bytes; a double-byte character counts 2.
#pragma once

#include <cstdint>

namespace quibel {

inline constexpr std::uint8_t kLineFeed = 0x0A;        // ends a source line
inline constexpr std::uint8_t kCarriageReturn = 0x0D;  // expected before each LF
inline constexpr std::uint8_t kEndOfText = 0x1A;       // ends a file read as text
inline constexpr std::uint8_t kBlank = 0x20;           // dropped before a body
inline constexpr std::uint8_t kQuoteMark = 0x3E;       // '>': counted before a body
inline constexpr std::uint8_t kWideSpaceLead = 0x81;   // 0x81 0x40: full-width space
inline constexpr std::uint8_t kWideSpaceTrail = 0x40;

// Preview and Clipboard text holds no control bytes below this.
inline constexpr std::uint8_t kFirstShownByte = 0x20;

// True for the first byte of a double-byte character, as the engine tells
// them: 0x81-0x84, 0x87-0x9F, 0xE0-0xFF (0x85 and 0x86 stand alone).
constexpr bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x84) || (b >= 0x87 && b <= 0x9F) || b >= 0xE0; }

// True when `first` and `second` form a full-width space.
constexpr bool IsWideSpace(std::uint8_t first, std::uint8_t second) {
  return first == kWideSpaceLead && second == kWideSpaceTrail;
}

}  // namespace quibel
