// Reading whole files as raw bytes: 0x00 and 0x1A are ordinary bytes and
// line ends stay as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/source_text.h"

namespace quibel {

// Reads a whole file; nothing when it cannot be opened or read to its end,
// with the reason in `error` when one is given.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error = nullptr);

// Loads the file at `path` as the source, keeping up to `cap` bytes, with the
// statistics of the whole file. A file that cannot be opened leaves the
// empty source.
SourceLoadResult LoadSourceFile(SourceText& source, const std::string& path, std::size_t cap = kSourceTextCap);

}  // namespace quibel
