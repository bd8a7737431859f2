#include "fileio/read_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quibel {
namespace {

// Bytes read from a file at a time; the size only matters for speed.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

// Reads from `file` until its end or until more than `limit` bytes came;
// false on a read error, with errno kept.
bool ReadUpTo(std::FILE* file, std::size_t limit, std::string& bytes) {
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const std::size_t want = limit - bytes.size() < chunk.size() ? limit - bytes.size() + 1 : chunk.size();
    const std::size_t n = std::fread(chunk.data(), 1, want, file);
    bytes.append(chunk.data(), n);
    if (n < want) return std::ferror(file) == 0;
    if (bytes.size() > limit) return true;
  }
}

// Opens `path` for reading raw bytes; on failure says why in `result`.
std::FILE* OpenForReading(const std::string& path, FileRead& result) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    result.missing = errno == ENOENT;
    result.error = Reason(errno);
  }
  result.opened = file != nullptr;
  return file;
}

FileRead ReadWholeFile(const std::string& path, std::size_t limit) {
  FileRead result;
  std::FILE* file = OpenForReading(path, result);
  if (file == nullptr) return result;
  std::string bytes;
  // A plain file's size is known: the bytes then take one allocation, not a
  // string that doubles as it grows (and may hold twice the file).
  struct stat st {};
  if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit) + 1);
  const bool read = ReadUpTo(file, limit, bytes);
  const int err = errno;
  std::fclose(file);
  if (!read) {
    result.error = Reason(err);
    result.partial = std::move(bytes);
  }
  else if (bytes.size() > limit)
    result.error = "longer than " + std::to_string(limit) + " bytes";
  else
    result.bytes = std::move(bytes);
  return result;
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error, std::size_t limit) {
  FileRead read = ReadWholeFile(path, limit);
  if (error != nullptr) *error = read.error;
  return std::move(read.bytes);
}

FileRead ReadFileStart(const std::string& path, std::size_t max_bytes) {
  FileRead result;
  std::FILE* file = OpenForReading(path, result);
  if (file == nullptr) return result;
  std::string bytes(max_bytes, '\0');
  const std::size_t n = std::fread(bytes.data(), 1, max_bytes, file);
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) {
    result.error = Reason(err);
    return result;
  }
  bytes.resize(n);
  result.bytes = std::move(bytes);
  return result;
}

SourceLoadResult LoadSourceFile(SourceText& source, const std::string& path, std::size_t cap) {
  SourceLoadResult result;
  ClearSource(source);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    result.error = Reason(errno);
    return result;
  }
  result.opened = true;
  std::string kept;
  SourceCounter counter;
  std::size_t total = 0;
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
    if (n > 0) {
      const std::string_view piece(chunk.data(), n);
      counter.Feed(piece);
      if (kept.size() < cap) kept.append(piece.substr(0, cap - kept.size()));
      total += n;
      if (total > kMaxSourceBytes) {
        result.too_large = true;
        break;
      }
    }
    if (n < chunk.size()) {
      // A failed read ends the file where it stands; what came is kept.
      if (std::ferror(file)) result.error = Reason(errno);
      break;
    }
  }
  std::fclose(file);
  if (result.too_large) return result;
  result.truncated = kept.size() < total;
  TakeSource(source, std::move(kept), counter);
  return result;
}

}  // namespace quibel
