// Plain conversions between UTF-8 and Shift-JIS for short texts the user
// types where only Shift-JIS may be stored (the heading text of the settings
// file), and for showing Shift-JIS bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quibel {

// The first character of a text that Shift-JIS cannot hold.
struct Unholdable {
  std::string character;  // UTF-8, one code point
  char32_t code = 0;
  std::string Describe() const;  // e.g. "'😀' (U+1F600)"
};

// The Shift-JIS bytes of a UTF-8 text; nothing when Shift-JIS cannot hold
// some character of it exactly, which `bad` then names. Invalid UTF-8 is
// never held.
std::optional<std::string> ShiftJisOf(std::string_view utf8, Unholdable* bad = nullptr);

// Shift-JIS bytes as UTF-8; what does not decode becomes U+FFFD.
std::string Utf8OfShiftJis(std::string_view sjis);

}  // namespace quibel
