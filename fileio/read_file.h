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

// How the bytes of a read count against its limit.
enum class ReadCount {
  Bytes,  // as they are
  // With the line ends the text's CR LF twin adds (text/line_ends.h): a CR
  // per LF while no CR has come, an LF per CR while no LF has come. A reply
  // the engine takes as its twin is then refused by its read, at once,
  // never read whole and refused after.
  CrLfTwin,
};

// Why a read was refused at `limit`: the same words whether a file's size
// told it before reading or the bytes as they came.
std::string TooLongReason(std::size_t limit, ReadCount count = ReadCount::Bytes);

// What reading a whole file gave.
struct FileRead {
  std::optional<std::string> bytes;  // the whole file; nothing on any failure
  bool opened = false;               // the file could be opened
  bool missing = false;              // nothing at all is at the path
  std::string error;                 // why there are no bytes, else empty
  std::string partial;               // after a read error: what came before it
  bool too_long = false;             // more than the limit: read no further
};

// Reads an open stream to its end, at most `limit` bytes counted as `count`
// says. A regular file whose size is over the limit is refused before any
// byte is read; any other stream (standard input, a pipe, a device) is
// counted as it comes and stops at the limit, never holding more than the
// limit and one read.
FileRead ReadStream(std::FILE* stream, std::size_t limit = kNoReadLimit, ReadCount count = ReadCount::Bytes);

// Reads a whole file of at most `limit` bytes, as ReadStream does. A file
// that cannot be opened or read to its end, a folder, or one over the limit
// gives no bytes and the reason.
FileRead ReadWholeFile(const std::string& path, std::size_t limit = kNoReadLimit, ReadCount count = ReadCount::Bytes);

// Reads at most the first `max_bytes` of a file: as much as a format can
// hold, whatever the file's length. No bytes when it cannot be opened or read.
FileRead ReadFileStart(const std::string& path, std::size_t max_bytes);

}  // namespace quibel
