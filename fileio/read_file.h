// Reading whole files as raw bytes: 0x00 and 0x1A are ordinary bytes and
// line ends stay as they are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace quibel {

// No limit on what ReadWholeFile takes.
inline constexpr std::size_t kNoReadLimit = static_cast<std::size_t>(-1);

// What reading a whole file gave.
struct FileRead {
  std::optional<std::string> bytes;  // the whole file; nothing on any failure
  bool opened = false;               // the file could be opened
  bool missing = false;              // nothing at all is at the path
  std::string error;                 // why there are no bytes, else empty
  std::string partial;               // after a read error: what came before it
  bool too_long = false;             // more than the limit: read no further
};

// Reads an open stream to its end, at most `limit` bytes (a longer stream is
// found out while reading and stops there: an endless device too).
FileRead ReadStream(std::FILE* stream, std::size_t limit = kNoReadLimit);

// Reads a whole file of at most `limit` bytes. A file that cannot be opened
// or read to its end, a folder, or one longer than `limit` (found out while
// reading, so an endless device stops there) gives no bytes and the reason.
FileRead ReadWholeFile(const std::string& path, std::size_t limit = kNoReadLimit);

// Reads at most the first `max_bytes` of a file: as much as a format can
// hold, whatever the file's length. No bytes when it cannot be opened or read.
FileRead ReadFileStart(const std::string& path, std::size_t max_bytes);

}  // namespace quibel
