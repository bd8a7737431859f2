#include "text/encoding.h"

#include <langinfo.h>
#include <strings.h>
#include <uchardet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "text/converter.h"
#include "text/utf8.h"
#include "text/well_formed.h"

namespace quibel {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool HasHighByte(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool IsValidUtf8(std::string_view bytes) { return text_detail::FindInvalidUtf8(bytes) == std::string_view::npos; }

// ESC followed by one of the designations ISO-2022-JP and its wider forms
// use: JIS X 0208 (1978, 1983), JIS X 0212, JIS X 0213, GB 2312, KS C 5601,
// ASCII, JIS X 0201 Roman and katakana.
bool HasIso2022Escape(std::string_view bytes) {
  static constexpr std::array<std::string_view, 11> kDesignations = {"$@",  "$B",  "$A", "$(C", "$(D", "$(O",
                                                                     "$(P", "$(Q", "(B", "(J",  "(I"};
  for (std::size_t esc = bytes.find('\x1B'); esc != std::string_view::npos; esc = bytes.find('\x1B', esc + 1)) {
    const std::string_view rest = bytes.substr(esc + 1);
    for (std::string_view d : kDesignations)
      if (rest.starts_with(d)) return true;
  }
  return false;
}

// The detector reads about 2 MB a second: it gets the lines of the first
// 8 KiB, plenty to tell a language's statistics by.
constexpr std::size_t kDetectorSample = 8 * 1024;

// The whole lines of `bytes` within about its first `most` bytes (all of it
// when it is no longer; nothing when its first line is longer): no character of
// Shift-JIS or EUC-JP holds a line feed, so none is cut.
std::string_view LinesWithin(std::string_view bytes, std::size_t most) {
  if (bytes.size() <= most) return bytes;
  const std::size_t lf = bytes.rfind('\n', most);
  return lf == std::string_view::npos ? std::string_view() : bytes.substr(0, lf + 1);
}

bool DetectorSaysEucJp(std::string_view bytes) {
  const std::string_view lines = LinesWithin(bytes, kDetectorSample);
  bytes = lines.empty() ? bytes.substr(0, kDetectorSample) : lines;
  std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  if (!detector) return false;
  if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return false;
  uchardet_data_end(detector.get());
  const char* charset = uchardet_get_charset(detector.get());
  return charset != nullptr && strcasecmp(charset, "EUC-JP") == 0;
}

// The conversion of `bytes` as EUC-JP, whole, when it takes all of them.
std::optional<text_detail::ChainOutcome> DecodedAsEucJp(std::string_view bytes) {
  text_detail::ChainOutcome chain = text_detail::ChainToUtf8(bytes, text_detail::ReadNames(Encoding::EucJp));
  if (!chain.converted) return std::nullopt;
  return chain;
}

// Shift-JIS half-width katakana (one byte each, 0xA1-0xDF) are also the
// bytes of EUC-JP pairs. Any other byte 0x80 or above in text that holds
// together as EUC-JP (0xA1-0xFE pairs, SS2 and SS3; no byte 0x81-0x9F of
// its own, where Shift-JIS text has a lead byte at nearly every kana) and
// decodes tells EUC-JP.
bool OnlyKatakanaBytes(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
  });
}

