// The options the settings file has no field for, kept in a side file of
// their own beside it, so that the settings file stays byte for byte what
// other installations read and write.
//
// Format: plain text, one "name=value" a line; "#" starts a comment line;
// names and values are ASCII; unknown names are kept out of the way (ignored
// on reading, dropped on writing). Today one name: smart=on|off.
#pragma once

#include <string>
#include <string_view>

namespace quibel {

struct ExtraOptions {
  bool Smart = false;  // keep the structure, break lines by kinsoku

  bool operator==(const ExtraOptions&) const = default;
};

// Reads `text` into `options`; lines it does not know change nothing.
void ParseExtraOptions(std::string_view text, ExtraOptions& options);

// The file's text for `options`.
std::string SerializeExtraOptions(const ExtraOptions& options);

// Reads the file at `path` into `options`; false, with the reason in
// `error`, when it exists but cannot be read. A missing file is no error.
bool LoadExtraOptions(const std::string& path, ExtraOptions& options, std::string* error = nullptr);

// Writes `options` to `path`, replacing the old file only once the new one is
// complete; empty on success, else the reason.
std::string SaveExtraOptions(const std::string& path, const ExtraOptions& options);

}  // namespace quibel
