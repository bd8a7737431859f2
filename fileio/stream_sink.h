// A byte sink over an open stream, such as standard output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/byte_sink.h"

namespace quibel {

// Writes to `stream` as bytes come; Close() flushes and closes it, so that a
// full disk or a closed pipe is found out. `name` names it in messages.
class StreamSink final : public ByteSink {
 public:
  StreamSink(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}
  void Write(std::string_view bytes) override;
  bool Close() override;

 private:
  std::FILE* stream_;
  std::string name_;
};

}  // namespace quibel
