// UTF-8 read and written inline, for the passes that go over every
// character of a reply (libunistring's decoder is a call per character).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/byte_scan.h"

namespace quibel::text_detail {

// Reads the character at s[i] (i < n) into `cp`; its length, or 0 when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates, values
// above U+10FFFF and cut sequences are not).
inline std::size_t ReadUtf8(const std::uint8_t* s, std::size_t n, std::size_t i, char32_t* cp) {
  const std::uint8_t b0 = s[i];
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  auto tail = [&](std::size_t k, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) {
    return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
  };
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) {
    if (!tail(1)) return 0;
    *cp = static_cast<char32_t>((b0 & 0x1F) << 6 | (s[i + 1] & 0x3F));
    return 2;
  }
  if (b0 < 0xF0) {
    const bool second = b0 == 0xE0 ? tail(1, 0xA0) : b0 == 0xED ? tail(1, 0x80, 0x9F) : tail(1);
    if (!second || !tail(2)) return 0;
    *cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
    return 3;
  }
  if (b0 < 0xF5) {
    const bool second = b0 == 0xF0 ? tail(1, 0x90) : b0 == 0xF4 ? tail(1, 0x80, 0x8F) : tail(1);
    if (!second || !tail(2) || !tail(3)) return 0;
    *cp =
        static_cast<char32_t>((b0 & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F));
    return 4;
  }
  return 0;
}

// Writes `cp` (a Unicode scalar value) at `out`; returns the end.
inline char* WriteUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | cp >> 6);
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | cp >> 12);
    *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | cp >> 18);
    *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// True when a three-byte character of the kind most of a Japanese text is
// made of starts at s[i] (n bytes): led by 0xE1-0xEC or 0xEE-0xEF, whose
// second byte has the whole range 0x80-0xBF. ReadUtf8 reads every other.
inline bool CommonThreeBytes(const std::uint8_t* s, std::size_t n, std::size_t i) {
  const std::uint8_t b0 = s[i];
  return b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80;
}

// The code point of a CommonThreeBytes character at s.
inline char32_t ThreeBytes(const std::uint8_t* s) {
  return static_cast<char32_t>((s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F));
}

// Where `text` first is not well-formed UTF-8; npos when it all is.
inline std::size_t FindInvalidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {  // eight ASCII bytes at a time where there are
      i += i + 8 <= n && EightAscii(s + i) ? 8 : 1;
      continue;
    }
    if (CommonThreeBytes(s, n, i)) {
      i += 3;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = ReadUtf8(s, n, i, &cp);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace quibel::text_detail
