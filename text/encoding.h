// The encodings a reply can come in, telling them apart, and their names.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quibel {

// Shift-JIS means the Windows code page 932 variant ("windows-31j"), the
// engine's own bytes. Iso2022Jp is what mail calls "JIS".
enum class Encoding { ShiftJis, Utf8, EucJp, Iso2022Jp };

// Decides the encoding of `bytes`, in this order:
//  - a UTF-8 byte-order mark, or valid UTF-8 holding a byte 0x80 or above:
//    Utf8;
//  - 7-bit text holding ISO-2022-JP escape sequences: Iso2022Jp;
//  - pure ASCII: `for_ascii` (the locale's encoding);
//  - text that holds together as EUC-JP (FindMalformedEucJp) and decodes
//    without error: EucJp, but where every byte
//    0x80 or above could as well be Shift-JIS half-width katakana (0xA1-0xDF),
//    only when the character-set detector takes it for EUC-JP;
//  - text that is UTF-8 but for a few bytes (MostlyUtf8): Utf8, whose
//    decoding then fails and says where;
//  - anything else: ShiftJis.
// Shift-JIS bytes that happen to form valid UTF-8 (a few half-width katakana
// can) are taken for UTF-8: the caller can force the encoding.
Encoding DetectEncoding(std::string_view bytes, Encoding for_ascii);
// The same with pure ASCII taken for UTF-8 when `locale_is_utf8`, else for
// Shift-JIS.
Encoding DetectEncoding(std::string_view bytes, bool locale_is_utf8);

// True when `bytes` read as UTF-8 but for a few places: at least
// kMostlyUtf8Sequences well-formed sequences of two bytes or more, and at
// most one place that does not decode for every kMostlyUtf8Ratio of them.
// Shift-JIS and EUC-JP text meets a place that is not UTF-8 at nearly every
// kana, so it never comes near.
inline constexpr std::size_t kMostlyUtf8Sequences = 4;
inline constexpr std::size_t kMostlyUtf8Ratio = 4;
bool MostlyUtf8(std::string_view bytes);

// True when the character set of the current locale (after the caller's
// setlocale) is UTF-8.
bool LocaleIsUtf8();

// The encoding a locale's character set names (nl_langinfo(CODESET)):
// UTF-8, EUC-JP, Shift-JIS (also as CP932, SJIS, windows-31j), ISO-2022-JP;
// nothing for any other.
std::optional<Encoding> EncodingOfCodeset(std::string_view codeset);

// The current locale's character set among the encodings above (after the
// caller's setlocale); Shift-JIS for any other.
Encoding LocaleEncoding();

// Every encoding with the name shown to the user and the filter's name.
struct EncodingNames {
  Encoding encoding;
  std::string_view display;  // "Shift-JIS", "UTF-8", "EUC-JP", "JIS"
  std::string_view option;   // "sjis", "utf-8", "euc-jp", "iso-2022-jp"
};
inline constexpr EncodingNames kEncodingNames[] = {{Encoding::ShiftJis, "Shift-JIS", "sjis"},
                                                   {Encoding::Utf8, "UTF-8", "utf-8"},
                                                   {Encoding::EucJp, "EUC-JP", "euc-jp"},
                                                   {Encoding::Iso2022Jp, "JIS", "iso-2022-jp"}};

constexpr const EncodingNames& NamesOf(Encoding encoding) {
  for (const EncodingNames& names : kEncodingNames)
    if (names.encoding == encoding) return names;
  return kEncodingNames[0];
}
constexpr std::string_view DisplayName(Encoding encoding) { return NamesOf(encoding).display; }
constexpr std::string_view OptionName(Encoding encoding) { return NamesOf(encoding).option; }

// What the filter's --encoding asks for: one encoding, or detection.
struct EncodingChoice {
  bool automatic = true;
  Encoding encoding = Encoding::ShiftJis;  // when not automatic
};

// Parses the filter's names ("sjis", "utf-8", "euc-jp", "iso-2022-jp",
// "auto"; letter case and a few common spellings such as "shift_jis",
// "utf8", "eucjp", "jis" are accepted too); nothing for an unknown name.
std::optional<EncodingChoice> ParseEncodingChoice(std::string_view name);

}  // namespace quibel
