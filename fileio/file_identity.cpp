/*
 * Records what a file was when it was read (device, inode, size, modification time in nanoseconds
 * and a hash of the bytes read) and later compares the path with that record. CheckFileUnchanged
 * tests the stat facts first and reads the file again only when they all match.
 */
#include "fileio/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "fileio/read_file.h"

namespace quibel {
namespace {

std::uint64_t DigestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

std::int64_t ModifiedNs(const struct stat& st) {
  // Seconds scaled to nanoseconds plus the nanosecond part: 3 s and 500 ns give 3000000500.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path, std::string_view read) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, ModifiedNs(st), DigestOf(read)};
}

FileChange CheckFileUnchanged(const std::string& path, const FileIdentity& loaded) {
  struct stat st {};
  // Only ENOENT counts as Gone; any other stat failure, such as EACCES, is Changed.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileChange::Gone : FileChange::Changed;
  if (st.st_dev != loaded.device || st.st_ino != loaded.inode || st.st_size != loaded.size ||
      ModifiedNs(st) != loaded.modified_ns)
    return FileChange::Changed;
  // A write within the clock's grain keeps size and time: the contents tell.
  const FileRead again = ReadWholeFile(path, static_cast<std::size_t>(loaded.size) + 1);
  // The limit of size + 1 means a file that grew past that gives no bytes, and so counts as
  // Changed.
  if (!again.bytes || DigestOf(*again.bytes) != loaded.digest) return FileChange::Changed;
  return FileChange::Same;
}

}  // namespace quibel
