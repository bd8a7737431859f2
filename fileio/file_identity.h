// Whether a file is still what was read from it: the check before a run
// writes over its own source.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quibel {

// What a file was when it was read.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;  // modification time
  std::uint64_t digest = 0;      // of the bytes read
};

// The identity of the file at `path`, whose bytes `read` were just read;
// nothing when it cannot be looked at.
std::optional<FileIdentity> IdentifyFile(const std::string& path, std::string_view read);

enum class FileChange {
  Same,     // same file, same size, time and contents
  Changed,  // written, replaced or made anew since it was read
  Gone,     // nothing at the path any more
};

// Compares the file at `path` with what `loaded` says of it: cheap facts
// first, then its contents read again.
FileChange CheckFileUnchanged(const std::string& path, const FileIdentity& loaded);

}  // namespace quibel
