#include "fileio/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/large_buffer.h"

namespace quibel {
namespace {

// Bytes read from a file at a time; the size only matters for speed.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string Reason(int err) { return std::strerror(err); }

// How often `byte` occurs in `bytes` (memchr's pace, line by line).
std::size_t Occurrences(std::string_view bytes, char byte) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(byte); at != std::string_view::npos; at = bytes.find(byte, at + 1)) ++n;
  return n;
}

// The bytes of a read so far, counted as a ReadCount says.
class ReadMeasure {
 public:
  explicit ReadMeasure(ReadCount count) : count_(count) {}
  void Add(std::string_view bytes) {
    bytes_ += bytes.size();
    // A text with both has a twin of its own length: counting stops.
    if (count_ == ReadCount::Bytes || (line_feeds_ > 0 && returns_ > 0)) return;
    line_feeds_ += Occurrences(bytes, '\n');
    returns_ += Occurrences(bytes, '\r');
  }
  // The bytes, and for a CR LF twin the CR or LF it adds to every line end
  // while the text has only the other one.
  std::size_t Total() const {
    if (count_ == ReadCount::Bytes) return bytes_;
    return bytes_ + (returns_ == 0 ? line_feeds_ : 0) + (line_feeds_ == 0 ? returns_ : 0);
  }

 private:
  ReadCount count_;
  std::size_t bytes_ = 0;
  std::size_t line_feeds_ = 0;
  std::size_t returns_ = 0;
};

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

std::string TooLongReason(std::size_t limit, ReadCount count) {
  return "longer than " + std::to_string(limit) + " bytes" +
         (count == ReadCount::CrLfTwin ? " with CR LF line ends" : "");
}

FileRead ReadStream(std::FILE* stream, std::size_t limit, ReadCount count) {
  FileRead result;
  result.opened = true;
  const auto too_long = [&] {
    result.too_long = true;
    result.error = TooLongReason(limit, count);
    return result;
  };
  const auto finish = [&](std::string bytes) {
    if (std::ferror(stream) != 0) {
      result.error = Reason(errno);
      result.partial = std::move(bytes);
    } else {
      result.bytes = std::move(bytes);
    }
    return result;
  };
  std::string bytes;
  ReadMeasure measure(count);
  // A plain file's size is known: one over the limit is refused unread, and
  // the bytes of another are read straight into one allocation of its size
  // (and one byte more, to see the end), not through a chunk into a string
  // that doubles as it grows (and may hold twice the file).
  struct stat st {};
  if (::fstat(::fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // What is left from where the stream stands (standard input may be a
    // file read in part already).
    const off_t at = ::lseek(::fileno(stream), 0, SEEK_CUR);
    const off_t left = at >= 0 && at <= st.st_size ? st.st_size - at : st.st_size;
    if (static_cast<std::uintmax_t>(left) > limit) return too_long();
    const auto size = static_cast<std::size_t>(left);
    ReserveLarge(bytes, size + 1);
    bytes.resize(size + 1);
    bytes.resize(std::fread(bytes.data(), 1, size + 1, stream));
    measure.Add(bytes);
    if (measure.Total() > limit) return too_long();
    // A file that grew while it was read goes on in chunks below.
    if (bytes.size() <= size) return finish(std::move(bytes));
  }
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), stream);
    const std::string_view got(chunk.data(), n);
    measure.Add(got);
    // Checked before the bytes are kept: never more than the limit is held.
    if (measure.Total() > limit) return too_long();
    if (bytes.size() + n > bytes.capacity())
      bytes.reserve(std::min(std::max(bytes.capacity() * 2, bytes.size() + n), limit));
    bytes.append(got);
    if (n == chunk.size()) continue;
    return finish(std::move(bytes));
  }
}

FileRead ReadWholeFile(const std::string& path, std::size_t limit, ReadCount count) {
  FileRead failed;
  std::FILE* file = OpenForReading(path, failed);
  if (file == nullptr) return failed;
  FileRead result = ReadStream(file, limit, count);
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
