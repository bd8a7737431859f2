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

}  // namespace

FileRead ReadStream(std::FILE* stream, std::size_t limit) {
  FileRead result;
  result.opened = true;
  std::string bytes;
  // A plain file's size is known: the bytes then take one allocation, not a
  // string that doubles as it grows (and may hold twice the file).
  struct stat st {};
  if (::fstat(::fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit) + 1);
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const std::size_t want = limit - bytes.size() < chunk.size() ? limit - bytes.size() + 1 : chunk.size();
    const std::size_t n = std::fread(chunk.data(), 1, want, stream);
    bytes.append(chunk.data(), n);
    if (bytes.size() > limit) {
      result.too_long = true;
      result.error = "longer than " + std::to_string(limit) + " bytes";
      return result;
    }
    if (n == want) continue;
    if (std::ferror(stream) != 0) {
      result.error = Reason(errno);
      result.partial = std::move(bytes);
    } else {
      result.bytes = std::move(bytes);
    }
    return result;
  }
}

FileRead ReadWholeFile(const std::string& path, std::size_t limit) {
  FileRead failed;
  std::FILE* file = OpenForReading(path, failed);
  if (file == nullptr) return failed;
  FileRead result = ReadStream(file, limit);
  std::fclose(file);
  return result;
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

}  // namespace quibel
