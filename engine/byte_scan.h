// Searches over runs of bytes: the run copies whole stretches of body text
// and needs only the next byte of a class.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quibel {

namespace scan_detail {

using Word = std::uint64_t;
inline constexpr Word kEveryByte = 0x0101010101010101;  // a byte value times this fills a word with it
inline constexpr Word kLowSeven = 0x7F7F7F7F7F7F7F7F;

// The top bit set in exactly the bytes of `x` that are zero (no carry runs
// from one byte into the next, so no byte is ever marked wrongly).
constexpr Word ZeroBytes(Word x) { return ~(((x & kLowSeven) + kLowSeven) | x | kLowSeven); }

// Offset of the first marked byte of a non-zero ZeroBytes() result, in the
// order the bytes lie in memory.
inline std::size_t FirstMarked(Word marks) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
}

inline Word Load(const std::uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace scan_detail

// True when the eight bytes at `p` are all ASCII.
inline bool EightAscii(const std::uint8_t* p) {
  using namespace scan_detail;
  return (Load(p) & (kEveryByte * 0x80)) == 0;
}

// True when the eight bytes at `p` are all ASCII and none is `b`.
inline bool EightAsciiWithout(const std::uint8_t* p, std::uint8_t b) {
  using namespace scan_detail;
  const Word w = Load(p);
  return (w & (kEveryByte * 0x80)) == 0 && ZeroBytes(w ^ (kEveryByte * b)) == 0;
}

// First byte below kFirstShownByte in [p, end), or `end`; eight bytes at a
// time. Those bytes are exactly the ones whose top three bits are clear.
inline const std::uint8_t* FindUnshownByteInWords(const std::uint8_t* p, const std::uint8_t* end) {
  using namespace scan_detail;
  static_assert(kFirstShownByte == 0x20, "the mask below keeps the bits of 0x20 and above");
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) {
    const Word marks = ZeroBytes(Load(p) & (kEveryByte * 0xE0));
    if (marks != 0) return p + FirstMarked(marks);
  }
  while (p < end && *p >= kFirstShownByte) ++p;
  return p;
}

// The same search, sixteen bytes at a time where the processor has SSE2
// (every x86-64 does); the rest of the range goes to the word version.
inline const std::uint8_t* FindUnshownByte(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i top_bits = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int marks = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top_bits), zero));
    if (marks != 0) return p + std::countr_zero(static_cast<unsigned>(marks));
  }
#endif
  return FindUnshownByteInWords(p, end);
}

}  // namespace quibel
