// Fixtures for the structure-keeping formatter: texts written in UTF-8,
// converted to and from the engine's Shift-JIS with glibc's iconv directly.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/headings.h"
#include "engine/source_text.h"
#include "smart/smart_reflow.h"

namespace quibel::test {

inline std::string Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) throw std::runtime_error("iconv: " + std::string(in));
  out.resize(static_cast<std::size_t>(out_ptr - out.data()));
  return out;
}

inline std::string Sj(std::string_view utf8) { return Iconv("CP932", "UTF-8", utf8); }
inline std::string Utf8(std::string_view sj) { return Iconv("UTF-8", "CP932", sj); }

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

// The output lines, in UTF-8, of formatting `source` (Shift-JIS).
inline std::vector<std::string> FormatSj(const std::string& source, const SmartOptions& options,
                                         const HeadingPrefixTable& headings = Headings()) {
  SourceText text;
  LoadSourceBytes(text, source);
  std::vector<std::string> out;
  for (const auto& line : SmartLines(options, text, headings)) out.push_back(Utf8(line));
  return out;
}

// The output lines of the UTF-8 `lines`, each ended by CR LF.
inline std::vector<std::string> Format(const std::vector<std::string>& lines, const SmartOptions& options,
                                       const HeadingPrefixTable& headings = Headings()) {
  return FormatSj(Sj(Joined(lines)), options, headings);
}

}  // namespace quibel::test
