/*
 * Passes bytes straight to a C stream and writes nothing more after the first failure. Close
 * reports flush and close errors, each prefixed with the sink's name.
 */
#include "fileio/stream_sink.h"

#include <cerrno>
#include <cstring>

namespace quibel {

void StreamSink::Write(std::string_view bytes) {
  if (stream_ == nullptr || !error().empty() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) Fail(name_ + ": " + std::strerror(errno));
}

bool StreamSink::Close() {
  if (stream_ == nullptr) return error().empty();
  if (std::fflush(stream_) != 0) Fail(name_ + ": " + std::strerror(errno));
  if (std::fclose(stream_) != 0) Fail(name_ + ": " + std::strerror(errno));
  stream_ = nullptr;
  return error().empty();
}

}  // namespace quibel