std::string Lowered(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Encoding DetectEncoding(std::string_view bytes, Encoding for_ascii) {
  text_detail::DetectionWork work;
  return text_detail::DetectEncoding(bytes, for_ascii, work);
}

Encoding DetectEncoding(std::string_view bytes, bool locale_is_utf8) {
  return DetectEncoding(bytes, locale_is_utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
}

bool MostlyUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t sequences = 0;
  std::size_t places = 0;
  for (std::size_t i = 0; i < n;) {
    char32_t cp = 0;
    const std::size_t len = text_detail::ReadUtf8(s, n, i, &cp);
    if (len > 1) {
      ++sequences;
      i += len;
    } else if (len == 1) {
      ++i;
    } else {
      // One place: the byte and the continuation bytes after it.
      ++places;
      ++i;
      while (i < n && (s[i] & 0xC0) == 0x80) ++i;
      // Shift-JIS and EUC-JP text: the rest could not make up for it.
      if (places * kMostlyUtf8Ratio > sequences + (n - i) / 2) return false;
    }
  }
  return sequences >= kMostlyUtf8Sequences && places * kMostlyUtf8Ratio <= sequences;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

std::optional<Encoding> EncodingOfCodeset(std::string_view codeset) {
  // Lowered, without '-' and '_': "EUC-JP", "eucJP", "euc_jp" alike.
  std::string key;
  for (char c : Lowered(codeset))
    if (c != '-' && c != '_') key.push_back(c);
  static constexpr std::pair<std::string_view, Encoding> kCodesets[] = {
      {"utf8", Encoding::Utf8},           {"eucjp", Encoding::EucJp},         {"ujis", Encoding::EucJp},
      {"shiftjis", Encoding::ShiftJis},   {"sjis", Encoding::ShiftJis},       {"cp932", Encoding::ShiftJis},
      {"windows31j", Encoding::ShiftJis}, {"iso2022jp", Encoding::Iso2022Jp},
  };
  for (const auto& [name, encoding] : kCodesets)
    if (key == name) return encoding;
  return std::nullopt;
}

Encoding LocaleEncoding() {
  const char* codeset = nl_langinfo(CODESET);
  return EncodingOfCodeset(codeset != nullptr ? codeset : "").value_or(Encoding::ShiftJis);
}

std::optional<EncodingChoice> ParseEncodingChoice(std::string_view name) {
  struct Known {
    std::string_view name;
    EncodingChoice choice;
  };
  static constexpr Known kNames[] = {
      {"auto", {true, Encoding::ShiftJis}},
      {"sjis", {false, Encoding::ShiftJis}},
      {"shift-jis", {false, Encoding::ShiftJis}},
      {"shift_jis", {false, Encoding::ShiftJis}},
      {"cp932", {false, Encoding::ShiftJis}},
      {"windows-31j", {false, Encoding::ShiftJis}},
      {"utf-8", {false, Encoding::Utf8}},
      {"utf8", {false, Encoding::Utf8}},
      {"euc-jp", {false, Encoding::EucJp}},
      {"eucjp", {false, Encoding::EucJp}},
      {"iso-2022-jp", {false, Encoding::Iso2022Jp}},
      {"jis", {false, Encoding::Iso2022Jp}},
  };
  const std::string lowered = Lowered(name);
  for (const Known& known : kNames)
    if (known.name == lowered) return known.choice;
  return std::nullopt;
}

namespace text_detail {

Encoding DetectEncoding(std::string_view bytes, Encoding for_ascii, DetectionWork& work) {
  if (bytes.starts_with(kUtf8Bom)) return Encoding::Utf8;
  if (!HasHighByte(bytes)) {
    if (HasIso2022Escape(bytes)) return Encoding::Iso2022Jp;
    return for_ascii;
  }
  if (IsValidUtf8(bytes)) {
    work.valid_utf8 = true;
    return Encoding::Utf8;
  }
  // JIS text with a stray byte is JIS that does not decode: no Shift-JIS or
  // EUC-JP text holds its escape sequences.
  if (HasIso2022Escape(bytes)) return Encoding::Iso2022Jp;
  // Most Shift-JIS text fails to hold together as EUC-JP within its first
  // lines, before an EUC-JP converter is even opened. Most EUC-JP text then
  // reads character by character at once, which also tells that it holds
  // together; the rest is checked whole first and then converted whole.
  if (const std::string_view first = LinesWithin(bytes, kDetectorSample); first.empty() || !FindMalformedEucJp(first)) {
    std::optional<ChainOutcome> euc = EucJpToUtf8ByCharacter(bytes);
    if (!euc && !FindMalformedEucJp(bytes)) euc = DecodedAsEucJp(bytes);
    if (euc && (!OnlyKatakanaBytes(bytes) || DetectorSaysEucJp(bytes))) {
      work.euc = std::move(euc);
      return Encoding::EucJp;
    }
  }
  if (MostlyUtf8(bytes)) return Encoding::Utf8;
  return Encoding::ShiftJis;
}

}  // namespace text_detail
}  // namespace quibel
