// What windows-31j does with each code point and each engine character, as
// glibc's converter says, learnt in batches and remembered for the thread:
// a text converts by looking its characters up, and iconv runs only over the
// characters no earlier text had.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_classes.h"
#include "text/zeroed_table.h"

namespace quibel::text_detail {

// The length of the engine character at `pos` of `bytes`: two bytes after a
// lead byte (when a second byte follows), one otherwise.
inline std::size_t EngineCharLength(std::string_view bytes, std::size_t pos) {
  return IsLeadByte(static_cast<std::uint8_t>(bytes[pos])) && pos + 1 < bytes.size() ? 2 : 1;
}

// An engine character as one number: the byte itself, or lead << 8 | trail.
inline std::uint16_t EngineKey(std::string_view bytes, std::size_t pos, std::size_t length) {
  const auto b = static_cast<std::uint8_t>(bytes[pos]);
  return length == 1 ? b : static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(bytes[pos + 1]));
}

// Appends the engine character `key` as bytes.
inline void AppendEngineKey(std::string& out, std::uint16_t key) {
  if (key > 0xFF) out.push_back(static_cast<char>(key >> 8));
  out.push_back(static_cast<char>(key & 0xFF));
}

// Bytes read ahead to learn the characters nothing is known of with the one
// met: iconv's cost a call is shared by a batch of them, and a text is read
// again only where it still brings new characters.
inline constexpr std::size_t kLearnAhead = 8 * 1024;

class Cp932Cache {
 public:
  // The cache of the calling thread.
  static Cp932Cache& ForThisThread();

  // What is known of a code point: kUnknown, kRefused (windows-31j does not
  // give it back unchanged as one whole engine character), kPending (asked,
  // not learnt yet), or the engine character, where a single byte b is kept
  // as 0x100 | b so that every character is at least kFirstCode.
  static constexpr std::uint16_t kUnknown = 0, kRefused = 1, kPending = 2, kFirstCode = 0x100;
  std::uint16_t EncodedState(char32_t cp) const { return cp > 0xFFFF ? kRefused : encoded_[cp]; }
  // The same for every code point of the Basic Multilingual Plane at once,
  // for a loop over many characters.
  const std::uint16_t* EncodedStateTable() const { return &encoded_[0]; }
  // The engine character of a learnt code point that is held; 0 otherwise.
  std::uint16_t Encoded(char32_t cp) const {
    const std::uint16_t v = EncodedState(cp);
    return v >= kFirstCode ? v : 0;
  }
  // Adds `cp` to `batch` when nothing is known of it yet.
  void AskCodePoint(char32_t cp, std::vector<char32_t>& batch) {
    if (cp <= 0xFFFF && encoded_[cp] == kUnknown) {
      encoded_[cp] = kPending;
      batch.push_back(cp);
    }
  }
  // Learns the code points of `batch` with two iconv calls for all of them.
  // False, with `error` set, when the system has no windows-31j converter.
  bool LearnCodePoints(const std::vector<char32_t>& batch, std::string* error);

  // The code point of an engine character (EngineKey): kNone when it does
  // not decode, kUnlearnt when nothing is known of it yet.
  static constexpr char32_t kNone = 0xFFFFFFFF, kUnlearnt = 0xFFFFFFFE;
  char32_t Decoded(std::uint16_t key) const {
    const std::uint32_t v = decoded_[key];
    return v & kKnownBit ? static_cast<char32_t>(v & ~kKnownBit) : v == kInvalid ? kNone : kUnlearnt;
  }
  void AskKey(std::uint16_t key, std::vector<std::uint16_t>& batch) {
    if (decoded_[key] == 0) {
      decoded_[key] = kKeyPending;
      batch.push_back(key);
    }
  }
  bool LearnKeys(const std::vector<std::uint16_t>& batch, std::string* error);
  // Learns the engine character at `i` of `engine` and every other one not
  // learnt in the kLearnAhead bytes from there, in one batch. False, nothing
  // learnt, without a converter.
  bool LearnKeysAhead(std::string_view engine, std::size_t i);
  // The UTF-8 of a learnt engine character that decodes, Packed
  // (text/packed_bytes.h); 0 otherwise.
  std::uint32_t Utf8Packed(std::uint16_t key) const { return utf8_[key]; }
  // The same for every key at once, for a loop over many characters.
  const std::uint32_t* Utf8PackedTable() const { return &utf8_[0]; }

 private:
  Cp932Cache();

  // decoded_: 0 not learnt, kInvalid, kKeyPending, or the code point with
  // kKnownBit.
  static constexpr std::uint32_t kInvalid = 1, kKeyPending = 2, kKnownBit = 0x80000000u;

  void FillEncoded(const std::vector<char32_t>& cps, std::string* error, bool* ok);
  void FillDecoded(const std::vector<std::uint16_t>& keys, std::string* error, bool* ok);

  ZeroedTable<std::uint16_t> encoded_{0x10000};  // by code point, U+0000-U+FFFF (0 is kUnknown)
  ZeroedTable<std::uint32_t> decoded_{0x10000};  // by engine key
  ZeroedTable<std::uint32_t> utf8_{0x10000};     // by engine key: Utf8Packed
};

}  // namespace quibel::text_detail
