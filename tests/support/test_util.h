// Helpers shared by the tests: sample texts in the engine's bytes and runs of
// the engine captured whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_classes.h"
#include "engine/reformat.h"
#include "test_files.h"
#include "text/shift_jis.h"

namespace quibel::test {

// Shift-JIS bytes of a UTF-8 literal.
inline std::string Sj(std::string_view utf8) { return ShiftJisOf(utf8).value(); }

// The lines, each followed by CR LF, converted to Shift-JIS.
inline std::string CrLf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (auto line : lines) text += Sj(line) + "\r\n";
  return text;
}

// Little-endian 32-bit integers, as the settings file stores them.
inline std::string Ints(std::initializer_list<std::int32_t> values) {
  std::string out;
  for (std::int32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  return out;
}

// Shift-JIS bytes rendered readably: text back in UTF-8, CR as "\r", LF as
// "\n", other control bytes as "<xx>", bytes that do not decode as "?".
inline std::string Show(std::string_view sjis) {
  std::string out;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(sjis[i]);
    if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", b);
      out += hex;
    } else if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // A character of the engine's: its two bytes where a trail byte follows
      // (never a control byte), else the byte alone.
      const bool pair = IsLeadByte(b) && i + 1 < sjis.size() && static_cast<std::uint8_t>(sjis[i + 1]) >= 0x40;
      const std::string shown = Utf8OfShiftJis(sjis.substr(i, pair ? 2 : 1));
      out += shown == "\uFFFD" ? std::string("?") : shown;
      if (pair) ++i;
    }
  }
  return out;
}

// The preview's lines as strings of their own, to keep or compare.
inline std::vector<std::string> Lines(const TextLines& lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

// Everything one run produced, rendered as one string so that one
// comparison checks the whole run: the file bytes in File mode; in the other
// modes the preview's lines as [..] followed by OutputText.
struct RunRecord {
  std::string file;
  std::vector<std::string> lines;
  std::string text;
  std::string clipboard;
  bool clipboard_set = false;

  std::string Rendered(OutputMode mode) const {
    if (mode == OutputMode::File) return Show(file);
    std::string out;
    for (const auto& line : lines) out += "[" + Show(line) + "]";
    return out + " " + Show(text);
  }
};

inline RunRecord RunEngine(std::string_view source_bytes, const FormatOptions& options, OutputMode mode,
                           std::string_view heading_text = {}, const TrailerInput& trailer = {}) {
  SourceText source;
  LoadSourceBytes(source, source_bytes);
  HeadingPrefixTable headings;
  ParseHeadingPrefixes(headings, heading_text);
  RunRecord record;
  CapturedRun run = RunToMemory(options, RunInput{source, headings, trailer}, mode, [&record](const std::string& text) {
    record.clipboard = text;
    record.clipboard_set = true;
  });
  record.file = std::move(run.file);
  record.lines = Lines(run.PreviewLines());
  record.text = std::move(run.OutputText);
  return record;
}

}  // namespace quibel::test
