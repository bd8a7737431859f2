// Whether bytes hold together in an encoding, by its structure alone: which
// bytes lead, which follow, which escape sequences switch. Cheap enough to
// run over every piece of a run's result before it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/encoding.h"
#include "text/engine_text.h"

namespace quibel {

// Bytes as messages show them: "0x82 0x0D".
std::string Hex(std::string_view bytes);

// Where bytes stop holding together.
struct Malformed {
  std::size_t offset = 0;  // of the first byte that does not fit
  std::size_t length = 1;  // the bytes that belong to the place (a lead and what follows it)
  bool cut = false;        // the bytes end inside a character
};

// Windows-31j: a lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte
// (0x40-0x7E, 0x80-0xFC); every other byte stands alone (0x80, 0xA0 and
// 0xFD-0xFF too, which windows-31j gives single characters).
std::optional<Malformed> FindMalformedShiftJis(std::string_view bytes);

// EUC-JP: ASCII; 0xA1-0xFE pairs; SS2 0x8E with a half-width katakana byte
// (0xA1-0xDF); SS3 0x8F with a pair of 0xA1-0xFE (JIS X 0212).
std::optional<Malformed> FindMalformedEucJp(std::string_view bytes);

// A byte of a pair in a double-byte set of ISO-2022-JP.
constexpr bool IsJisByte(std::uint8_t b) { return b >= 0x21 && b <= 0x7E; }

// ISO-2022-JP and the wider form that writes what plain ISO-2022-JP cannot:
// 7-bit bytes, the designations (ASCII, JIS X 0201 Roman and katakana, JIS
// X 0208, JIS X 0212, GB 2312, KS C 5601, the 96-character sets of G2),
// pairs of 0x21-0x7E in a double-byte set, single shift 2 with one byte.
// Pieces of one text are checked in turn with one state.
class JisChecker {
 public:
  std::optional<Malformed> Check(std::string_view bytes);

 private:
  enum class Mode { Single, Katakana, Double };
  Mode mode_ = Mode::Single;
};

// The place `bad` in `bytes` (in `encoding`) as a TextError: Undecodable or
// CutCharacter, with its line, offset and bytes, and the message
// "line 2, byte offset 3: 0x82 0x0A is not Shift-JIS" (or "...: the text
// ends inside a Shift-JIS character (0x82)").
TextError MalformedError(std::string_view bytes, const Malformed& bad, Encoding encoding);

// The checks of the result of a run in `encoding`, piece by piece.
class EncodedChecker {
 public:
  explicit EncodedChecker(Encoding encoding) : encoding_(encoding) {}
  std::optional<Malformed> Check(std::string_view piece);

 private:
  Encoding encoding_;
  JisChecker jis_;
};

}  // namespace quibel
