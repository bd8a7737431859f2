/*
 * Converts short UTF-8 text to Shift-JIS with a fresh CarryTable, accepting the result only when
 * nothing was carried. On failure it tests each code point alone to name the first one that cannot
 * be held.
 */
#include "text/shift_jis.h"

#include <cstdio>

#include "text/engine_text.h"
#include "text/utf8.h"

namespace quibel {

std::string Unholdable::Describe() const {
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "U+%04X", static_cast<unsigned>(code));
  return "'" + character + "' (" + code_text + ")";
}

std::optional<std::string> ShiftJisOf(std::string_view utf8, Unholdable* bad) {
  CarryTable table;
  std::optional<std::string> bytes = table.ToEngine(utf8);
  // Carried clusters become table-local area codes rather than real Shift-JIS, so any carry means
  // the text cannot be stored.
  if (bytes && table.carried_count() == 0) return bytes;
  if (bad == nullptr) return std::nullopt;
  // Find the first code point that does not go through alone.
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t code = 0;
    const std::size_t length = text_detail::ReadUtf8(s, utf8.size(), i, &code);
    // Bytes that are not UTF-8 (length 0) are named as that one byte, with code U+FFFD.
    const std::string_view character = utf8.substr(i, length == 0 ? 1 : length);
    CarryTable alone;
    if (length == 0 || !alone.ToEngine(character) || alone.carried_count() > 0) {
      *bad = Unholdable{std::string(character), length == 0 ? char32_t{0xFFFD} : code};
      break;
    }
    i += length;
  }
  // When every code point passes alone, as can happen for a cluster that is only carried whole,
  // `bad` is left unchanged.
  return std::nullopt;
}

std::string Utf8OfShiftJis(std::string_view sjis) { return CarryTable().ToUtf8Lossy(sjis); }

}  // namespace quibel
