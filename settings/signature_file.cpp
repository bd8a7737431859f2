/*
 * Converts signature text between the editor's LF-separated UTF-8 and the CR LF file format, and
 * reads a signature file back in whichever encoding its bytes carry. SignatureFileText normalises
 * the line ends. SignatureFileBytes then chooses Shift-JIS, BOM-prefixed UTF-8 or plain UTF-8 for
 * those lines, and ReadSignatureFile undoes that choice by detection before decoding.
 */
#include "settings/signature_file.h"

#include "engine/byte_classes.h"
#include "engine/output_sink.h"
#include "fileio/read_file.h"
#include "text/encoding.h"
#include "text/shift_jis.h"

namespace quibel {

std::vector<std::string> SplitSignatureLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no break has ended yet
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b == kCarriageReturn || b == kLineFeed) {
      // Skipping the LF after a CR makes CR LF one break rather than two, so "a\r\nb" gives two
      // lines, not three.
      if (b == kCarriageReturn && i + 1 < text.size() && text[i + 1] == static_cast<char>(kLineFeed)) ++i;
      lines.push_back(std::move(line));
      line.clear();
      open = false;
    } else {
      line.push_back(text[i]);
      open = true;
    }
  }
  // Trailing text with no break still forms a line, while a final break opens none: "a\n\n" gives
  // "a" and "".
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::string SignatureFileText(std::string_view editor_text) {
  if (editor_text.empty()) return {};
  // Dropping one trailing LF makes "a\n" and "a" both write "a\r\n", while "\n" still writes one
  // empty line.
  if (editor_text.back() == static_cast<char>(kLineFeed)) editor_text.remove_suffix(1);
  std::string text;
  text.reserve(editor_text.size() + editor_text.size() / 16);
  for (char c : editor_text) {
    if (c == static_cast<char>(kLineFeed))
      text.append(kCrLf);
    else
      text.push_back(c);
  }
  text.append(kCrLf);
  return text;
}

std::string SignatureFileBytes(std::string_view editor_text) {
  static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  std::string utf8 = SignatureFileText(editor_text);
  std::optional<std::string> sjis = ShiftJisOf(utf8);
  if (!sjis) return utf8;  // valid UTF-8 beyond ASCII: read back as UTF-8 whatever comes first
  // Shift-JIS is kept only when detection, hinted with Shift-JIS, reports Shift-JIS; otherwise the
  // byte-order mark marks the text as UTF-8.
  if (DetectEncoding(*sjis, Encoding::ShiftJis) == Encoding::ShiftJis) return std::move(*sjis);
  return std::string(kUtf8Bom) + utf8;
}

SignatureRead ReadSignatureFile(const std::string& path) {
  SignatureRead result;
  const FileRead read = ReadWholeFile(path, kSignatureFileMax);
  result.missing = read.missing;
  if (!read.bytes) {
    result.error = read.error;
    return result;
  }
  TextError why;
  // Shift-JIS is taken as it comes, as runs always took signature files.
  const Encoding locale = LocaleEncoding();
  const bool sjis = DetectEncoding(*read.bytes, locale) == Encoding::ShiftJis;
  result.text = DecodeText(*read.bytes, sjis ? std::optional(Encoding::ShiftJis) : std::nullopt, locale, &why);
  if (!result.text) result.error = why.message;
  return result;
}

}  // namespace quibel
