/*
 * Reads and writes the small name=value side file. ParseExtraOptions walks the text line by line,
 * trims each line and then its name and value with Trimmed, and sets only the fields it
 * recognises. SerializeExtraOptions writes those fields back. LoadExtraOptions reads the whole
 * file within kExtraOptionsMax before parsing, and SaveExtraOptions hands the serialized text to
 * an atomic write.
 */
#include "settings/extra_options.h"

#include "fileio/atomic_file.h"
#include "fileio/read_file.h"

namespace quibel {
namespace {

// The file holds a handful of short lines: more than this is no such file.
constexpr std::size_t kExtraOptionsMax = 64 * 1024;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

void ParseExtraOptions(std::string_view text, ExtraOptions& options) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // A last line with no LF is consumed whole, so "smart=on" with no line end still counts.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // When smart appears more than once, the last valid line wins; any other value, such as "yes",
    // leaves the field as it was.
    if (name == "smart" && (value == "on" || value == "off")) options.Smart = value == "on";
  }
}

std::string SerializeExtraOptions(const ExtraOptions& options) {
  return std::string("# Quibel: options beside QUIBEL.CFG\nsmart=") + (options.Smart ? "on" : "off") + "\n";
}

bool LoadExtraOptions(const std::string& path, ExtraOptions& options, std::string* error) {
  const FileRead read = ReadWholeFile(path, kExtraOptionsMax);
  // A missing file returns true with options untouched, so the caller's defaults stand.
  if (read.missing) return true;
  if (!read.bytes) {
    if (error != nullptr) *error = read.error;
    return false;
  }
  ParseExtraOptions(*read.bytes, options);
  return true;
}

std::string SaveExtraOptions(const std::string& path, const ExtraOptions& options) {
  return WriteFileAtomically(path, SerializeExtraOptions(options));
}

}  // namespace quibel
