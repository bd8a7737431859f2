#include "fileio/read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quibel {
namespace {

// Bytes read from a file at a time; the size only matters for speed.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = Reason(errno);
    return std::nullopt;
  }
  std::string bytes;
  std::string chunk(kReadChunk, '\0');
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) bytes.append(chunk.data(), n);
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) {
    if (error != nullptr) *error = Reason(err);
    return std::nullopt;
  }
  return bytes;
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
