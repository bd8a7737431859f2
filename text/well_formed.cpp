/*
 * Checks whether bytes hold together in Shift-JIS, EUC-JP, ISO-2022-JP or UTF-8 by structure
 * alone, and turns the first place where they do not into a TextError. Each finder walks the bytes
 * once, skips runs of ASCII eight at a time, and stops at the first bad place with its offset,
 * length and whether the text ended inside a character. JisChecker keeps its mode between calls,
 * so the pieces of one text must go through one instance in order. EncodedChecker picks the finder
 * by encoding and owns that one JisChecker.
 */
#include "text/well_formed.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/byte_scan.h"
#include "text/utf8.h"

namespace quibel {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kSingleShift2 = 0x8E;  // EUC-JP: a half-width katakana follows
constexpr std::uint8_t kSingleShift3 = 0x8F;  // EUC-JP: a JIS X 0212 pair follows

// Reads the byte as unsigned, so comparisons with 0x80 and above hold where char is signed.
std::uint8_t At(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

constexpr bool IsShiftJisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsShiftJisTrail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
constexpr bool IsEucByte(std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; }
constexpr bool IsEucKatakana(std::uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// A double-byte character at `i` whose second byte must pass `trail`.
std::optional<Malformed> PairAt(std::string_view bytes, std::size_t i, bool (*trail)(std::uint8_t)) {
  // No byte follows the lead, so the place is the lone lead, marked as cut.
  if (i + 1 >= bytes.size()) return Malformed{i, 1, true};
  if (!trail(At(bytes, i + 1))) return Malformed{i, 2, false};
  return std::nullopt;
}

}  // namespace

// Each byte becomes "0x" and two upper-case hex digits, separated by single spaces; empty input
// gives an empty string, and eight bytes hold " 0xFF" with its terminator.
std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s0x%02X", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out;
}

TextError MalformedError(std::string_view bytes, const Malformed& bad, Encoding encoding) {
  TextError error;
  error.kind = bad.cut ? TextError::Kind::CutCharacter : TextError::Kind::Undecodable;
  error.encoding = encoding;
  error.offset = bad.offset;
  error.line = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + bad.offset, '\n'));
  // substr stops at the end, so a cut place yields only the bytes that are there.
  error.bytes = bytes.substr(bad.offset, bad.length);
  const std::string name(DisplayName(encoding));
  const std::string article = encoding == Encoding::EucJp ? "an " : "a ";
  error.message = "line " + std::to_string(error.line) + ", byte offset " + std::to_string(bad.offset) + ": " +
                  (bad.cut ? "the text ends inside " + article + name + " character (" + Hex(error.bytes) + ")"
                           : Hex(error.bytes) + " is not " + name);
  return error;
}

// Bytes that are neither ASCII nor a lead pass alone, and a lead with a bad trail reports both
// bytes: "a\x82\n" gives offset 1, length 2, not cut.
std::optional<Malformed> FindMalformedShiftJis(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      i += i + 8 <= n && EightAscii(s + i) ? 8 : 1;
    } else if (!IsShiftJisLead(s[i])) {
      ++i;
    } else if (i + 1 == n) {
      return Malformed{i, 1, true};
    } else if (!IsShiftJisTrail(s[i + 1])) {
      return Malformed{i, 2, false};
    } else {
      i += 2;
    }
  }
  return std::nullopt;
}

std::optional<Malformed> FindMalformedEucJp(std::string_view bytes) {
  const auto is_euc = [](std::uint8_t b) { return IsEucByte(b); };
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      i += i + 8 <= n && EightAscii(s + i) ? 8 : 1;
    } else if (IsEucByte(b) && i + 1 < n && IsEucByte(s[i + 1])) {  // most of a text: JIS X 0208
      i += 2;
    } else if (b == kSingleShift2) {
      if (auto bad = PairAt(bytes, i, [](std::uint8_t t) { return IsEucKatakana(t); })) return bad;
      i += 2;
    } else if (b == kSingleShift3) {
      if (auto bad = PairAt(bytes, i, is_euc)) return bad;
      // The second PairAt checks the third byte relative to the second, so its place is moved back
      // to the SS3: "\x8F\xA1" gives offset 0, length 2, cut.
      if (auto bad = PairAt(bytes, i + 1, is_euc)) return Malformed{i, bad->length + 1, bad->cut};
      i += 3;
    } else if (IsEucByte(b)) {
      // A lead whose partner is missing or out of range: "\xA4\xA2\xA4" gives offset 2, cut, and
      // "\xA4\x0A" gives offset 0, length 2.
      if (auto bad = PairAt(bytes, i, is_euc)) return bad;
      i += 2;
    } else {
      // 0x80-0x8D, 0x90-0xA0 and 0xFF have no place in EUC-JP.
      return Malformed{i, 1, false};
    }
  }
  return std::nullopt;
}

