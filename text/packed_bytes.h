// One character's bytes in one number, as the conversion tables keep them,
// and the writer that appends such characters to a string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quibel::text_detail {

// A packed character: bits 0-23 its bytes (first byte lowest), bits 24-31
// their count, so it holds this many bytes at most.
inline constexpr std::size_t kMostPackedBytes = 3;

// `bytes` (at most kMostPackedBytes of them) packed.
inline std::uint32_t Packed(std::string_view bytes) {
  std::uint32_t packed = static_cast<std::uint32_t>(bytes.size()) << 24;
  for (std::size_t k = 0; k < bytes.size(); ++k)
    packed |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[k])) << (8 * k);
  return packed;
}

// The packed form of the one byte `b`.
inline constexpr std::uint32_t PackedByte(std::uint8_t b) { return 1u << 24 | b; }

// Appends characters to `out` from where it ends: room for the bytes a
// conversion expects is made at once, and more where a text needs it; a
// packed character is written four bytes at a time into the room kept past
// the end. Finish() cuts `out` to what was written, Abandon() to what it
// held before.
class PackedWriter {
 public:
  PackedWriter(std::string& out, std::size_t expected) : out_(out), start_(out.size()), w_(start_) {
    out_.resize(start_ + expected + kSlack);
  }

  // Makes room for `count` more bytes, at least `ahead` when it must grow
  // (what the rest of the text may need).
  void Reserve(std::size_t count, std::size_t ahead = 0) {
    if (out_.size() - w_ >= count + kSlack) return;
    out_.resize(std::max({out_.size() + out_.size() / 2, w_ + count + kSlack, w_ + ahead + kSlack}));
  }
  // One packed character; the caller makes room first where Short().
  void Put(std::uint32_t packed) {
    const char four[4] = {static_cast<char>(packed), static_cast<char>(packed >> 8), static_cast<char>(packed >> 16),
                          0};
    std::memcpy(out_.data() + w_, four, sizeof four);
    w_ += packed >> 24;
  }
  // One byte, likewise.
  void PutByte(char b) { out_.data()[w_++] = b; }
  // Bytes of any length, room made for them.
  void PutBytes(std::string_view bytes) {
    Reserve(bytes.size());
    std::memcpy(out_.data() + w_, bytes.data(), bytes.size());
    w_ += bytes.size();
  }
  // True while fewer than kSlack bytes are free (Put needs room first).
  bool Short() const { return out_.size() - w_ < kSlack; }
  void Finish() { out_.resize(w_); }
  void Abandon() { out_.resize(start_); }

 private:
  // Room kept past what was written: one character's four bytes fit.
  static constexpr std::size_t kSlack = 16;
  std::string& out_;
  const std::size_t start_;
  std::size_t w_;
};

}  // namespace quibel::text_detail
