#include "text/cp932_cache.h"

#include <unistr.h>

#include <algorithm>
#include <string_view>

#include "text/converter.h"
#include "text/packed_bytes.h"
#include "text/utf8.h"

namespace quibel::text_detail {
namespace {

constexpr char kNoConverter[] = "this system has no windows-31j converter (glibc's CP932 module)";

void AppendUtf8(std::string& out, char32_t cp) {
  std::uint8_t buf[6];
  const int n = u8_uctomb(buf, cp, sizeof buf);
  if (n > 0) out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The UTF-8 of `cp` Packed, as Cp932Cache::Utf8Packed gives it; 0 when it
// takes four bytes.
std::uint32_t PackedUtf8(char32_t cp) {
  char utf8[4];
  const auto count = static_cast<std::size_t>(WriteUtf8(cp, utf8) - utf8);
  return count > kMostPackedBytes ? 0 : Packed(std::string_view(utf8, count));
}

// The index of the piece that holds byte `offset`, given the start of each
// piece and, last, the end of all.
std::size_t PieceAt(const std::vector<std::size_t>& starts, std::size_t offset) {
  std::size_t j = 0;
  while (j + 1 < starts.size() && starts[j + 1] <= offset) ++j;
  return j;
}

// Converts the pieces of `in` (piece i is in[starts[i], starts[i+1])) as a
// batch, and calls `split(first, last, out)` with the output of each run of
// pieces [first, last) that converted; the piece where the converter stops
// is refused (left to the caller's default) and the batch goes on after it.
// `split` returns false when the output does not split into one result per
// piece, and then `one(i)` converts each piece of the run alone.
template <typename Split, typename One>
void ConvertPieces(Converter& converter, const std::string& in, const std::vector<std::size_t>& starts, Split split,
                   One one) {
  const std::size_t n = starts.size() - 1;
  std::size_t k = 0;
  std::string out;
  while (k < n) {
    out.clear();
    const ConvertOutcome r = converter.Convert(std::string_view(in).substr(starts[k]), out);
    const std::size_t end = starts[k] + r.consumed;
    std::size_t j = r.error == 0 ? n : PieceAt(starts, end);
    const bool cut_inside = r.error != 0 && starts[j] != end;  // stopped inside piece j
    if (cut_inside) {
      // What came out may include part of piece j: convert the run one by one.
      for (std::size_t i = k; i < j; ++i) one(i);
    } else if (j > k && !split(k, j, out)) {
      for (std::size_t i = k; i < j; ++i) one(i);
    }
    k = j + 1;
  }
}

}  // namespace

Cp932Cache& Cp932Cache::ForThisThread() {
  thread_local Cp932Cache cache;
  return cache;
}

// A new table says nothing is known of any character.
static_assert(Cp932Cache::kUnknown == 0);
Cp932Cache::Cp932Cache() = default;

bool Cp932Cache::LearnCodePoints(const std::vector<char32_t>& batch, std::string* error) {
  bool ok = true;
  if (!batch.empty()) FillEncoded(batch, error, &ok);
  return ok;
}

bool Cp932Cache::LearnKeys(const std::vector<std::uint16_t>& batch, std::string* error) {
  bool ok = true;
  if (!batch.empty()) FillDecoded(batch, error, &ok);
  return ok;
}

bool Cp932Cache::LearnKeysAhead(std::string_view engine, std::size_t i) {
  std::vector<std::uint16_t> batch;
  const std::size_t end = std::min(engine.size(), i + kLearnAhead);
  for (std::size_t j = i; j < end;) {
    const std::size_t len = EngineCharLength(engine, j);
    AskKey(EngineKey(engine, j, len), batch);
    j += len;
  }
  return LearnKeys(batch, nullptr);
}

void Cp932Cache::FillEncoded(const std::vector<char32_t>& cps, std::string* error, bool* ok) {
  Converter* converter = Converter::For("CP932", "UTF-8");
  if (converter == nullptr) {
    for (char32_t cp : cps) encoded_[cp] = kUnknown;
    if (error != nullptr) *error = kNoConverter;
    *ok = false;
    return;
  }
  std::string in;
  std::vector<std::size_t> starts;
  for (char32_t cp : cps) {
    starts.push_back(in.size());
    AppendUtf8(in, cp);
  }
  starts.push_back(in.size());

  constexpr std::int32_t kNoKey = -1;
  std::vector<std::int32_t> keys(cps.size(), kNoKey);
  auto split = [&](std::size_t first, std::size_t last, const std::string& out) {
    std::size_t pos = 0;
    for (std::size_t i = first; i < last; ++i) {
      if (pos >= out.size()) return false;
      const std::size_t len = EngineCharLength(out, pos);
      keys[i] = EngineKey(out, pos, len);
      pos += len;
    }
    return pos == out.size();
  };
  auto one = [&](std::size_t i) {
    std::string out;
    const std::string_view piece = std::string_view(in).substr(starts[i], starts[i + 1] - starts[i]);
    keys[i] = converter->Convert(piece, out).error == 0 && !out.empty() && EngineCharLength(out, 0) == out.size()
                  ? EngineKey(out, 0, out.size())
                  : kNoKey;
  };
  ConvertPieces(*converter, in, starts, split, one);

  // Decoding the result back must give the very code point.
  std::vector<std::uint16_t> fresh;
  for (std::int32_t key : keys) {
    if (key != kNoKey) AskKey(static_cast<std::uint16_t>(key), fresh);
  }
  if (!fresh.empty()) FillDecoded(fresh, error, ok);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const std::int32_t key = keys[i];
    // A lone lead byte would join the byte after it in the engine.
    const bool whole =
        key != kNoKey && (key > 0xFF) == IsLeadByte(static_cast<std::uint8_t>(key > 0xFF ? key >> 8 : key));
    const bool same = whole && Decoded(static_cast<std::uint16_t>(key)) == cps[i];
    encoded_[cps[i]] = same ? static_cast<std::uint16_t>(key > 0xFF ? key : 0x100 | key) : kRefused;
  }
}

void Cp932Cache::FillDecoded(const std::vector<std::uint16_t>& keys, std::string* error, bool* ok) {
  Converter* converter = Converter::For("UTF-8", "CP932");
  if (converter == nullptr) {
    for (std::uint16_t key : keys) decoded_[key] = 0;
    if (error != nullptr) *error = kNoConverter;
    *ok = false;
    return;
  }
  std::string in;
  std::vector<std::size_t> starts;
  for (std::uint16_t key : keys) {
    starts.push_back(in.size());
    AppendEngineKey(in, key);
  }
  starts.push_back(in.size());

  std::vector<std::uint32_t> values(keys.size(), kInvalid);
  auto split = [&](std::size_t first, std::size_t last, const std::string& out) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(out.data());
    std::size_t pos = 0;
    for (std::size_t i = first; i < last; ++i) {
      if (pos >= out.size()) return false;
      ucs4_t cp = 0;
      const int len = u8_mbtoucr(&cp, s + pos, out.size() - pos);
      if (len <= 0) return false;
      values[i] = kKnownBit | cp;
      pos += static_cast<std::size_t>(len);
    }
    return pos == out.size();
  };
  auto one = [&](std::size_t i) {
    std::string out;
    const std::string_view piece = std::string_view(in).substr(starts[i], starts[i + 1] - starts[i]);
    ucs4_t cp = 0;
    const bool converted =
        converter->Convert(piece, out).error == 0 && !out.empty() &&
        u8_mbtoucr(&cp, reinterpret_cast<const std::uint8_t*>(out.data()), out.size()) == static_cast<int>(out.size());
    values[i] = converted ? kKnownBit | cp : kInvalid;
  };
  ConvertPieces(*converter, in, starts, split, one);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    decoded_[keys[i]] = values[i];
    utf8_[keys[i]] = values[i] & kKnownBit ? PackedUtf8(values[i] & ~kKnownBit) : 0;
  }
}

}  // namespace quibel::text_detail
