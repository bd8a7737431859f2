// Fixtures for the structure-keeping formatter: texts written in UTF-8,
// converted to and from the engine's Shift-JIS with glibc's iconv directly
// (the tests' shared helper).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/headings.h"
#include "engine/reformat.h"
#include "engine/source_text.h"
#include "iconv_helper.h"
#include "smart/smart_reflow.h"
#include "text/engine_text.h"

namespace quibel::test {

inline std::string Sj(std::string_view utf8) { return In("CP932", utf8); }
inline std::string Utf8(std::string_view sj) { return Iconv("UTF-8", "CP932", sj).value(); }
// The lines, each ended by CR LF.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

inline HeadingPrefixTable Headings(std::string_view sjis = kDefaultHeadingText) {
  HeadingPrefixTable table;
  ParseHeadingPrefixes(table, sjis);
  return table;
}

// A run's carry table that carries nothing: every code is what Shift-JIS says.
inline const CarryTable& NoCarried() {
  static const CarryTable table;
  return table;
}

// The output lines, in UTF-8, of formatting `source` (Shift-JIS).
inline std::vector<std::string> FormatSj(const std::string& source, const FormatOptions& options,
                                         const HeadingPrefixTable& headings = Headings()) {
  SourceText text;
  LoadSourceBytes(text, source);
  std::vector<std::string> out;
  for (const auto& line : SmartLines(options, text, headings, NoCarried())) out.push_back(Utf8(line));
  return out;
}

// The output lines of the UTF-8 `lines`, each ended by CR LF.
inline std::vector<std::string> Format(const std::vector<std::string>& lines, const FormatOptions& options,
                                       const HeadingPrefixTable& headings = Headings()) {
  return FormatSj(Sj(Joined(lines)), options, headings);
}

using Lines = std::vector<std::string>;

// One row of a table test: UTF-8 lines in, each ended by CR LF before the
// run, and the UTF-8 output lines.
struct Case {
  int line;
  Lines source;
  FormatOptions options;
  Lines expected;
};

inline void Check(const Case& c) {
  SCOPED_TRACE(c.line);
  EXPECT_EQ(Format(c.source, c.options), c.expected);
}

}  // namespace quibel::test
