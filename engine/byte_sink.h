// Byte sinks: where the bytes of a file-mode run end up. A sink never throws;
// a failed write is remembered and the caller checks error() once, after
// Close().
#pragma once

#include <string>
#include <string_view>

namespace quibel {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends bytes; after a failure further writes are ignored.
  virtual void Write(std::string_view bytes) = 0;
  // Finishes the output; true when every byte reached its place.
  virtual bool Close() = 0;
  // Empty while all is well, else what went wrong, naming the target.
  const std::string& error() const { return error_; }

 protected:
  void Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

 private:
  std::string error_;
};

// Gathers everything in memory.
class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  bool Close() override { return true; }
  const std::string& text() const { return text_; }
  // Moves the gathered bytes out, leaving the sink empty.
  std::string TakeText() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace quibel
