// The encodings a reply can come in, telling them apart, and their names.
#pragma once

#include <optional>
#include <string_view>

namespace quibel {

// Shift-JIS means the Windows code page 932 variant ("windows-31j"), the
// engine's own bytes. Iso2022Jp is what mail calls "JIS".
enum class Encoding { ShiftJis, Utf8, EucJp, Iso2022Jp };

// Decides the encoding of `bytes`, in this order:
//  - a UTF-8 byte-order mark, or valid UTF-8 holding a byte 0x80 or above:
//    Utf8 (a text cut off inside a character is not valid UTF-8);
//  - 7-bit text holding ISO-2022-JP escape sequences: Iso2022Jp;
//  - text the character-set detector takes for EUC-JP and that decodes as
//    EUC-JP without error: EucJp;
//  - pure ASCII: Utf8 when `locale_is_utf8`, else ShiftJis;
//  - anything else: ShiftJis.
// Shift-JIS bytes that happen to form valid UTF-8 (a few half-width katakana
// can) are taken for UTF-8: the caller can force the encoding.
Encoding DetectEncoding(std::string_view bytes, bool locale_is_utf8);

// True when the character set of the current locale (after the caller's
// setlocale) is UTF-8.
bool LocaleIsUtf8();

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
