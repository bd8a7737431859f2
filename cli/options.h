// The filter's command line: what it says, checked, before anything is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/output_sink.h"
#include "text/date_text.h"
#include "text/encoding.h"

namespace quibel {

// Everything the command line says; an option not given stays empty and is
// resolved later from the saved settings or the source.
struct Request {
  std::optional<bool> marker, paragraph, indent, unwrap, date, smart;
  std::optional<std::int32_t> date_position;
  std::optional<std::int32_t> limit;
  std::optional<std::string> headings;   // as typed, in the locale's encoding
  std::optional<std::string> signature;  // the signature file
  // --settings: the window's settings file (empty: the user's own).
  std::optional<std::string> settings;
  std::optional<CalendarDay> today;
  OutputMode mode = OutputMode::File;
  std::optional<Encoding> encoding;  // empty: told from the bytes
  bool stats = false;
  std::string input = "-";  // "-": standard input
  std::optional<std::string> output;
};

// What parsing ends in when it does not end in a request: help or version
// printed (exit 0), or bad usage (exit 2) with a one-line message.
struct ParseStop {
  int exit_code = 0;
  std::string message;  // for standard error; empty after help or version
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // unreadable input, unwritable output, encoding
inline constexpr int kExitUsage = 2;

// Reads argv into `request`; prints --help and --version itself.
std::optional<ParseStop> ParseCommandLine(int argc, char** argv, Request& request);

}  // namespace quibel