std::optional<Malformed> JisChecker::Check(std::string_view bytes) {
  // The escape sequences after ESC and the mode each leaves.
  struct Designation {
    std::string_view tail;
    Mode mode;
  };
  static constexpr std::array<Designation, 12> kDesignations = {{{"(B", Mode::Single},
                                                                 {"(J", Mode::Single},
                                                                 {"(I", Mode::Katakana},
                                                                 {"$@", Mode::Double},
                                                                 {"$B", Mode::Double},
                                                                 {"$A", Mode::Double},
                                                                 {"$(C", Mode::Double},
                                                                 {"$(D", Mode::Double},
                                                                 {".A", Mode::Single},
                                                                 {".F", Mode::Single},
                                                                 {"N", Mode::Single},
                                                                 {"$(B", Mode::Double}}};
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = At(bytes, i);
    if (b == kEscape) {
      const std::string_view rest = bytes.substr(i + 1);
      const Designation* found = nullptr;
      for (const Designation& d : kDesignations)
        if (rest.starts_with(d.tail)) found = &d;
      // The place is the ESC and up to two bytes after it, and it is cut when fewer than three
      // bytes follow: "abc\x1B$" is cut at 3, while "abc\x1B[1m" is not.
      if (found == nullptr) return Malformed{i, std::min<std::size_t>(bytes.size() - i, 3), rest.size() < 3};
      i += 1 + found->tail.size();
      if (found->tail == "N") {  // single shift 2: one byte of the G2 set, the mode unchanged
        // The offset i - 2 points back at the ESC. A cut place covers only ESC and N.
        if (i >= bytes.size()) return Malformed{i - 2, 2, true};
        if (At(bytes, i) < 0x20 || At(bytes, i) >= 0x80) return Malformed{i - 2, 3, false};
        ++i;
        continue;
      }
      // The mode outlives this call, so the next piece goes on in it.
      mode_ = found->mode;
      continue;
    }
    switch (mode_) {
      case Mode::Single:
        // Every 7-bit byte passes here, control bytes and line feeds included.
        if (b >= 0x80) return Malformed{i, 1, false};
        ++i;
        break;
      case Mode::Katakana:
        if (b < 0x21 || b > 0x5F) return Malformed{i, 1, false};
        ++i;
        break;
      case Mode::Double:
        // The first byte is checked on its own, so a line feed in a double-byte set fails at its
        // own offset: "\x1B$B$\"\n" gives offset 5, length 1.
        if (!IsJisByte(b)) return Malformed{i, 1, false};
        // A pair split across the end of a piece is reported as cut, so a piece must never split a
        // pair.
        if (auto bad = PairAt(bytes, i, [](std::uint8_t t) { return IsJisByte(t); })) return bad;
        i += 2;
        break;
    }
  }
  return std::nullopt;
}

// Shift-JIS and EUC-JP keep no state between pieces, so a character split across two pieces is
// reported as cut. UTF-8 is handled after the switch.
std::optional<Malformed> EncodedChecker::Check(std::string_view piece) {
  switch (encoding_) {
    case Encoding::ShiftJis:
      return FindMalformedShiftJis(piece);
    case Encoding::EucJp:
      return FindMalformedEucJp(piece);
    case Encoding::Iso2022Jp:
      return jis_.Check(piece);
    case Encoding::Utf8:
      break;
  }
  const std::size_t bad = text_detail::FindInvalidUtf8(piece);
  if (bad == std::string_view::npos) return std::nullopt;
  char32_t cp = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(piece.data());
  std::size_t length = 1;
  while (length < 4 && bad + length < piece.size() && (s[bad + length] & 0xC0) == 0x80) ++length;
  // Cut only when those bytes run to the end of the piece behind a real lead: "ok \xE3\x81" gives
  // offset 3, length 2, cut. A stray continuation byte, or a lead of 0xC0 or 0xC1, is never cut.
  const bool cut = bad + length == piece.size() && text_detail::ReadUtf8(s, piece.size(), bad, &cp) == 0 &&
                   s[bad] >= 0xC2 && length < 4;
  return Malformed{bad, length, cut};
}

}  // namespace quibel
