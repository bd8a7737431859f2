#include "text/engine_text.h"

#include <unigbrk.h>
#include <unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/byte_classes.h"
#include "engine/byte_scan.h"
#include "engine/large_buffer.h"
#include "text/converter.h"
#include "text/cp932_cache.h"
#include "text/line_ends.h"
#include "text/packed_bytes.h"
#include "text/utf8.h"
#include "text/well_formed.h"

namespace quibel {
namespace {

using text_detail::AppendEngineKey;
using text_detail::CommonThreeBytes;
using text_detail::Cp932Cache;
using text_detail::EngineCharLength;
using text_detail::EngineKey;
using text_detail::kLearnAhead;
using text_detail::ReadUtf8;
using text_detail::ThreeBytes;
using text_detail::WriteUtf8;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char32_t kReplacementCode = 0xFFFD;  // kReplacement's code point
// Room kept past what a conversion has written: one character's UTF-8 (four
// bytes at most) always fits.
constexpr std::size_t kUtf8Slack = 16;
constexpr std::uint8_t kFirstAreaLead = 0xF0;
constexpr std::uint8_t kLastAreaLead = 0xF9;

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// 1-based line of byte `offset`: one more than the line feeds before it.
std::size_t LineAt(std::string_view text, std::size_t offset) {
  return 1 +
         static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Sets `error` (when given) to `kind` at the place, its message naming the
// line and byte offset first; the caller adds what the kind names.
TextError* Fail(TextError* error, TextError::Kind kind, Encoding encoding, std::string message, std::size_t line = 0,
                std::size_t offset = 0) {
  if (error == nullptr) return nullptr;
  if (line > 0) message = "line " + std::to_string(line) + ", byte offset " + std::to_string(offset) + ": " + message;
  *error = TextError{};
  error->kind = kind;
  error->message = std::move(message);
  error->line = line;
  error->offset = offset;
  error->encoding = encoding;
  return error;
}

// A refusal with nothing but its reason (a converter the system lacks, a
// conversion it refused).
void FailPlainly(TextError* error, TextError::Kind kind, Encoding encoding, std::string message) {
  Fail(error, kind, encoding, std::move(message));
}

// Bytes at `offset` of `text` that do not decode in `encoding`.
void FailBytes(TextError* error, TextError::Kind kind, Encoding encoding, std::string message, std::string_view text,
               std::size_t offset, std::string_view bytes) {
  if (TextError* e = Fail(error, kind, encoding, std::move(message), LineAt(text, offset), offset))
    e->bytes.assign(bytes);
}

// The code points of a cluster.
std::vector<char32_t> CodePoints(std::string_view cluster) {
  std::vector<char32_t> codes;
  const std::uint8_t* s = Bytes(cluster);
  for (std::size_t i = 0; i < cluster.size();) {
    ucs4_t cp = 0;
    const int len = u8_mbtouc(&cp, s + i, cluster.size() - i);
    codes.push_back(static_cast<char32_t>(cp));
    i += static_cast<std::size_t>(len > 0 ? len : 1);
  }
  return codes;
}

// A cluster for a message: the text itself and its code points.
std::string Describe(std::string_view cluster) {
  std::string codes;
  for (char32_t cp : CodePoints(cluster)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%sU+%04X", codes.empty() ? "" : " ", static_cast<unsigned>(cp));
    codes += buf;
  }
  return "'" + std::string(cluster) + "' (" + codes + ")";
}

// A cluster `encoding` cannot write; the message names its line only, and
// `offset` is `line_start`, where that line starts.
void FailUnwritable(TextError* error, Encoding encoding, std::string_view cluster, std::size_t line,
                    std::size_t line_start) {
  if (error == nullptr) return;
  Fail(error, TextError::Kind::Unwritable, encoding,
       "line " + std::to_string(line) + ": " + Describe(cluster) + " cannot be written in " +
           std::string(DisplayName(encoding)));
  error->line = line;
  error->offset = line_start;
  error->character.assign(cluster);
  error->code_points = CodePoints(cluster);
}

// The grapheme cluster of `utf8` (valid) that holds byte `pos`.
std::string_view ClusterAt(std::string_view utf8, std::size_t pos) {
  if (pos >= utf8.size()) return {};
  const std::size_t line_start = pos == 0 ? 0 : utf8.rfind('\n', pos - 1) + 1;  // npos + 1 == 0
  std::size_t line_end = utf8.find('\n', pos);
  line_end = line_end == std::string_view::npos ? utf8.size() : line_end + 1;
  const std::string_view line = utf8.substr(line_start, line_end - line_start);
  std::vector<char> breaks(line.size());
  u8_grapheme_breaks(Bytes(line), line.size(), breaks.data());
  std::size_t start = 0;
  for (std::size_t i = 1; i <= pos - line_start && i < line.size(); ++i)
    if (breaks[i]) start = i;
  std::size_t end = pos - line_start + 1;
  while (end < line.size() && !breaks[end]) ++end;
  return line.substr(start, end - start);
}

// Says why the UTF-8 at `offset` does not decode, and where.
void FailUtf8(TextError* error, std::string_view bytes, std::size_t offset) {
  ucs4_t cp = 0;
  const std::size_t left = bytes.size() - offset;
  if (u8_mbtoucr(&cp, Bytes(bytes) + offset, left) == -2) {
    const std::string_view rest = bytes.substr(offset);
    FailBytes(error, TextError::Kind::CutCharacter, Encoding::Utf8,
              "the text ends inside a UTF-8 character (" + Hex(rest) + ")", bytes, offset, rest);
    return;
  }
  std::size_t len = 1;
  while (len < 4 && offset + len < bytes.size() && (static_cast<std::uint8_t>(bytes[offset + len]) & 0xC0) == 0x80)
    ++len;
  const std::string_view bad = bytes.substr(offset, len);
  FailBytes(error, TextError::Kind::Undecodable, Encoding::Utf8, Hex(bad) + " is not UTF-8", bytes, offset, bad);
}

// The EngineChar of the `len` bytes at `pos`, whose UTF-8 starts at `utf8`.
EngineChar CharAt(std::size_t pos, std::size_t len, std::size_t utf8, char32_t code) {
  return {static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(utf8), code, static_cast<std::uint8_t>(len)};
}

// Writes the engine character `encoded` (Cp932Cache::Encoded, not 0) at o.
char* WriteEncoded(std::uint16_t encoded, char* o) {
  if (encoded >= 0x200) *o++ = static_cast<char>(encoded >> 8);
  *o++ = static_cast<char>(encoded & 0xFF);
  return o;
}

// Byte offset in `engine` where its 1-based `line` starts.
std::size_t EngineLineStart(std::string_view engine, std::size_t line) {
  std::size_t i = 0;
  for (std::size_t seen = 1; seen < line && i < engine.size();) {
    const std::size_t len = EngineCharLength(engine, i);
    if (len == 1 && engine[i] == '\n') ++seen;
    i += len;
  }
  return i;
}

// Learns the code point at `i` of UTF-8 `s` (n bytes) and every other one
// nothing is known of in the kLearnAhead bytes from there, in one batch.
// False, nothing learnt, without a converter.
bool LearnAhead(Cp932Cache& cache, const std::uint8_t* s, std::size_t n, std::size_t i) {
  std::vector<char32_t> batch;
  const std::size_t end = std::min(n, i + kLearnAhead);
  for (std::size_t j = i; j < end;) {
    char32_t cp = 0;
    const std::size_t len = ReadUtf8(s, n, j, &cp);
    if (len == 0) break;  // the pass stops there
    cache.AskCodePoint(cp, batch);
    j += len;
  }
  return cache.LearnCodePoints(batch, nullptr);
}

// The end of the run of ASCII bytes at `i` of `s` (n bytes long).
std::size_t AsciiRunEnd(const std::uint8_t* s, std::size_t n, std::size_t i) {
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// True when windows-31j writes every ASCII character as its own byte (each
// learnt first when need be), so that runs of them are copied as they are.
bool AsciiWrittenAsItself(Cp932Cache& cache) {
  std::vector<char32_t> batch;
  for (char32_t c = 0; c < 0x80; ++c) cache.AskCodePoint(c, batch);
  if (!cache.LearnCodePoints(batch, nullptr)) return false;
  for (char32_t c = 0; c < 0x80; ++c)
    if (cache.Encoded(c) != (Cp932Cache::kFirstCode | c)) return false;
  return true;
}

// True when windows-31j reads every ASCII byte as itself (each learnt first
// when need be), so that runs of them are copied as they are.
bool AsciiReadAsItself(Cp932Cache& cache) {
  std::vector<std::uint16_t> batch;
  for (std::uint16_t b = 0; b < 0x80; ++b) cache.AskKey(b, batch);
  if (!cache.LearnKeys(batch, nullptr)) return false;
  for (std::uint16_t b = 0; b < 0x80; ++b)
    if (cache.Decoded(b) != b) return false;
  return true;
}

}  // namespace

namespace {

// Windows-31j's lead bytes (0x85 and 0x86 too, whose rows are empty); its
// single bytes 0x80, 0xA0 and 0xFD-0xFF, which glibc's CP932 does not read,
// pass.
constexpr bool IsWindowsLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The pair of windows-31j at `i` of `s` (n bytes) as an EngineKey; 0 when
// no pair starts there.
std::uint16_t WindowsPairAt(const std::uint8_t* s, std::size_t n, std::size_t i) {
  return IsWindowsLead(s[i]) && i + 1 < n ? static_cast<std::uint16_t>(s[i] << 8 | s[i + 1]) : 0;
}

// Where Shift-JIS that holds together (FindMalformedShiftJis) still does
// not decode: the first pair windows-31j assigns no character. Each pair is
// looked up in the thread's cache; one it has not met is learnt with the
// others not met in the kLearnAhead bytes from there, in one batch.
std::optional<std::size_t> FindUnassignedShiftJis(std::string_view bytes) {
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::vector<std::uint16_t> batch;
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      i += i + 8 <= n && EightAscii(s + i) ? 8 : 1;
      continue;
    }
    const std::uint16_t key = WindowsPairAt(s, n, i);
    if (key == 0) {
      ++i;
      continue;
    }
    // A pair learnt to decode has its UTF-8 kept: one look.
    if (cache.Utf8Packed(key) == 0) {
      if (cache.Decoded(key) == Cp932Cache::kUnlearnt) {
        batch.clear();
        const std::size_t end = std::min(n, i + kLearnAhead);
        for (std::size_t j = i; j < end;) {
          const std::uint16_t ahead = WindowsPairAt(s, n, j);
          if (ahead != 0) cache.AskKey(ahead, batch);
          j += ahead != 0 ? 2 : 1;
        }
        // Without a converter nothing can be told: the structure held.
        if (!cache.LearnKeys(batch, nullptr)) return std::nullopt;
      }
      if (cache.Decoded(key) == Cp932Cache::kNone) return i;
    }
    i += 2;
  }
  return std::nullopt;
}

// Decodes `bytes` in decoded.encoding (a Shift-JIS text only checked, and
// only when `check_shift_jis`), with what detecting it found (`work`); false,
// with `error`, when they do not decode.
bool DecodeInto(std::string_view bytes, DecodedText& decoded, bool check_shift_jis, TextError* error,
                text_detail::DetectionWork& work, std::string* owned) {
  // The text as it came: the caller's storage when it hands it over.
  const auto keep = [&](std::size_t skip) {
    if (owned == nullptr) {
      decoded.text.assign(bytes.substr(skip));
    } else {
      owned->erase(0, skip);
      decoded.text = std::move(*owned);
    }
  };
  switch (decoded.encoding) {
    case Encoding::ShiftJis:
      if (!check_shift_jis) {
        decoded.unchecked = true;
      } else if (const std::optional<Malformed> bad = FindMalformedShiftJis(bytes)) {
        if (error != nullptr) *error = MalformedError(bytes, *bad, Encoding::ShiftJis);
        return false;
      } else if (const std::optional<std::size_t> unassigned = FindUnassignedShiftJis(bytes)) {
        const std::string_view at = bytes.substr(*unassigned, 2);
        FailBytes(error, TextError::Kind::Undecodable, Encoding::ShiftJis, Hex(at) + " is not Shift-JIS", bytes,
                  *unassigned, at);
        return false;
      }
      keep(0);
      return true;
    case Encoding::Utf8: {
      decoded.bom = bytes.starts_with(kUtf8Bom);
      const std::size_t skip = decoded.bom ? kUtf8Bom.size() : 0;
      const std::string_view body = bytes.substr(skip);
      if (const std::size_t bad = work.valid_utf8 ? std::string_view::npos : text_detail::FindInvalidUtf8(body);
          bad != std::string_view::npos) {
        FailUtf8(error, bytes, skip + bad);
        return false;
      }
      keep(skip);
      return true;
    }
    case Encoding::EucJp:
    case Encoding::Iso2022Jp:
      break;
  }
  text_detail::ChainOutcome chain = work.euc && decoded.encoding == Encoding::EucJp ? std::move(*work.euc)
                                    : decoded.encoding == Encoding::EucJp ? text_detail::ChainEucJpToUtf8(bytes)
                                                                          : text_detail::ChainIso2022JpToUtf8(bytes);
  if (!chain.converted) {
    const std::string name(DisplayName(decoded.encoding));
    if (!chain.any_converter) {
      FailPlainly(error, TextError::Kind::NoConverter, decoded.encoding,
                  "this system cannot read " + name + " (no iconv converter)");
      return false;
    }
    const std::size_t offset = chain.failure.consumed;
    const std::string_view rest = bytes.substr(offset, 3);
    if (chain.failure.error == EINVAL)
      FailBytes(error, TextError::Kind::CutCharacter, decoded.encoding,
                "the text ends inside " + std::string(decoded.encoding == Encoding::EucJp ? "an " : "a ") + name +
                    " character (" + Hex(rest) + ")",
                bytes, offset, rest);
    else
      FailBytes(error, TextError::Kind::Undecodable, decoded.encoding, Hex(rest) + " is not " + name, bytes, offset,
                rest);
    return false;
  }
  decoded.text = std::move(chain.out);
  decoded.form = static_cast<std::uint8_t>(
      decoded.encoding == Encoding::Iso2022Jp ? text_detail::DesignatesBeyondPlainIso2022Jp(bytes) : chain.used);
  return true;
}

}  // namespace

namespace {

// DecodeText, taking `owned` (the storage of `bytes`) over when given.
std::optional<DecodedText> Decode(std::string_view bytes, std::string* owned, std::optional<Encoding> forced,
                                  Encoding for_ascii, TextError* error) {
  DecodedText decoded;
  text_detail::DetectionWork work;
  decoded.encoding = forced ? *forced : text_detail::DetectEncoding(bytes, for_ascii, work);
  // Shift-JIS the user names is taken as it comes; detected, it must hold
  // together as Shift-JIS, so that its result does too.
  if (DecodeInto(bytes, decoded, /*check_shift_jis=*/!forced, error, work, owned)) return decoded;
  if (error != nullptr) error->detected = !forced;
  return std::nullopt;
}

}  // namespace

std::optional<DecodedText> DecodeText(std::string_view bytes, std::optional<Encoding> forced, Encoding for_ascii,
                                      TextError* error) {
  return Decode(bytes, nullptr, forced, for_ascii, error);
}

std::optional<DecodedText> DecodeOwnedText(std::string&& bytes, std::optional<Encoding> forced, Encoding for_ascii,
                                           TextError* error) {
  const std::string_view view = bytes;
  return Decode(view, &bytes, forced, for_ascii, error);
}

std::optional<DecodedText> DecodeText(std::string_view bytes, std::optional<Encoding> forced, bool locale_is_utf8,
                                      TextError* error) {
  return DecodeText(bytes, forced, locale_is_utf8 ? Encoding::Utf8 : Encoding::ShiftJis, error);
}

int CarryTable::SlotOf(std::uint16_t key) {
  const unsigned lead = key >> 8;
  const unsigned trail = key & 0xFF;
  if (lead < kFirstAreaLead || lead > kLastAreaLead) return -1;
  int t = -1;
  if (trail >= 0x40 && trail <= 0x7E)
    t = static_cast<int>(trail - 0x40);
  else if (trail >= 0x80 && trail <= 0xFC)
    t = static_cast<int>(trail - 0x80 + 63);
  return t < 0 ? -1 : static_cast<int>(lead - kFirstAreaLead) * 188 + t;
}

std::string CarryTable::CarriedCluster(std::uint8_t lead, std::uint8_t trail) const {
  const int slot = SlotOf(static_cast<std::uint16_t>(lead << 8 | trail));
  const std::string* cluster = slot < 0 ? nullptr : ClusterIn(static_cast<std::size_t>(slot));
  return cluster == nullptr ? std::string() : *cluster;
}

std::uint16_t CarryTable::KeyOf(std::size_t slot) {
  const std::size_t t = slot % 188;
  const std::size_t trail = t < 63 ? 0x40 + t : 0x80 + (t - 63);
  return static_cast<std::uint16_t>((kFirstAreaLead + slot / 188) << 8 | trail);
}

bool CarryTable::MarkUsed(std::size_t slot, std::size_t offset, std::size_t line, TextError* error) {
  if (const std::string* cluster = ClusterIn(slot)) {
    std::string code;
    AppendEngineKey(code, KeyOf(slot));
    if (TextError* e = Fail(error, TextError::Kind::CodeInUse, Encoding::ShiftJis,
                            "the user-defined character " + Hex(code) + " already stands for " + Describe(*cluster) +
                                " in this run (note every text before converting any)",
                            line, offset)) {
      e->bytes = code;
      e->character = *cluster;
      e->code_points = CodePoints(*cluster);
    }
    return false;
  }
  used_.set(slot);
  return true;
}

bool CarryTable::NoteShiftJis(std::string_view bytes, TextError* error) {
  // Most texts hold no byte that can lead a code of the area: one plain pass
  // (which the compiler vectorises) then tells them apart.
  const auto in_area = [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= kFirstAreaLead && b <= kLastAreaLead;
  };
  if (std::none_of(bytes.begin(), bytes.end(), in_area)) return true;
  std::size_t line = 1;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = EngineCharLength(bytes, i);
    if (len == 2) {
      const int slot = SlotOf(EngineKey(bytes, i, len));
      if (slot >= 0 && !MarkUsed(static_cast<std::size_t>(slot), i, line, error)) return false;
    } else if (bytes[i] == '\n') {
      ++line;
    }
    i += len;
  }
  return true;
}

bool CarryTable::NoteUtf8(std::string_view utf8, TextError* error) {
  // Private-use code points U+E000-U+EFFF all start with the byte 0xEE.
  struct Found {
    std::size_t offset;
    char32_t cp;
  };
  std::vector<Found> found;
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  std::vector<char32_t> batch;
  for (std::size_t i = utf8.find('\xEE'); i != std::string_view::npos; i = utf8.find('\xEE', i + 1)) {
    char32_t cp = 0;
    if (ReadUtf8(Bytes(utf8), utf8.size(), i, &cp) == 0 || cp < 0xE000 || cp > 0xEFFF) continue;
    found.push_back({i, cp});
    cache.AskCodePoint(cp, batch);
  }
  if (found.empty()) return true;
  std::string why;
  if (!cache.LearnCodePoints(batch, &why)) {
    FailPlainly(error, TextError::Kind::Other, Encoding::ShiftJis, why);
    return false;
  }
  std::size_t line = 1;
  std::size_t counted = 0;
  for (const Found& f : found) {
    line += static_cast<std::size_t>(std::count(utf8.begin() + static_cast<std::ptrdiff_t>(counted),
                                                utf8.begin() + static_cast<std::ptrdiff_t>(f.offset), '\n'));
    counted = f.offset;
    const std::uint16_t encoded = cache.Encoded(f.cp);
    const int slot = encoded >= 0x200 ? SlotOf(encoded) : -1;
    if (slot >= 0 && !MarkUsed(static_cast<std::size_t>(slot), f.offset, line, error)) return false;
  }
  return true;
}

bool CarryTable::Note(const DecodedText& text, TextError* error) {
  return text.encoding == Encoding::ShiftJis ? NoteShiftJis(text.text, error) : NoteUtf8(text.text, error);
}

int CarryTable::Carry(std::string_view cluster, std::vector<std::size_t>& taken) {
  std::string key(cluster);
  if (auto it = code_of_.find(key); it != code_of_.end()) return static_cast<int>(it->second);
  while (next_free_ < kAreaSize && (used_[next_free_] || ClusterIn(next_free_) != nullptr)) ++next_free_;
  if (next_free_ == kAreaSize) {
    overflow_.insert(std::move(key));
    return -1;
  }
  const std::size_t slot = next_free_++;
  if (slot >= cluster_of_.size()) cluster_of_.resize(slot + 1);
  cluster_of_[slot] = key;
  code_of_.emplace(std::move(key), slot);
  taken.push_back(slot);
  return static_cast<int>(slot);
}

void CarryTable::GiveBack(std::vector<std::size_t>& taken) {
  for (std::size_t slot : taken) {
    code_of_.erase(cluster_of_[slot]);
    cluster_of_[slot].clear();
    next_free_ = std::min(next_free_, slot);
  }
  taken.clear();
}

// The length of a blank or quote mark that opens `cluster`, which then ends
// there: the quote syntax is never part of a carried cluster. The cluster's
// length otherwise.
std::size_t QuoteSyntaxLength(std::string_view cluster) {
  if (cluster.size() < 2) return cluster.size();
  if (cluster[0] == ' ' || cluster[0] == '\t' || cluster[0] == '>') return 1;
  if (cluster.starts_with("\u3000")) return 3;  // a full-width space
  return cluster.size();
}

void CarryTable::ConvertByClusters(std::string_view line, char* out, std::size_t* w, std::vector<std::size_t>& taken) {
  const Cp932Cache& cache = Cp932Cache::ForThisThread();
  const std::uint8_t* s = Bytes(line);
  const std::size_t n = line.size();
  breaks_.resize(n);
  u8_grapheme_breaks(s, n, breaks_.data());
  for (std::size_t a = 0; a < n;) {
    std::size_t b = a + 1;
    while (b < n && !breaks_[b]) ++b;
    // A mark or joiner after a blank or a quote mark opens the body: the
    // blank and the mark stay what the engine reads them as, and the mark
    // stands as itself.
    b = std::min(b, a + QuoteSyntaxLength(line.substr(a, b - a)));
    char* o = out + *w;
    bool held = true;
    for (std::size_t i = a; i < b && held;) {
      char32_t cp = 0;
      i += ReadUtf8(s, n, i, &cp);
      const std::uint16_t encoded = cache.Encoded(cp);
      held = encoded != 0;
      if (held) o = WriteEncoded(encoded, o);
    }
    if (held) {
      *w = static_cast<std::size_t>(o - out);
    } else if (const int slot = Carry(line.substr(a, b - a), taken); slot >= 0) {
      *w = static_cast<std::size_t>(WriteEncoded(KeyOf(static_cast<std::size_t>(slot)), out + *w) - out);
    }
    a = b;
  }
}

// Converts code point by code point while each is held; a line with one that
// is not goes again cluster by cluster (a cluster never spans a line feed).
// The engine form is never longer than the UTF-8, so `out` is sized once.
// A code point nothing is known of is learnt where it is met (LearnAhead); only when that
// fails (no converter) does the pass gather the rest of those in `unknown`
// for the caller to report; false with `bad` set where the UTF-8 is not
// well-formed.
bool CarryTable::ConvertPass(std::string_view utf8, std::string& out, std::vector<std::size_t>& taken,
                             std::vector<char32_t>& unknown, std::size_t* bad) {
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  const std::uint8_t* s = Bytes(utf8);
  const std::size_t n = utf8.size();
  ReserveLarge(out, n);
  out.resize(n);
  char* const begin = out.data();
  char* o = begin;
  std::size_t line_in = 0;
  std::size_t line_out = 0;
  bool gathering = false;
  const bool ascii_same = AsciiWrittenAsItself(cache);
  const std::uint16_t* const encoded = cache.EncodedStateTable();
  for (std::size_t i = 0; i < n;) {
    // Most of a Japanese text: a three-byte character windows-31j holds as
    // two bytes.
    if (!gathering && CommonThreeBytes(s, n, i)) {
      if (const std::uint16_t state = encoded[ThreeBytes(s + i)]; state >= 0x200) {
        o[0] = static_cast<char>(state >> 8);
        o[1] = static_cast<char>(state);
        o += 2;
        i += 3;
        continue;
      }
    }
    if (ascii_same && !gathering && s[i] < 0x80) {
      // Eight bytes at a time in a longer run; else byte by byte: most runs
      // of ASCII are a blank, a quote mark or a line end between two
      // characters, which a call to copy costs more than.
      if (i + 8 <= n && EightAsciiWithout(s + i, '\n')) {
        std::memcpy(o, s + i, 8);
        o += 8;
        i += 8;
        continue;
      }
      const std::uint8_t c = s[i++];
      *o++ = static_cast<char>(c);
      if (c == '\n') {  // the line starts after it
        line_in = i;
        line_out = static_cast<std::size_t>(o - begin);
      }
      continue;
    }
    char32_t cp = s[i];
    const std::size_t len = cp < 0x80                   ? 1
                            : CommonThreeBytes(s, n, i) ? (cp = ThreeBytes(s + i), 3)
                                                        : ReadUtf8(s, n, i, &cp);
    if (len == 0) {
      *bad = i;
      return false;
    }
    if (gathering) {
      cache.AskCodePoint(cp, unknown);
      i += len;
      continue;
    }
    const std::uint16_t state = cache.EncodedState(cp);
    if (state >= Cp932Cache::kFirstCode) {
      o = WriteEncoded(state, o);
      i += len;
      if (cp == '\n') {
        line_in = i;
        line_out = static_cast<std::size_t>(o - begin);
      }
      continue;
    }
    if (state != Cp932Cache::kRefused) {
      // Learnt as it is met; without a converter the pass only gathers.
      if (state == Cp932Cache::kUnknown && LearnAhead(cache, s, n, i)) continue;
      gathering = true;
      continue;
    }
    // The rest of the line must be well-formed and learnt before it goes
    // cluster by cluster.
    const std::size_t lf = utf8.find('\n', i);
    const std::size_t end = lf == std::string_view::npos ? n : lf + 1;
    for (std::size_t j = i; j < end;) {
      char32_t c = 0;
      const std::size_t l = ReadUtf8(s, n, j, &c);
      if (l == 0) {
        *bad = j;
        return false;
      }
      if (cache.EncodedState(c) != Cp932Cache::kUnknown || !LearnAhead(cache, s, n, j)) cache.AskCodePoint(c, unknown);
      j += l;
    }
    if (!unknown.empty()) {
      gathering = true;
      i = end;
      continue;
    }
    std::size_t w = line_out;
    ConvertByClusters(utf8.substr(line_in, end - line_in), begin, &w, taken);
    o = begin + w;
    i = line_in = end;
    line_out = w;
  }
  out.resize(static_cast<std::size_t>(o - begin));
  return true;
}

std::optional<std::string> CarryTable::ToEngine(std::string_view utf8, TextError* error) {
  if (!NoteUtf8(utf8, error)) return std::nullopt;
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  std::string out;
  std::vector<std::size_t> taken;  // slots this conversion handed out
  std::vector<char32_t> unknown;
  overflow_.clear();
  for (;;) {
    std::size_t bad = 0;
    if (!ConvertPass(utf8, out, taken, unknown, &bad)) {
      GiveBack(taken);
      overflow_.clear();
      // What the pass asked about is learnt all the same: nothing is left
      // asked and never answered for the next text.
      cache.LearnCodePoints(unknown, nullptr);
      FailUtf8(error, utf8, bad);
      return std::nullopt;
    }
    if (unknown.empty()) break;
    // Learn what the pass met first, then convert again from the start.
    GiveBack(taken);
    overflow_.clear();
    std::string why;
    if (!cache.LearnCodePoints(unknown, &why)) {
      FailPlainly(error, TextError::Kind::Other, Encoding::ShiftJis, why);
      return std::nullopt;
    }
    unknown.clear();
  }

  if (!overflow_.empty()) {
    const std::size_t wanted = code_of_.size() + overflow_.size();
    const std::size_t room = kAreaSize - used_.count();
    GiveBack(taken);
    overflow_.clear();
    if (TextError* e = Fail(error, TextError::Kind::TooManyToCarry, Encoding::ShiftJis,
                            std::to_string(wanted) + " different characters that Shift-JIS cannot hold; at most " +
                                std::to_string(room) + " fit")) {
      e->wanted = wanted;
      e->room = room;
    }
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> CarryTable::ToEngine(const DecodedText& text, TextError* error) {
  if (text.encoding != Encoding::ShiftJis) return ToEngine(text.text, error);
  if (!NoteShiftJis(text.text, error)) return std::nullopt;
  return text.text;
}

// DecodeToUtf8 while every character decodes: each one's UTF-8 from the
// cache as it is kept, packed, and a carried cluster's as the table keeps
// it. False, `out` as it was, at the first character that does not decode
// (or without a converter); the caller then goes character by character and
// says why.
bool CarryTable::DecodeHeld(std::string_view engine, std::string& out) const {
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  const std::uint32_t* const utf8 = cache.Utf8PackedTable();
  const auto* s = reinterpret_cast<const std::uint8_t*>(engine.data());
  const std::size_t n = engine.size();
  const bool carrying = !code_of_.empty();
  // A double-byte character takes three bytes of UTF-8, ASCII one.
  text_detail::PackedWriter writer(out, n + n / 2);
  for (std::size_t i = 0; i < n;) {
    if (writer.Short()) writer.Reserve(0, 3 * (n - i));  // three bytes for each left (half-width katakana)
    const std::uint8_t b = s[i];
    const std::size_t len = IsLeadByte(b) && i + 1 < n ? 2 : 1;
    const auto key = static_cast<std::uint16_t>(len == 1 ? b : b << 8 | s[i + 1]);
    if (carrying && len == 2 && b >= kFirstAreaLead && b <= kLastAreaLead) {
      const int slot = SlotOf(key);
      if (const std::string* cluster = slot < 0 ? nullptr : ClusterIn(static_cast<std::size_t>(slot))) {
        writer.PutBytes(*cluster);
        i += len;
        continue;
      }
    }
    std::uint32_t packed = utf8[key];
    if (packed == 0 && cache.Decoded(key) == Cp932Cache::kUnlearnt && cache.LearnKeysAhead(engine, i))
      packed = utf8[key];
    if (packed == 0) {
      writer.Abandon();
      return false;
    }
    writer.Put(packed);
    i += len;
  }
  writer.Finish();
  return true;
}

std::optional<std::string> CarryTable::DecodeToUtf8(std::string_view engine, bool strict, TextError* error,
                                                    std::vector<EngineChar>* chars) const {
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  if (std::string held; chars == nullptr && DecodeHeld(engine, held)) return held;
  const std::size_t n = engine.size();
  const bool carrying = !code_of_.empty();
  std::string out;
  std::vector<std::uint16_t> unknown;
  const std::size_t chars_before = chars != nullptr ? chars->size() : 0;
  const bool copy_ascii = chars == nullptr && AsciiReadAsItself(cache);
  const std::uint8_t* s = Bytes(engine);
  if (chars != nullptr) chars->reserve(chars_before + n);
  for (int pass = 0; pass < 2; ++pass) {
    const bool last = pass == 1;  // what is still unlearnt then does not decode
    // A double-byte character takes three bytes of UTF-8, ASCII one: room
    // for that is made at once, and more where a text needs it (half-width
    // katakana takes three for one, a carried cluster what it holds).
    out.resize(n + n / 2 + kUtf8Slack);
    char* o = out.data();
    // Makes room for `count` more bytes at o.
    const auto make_room = [&](std::size_t count) {
      const auto at = static_cast<std::size_t>(o - out.data());
      if (out.size() - at >= count) return;
      out.resize(std::max(out.size() + out.size() / 2, at + count + kUtf8Slack));
      o = out.data() + at;
    };
    std::size_t line = 1;
    bool gathering = false;
    if (chars != nullptr) chars->resize(chars_before);
    for (std::size_t i = 0; i < n;) {
      if (copy_ascii && !gathering && s[i] < 0x80) {
        const std::size_t end = AsciiRunEnd(s, n, i);
        make_room(end - i);
        std::memcpy(o, s + i, end - i);
        o += end - i;
        line += static_cast<std::size_t>(std::count(s + i, s + end, '\n'));
        i = end;
        continue;
      }
      const std::size_t len = EngineCharLength(engine, i);
      const std::uint16_t key = EngineKey(engine, i, len);
      if (gathering) {
        cache.AskKey(key, unknown);
        i += len;
        continue;
      }
      const int slot = carrying && len == 2 ? SlotOf(key) : -1;
      const char32_t cp = cache.Decoded(key);
      const std::string* cluster = slot >= 0 ? ClusterIn(static_cast<std::size_t>(slot)) : nullptr;
      const bool carried = cluster != nullptr;
      make_room(carried ? cluster->size() : kUtf8Slack);
      const auto at = static_cast<std::size_t>(o - out.data());  // where its UTF-8 starts
      if (carried) {
        o = std::copy(cluster->begin(), cluster->end(), o);
        if (chars != nullptr) {
          char32_t first = 0;
          ReadUtf8(Bytes(*cluster), cluster->size(), 0, &first);
          chars->push_back(CharAt(i, len, at, first));
        }
      } else if (cp < Cp932Cache::kUnlearnt) {
        o = WriteUtf8(cp, o);
        if (chars != nullptr) chars->push_back(CharAt(i, len, at, cp));
        if (cp == '\n' && len == 1) ++line;
      } else if (cp == Cp932Cache::kUnlearnt && !last) {
        // Learnt as it is met; without a converter the pass only gathers.
        if (!cache.LearnKeysAhead(engine, i) || cache.Decoded(key) == Cp932Cache::kUnlearnt) gathering = true;
        continue;
      } else if (!strict) {
        o = std::copy(kReplacement.begin(), kReplacement.end(), o);
        if (chars != nullptr) chars->push_back(CharAt(i, len, at, kReplacementCode));
      } else {
        const std::string_view bytes = engine.substr(i, len);
        const bool cut = len == 1 && IsLeadByte(static_cast<std::uint8_t>(engine[i]));
        if (TextError* e =
                Fail(error, cut ? TextError::Kind::CutCharacter : TextError::Kind::Undecodable, Encoding::ShiftJis,
                     cut ? "the text ends inside a Shift-JIS character (" + Hex(bytes) + ")"
                         : Hex(bytes) + " is not Shift-JIS",
                     line, i))
          e->bytes.assign(bytes);
        return std::nullopt;
      }
      i += len;
    }
    if (!gathering) {
      out.resize(static_cast<std::size_t>(o - out.data()));
      return out;
    }
    std::string why;
    if (!cache.LearnKeys(unknown, &why) && strict) {
      FailPlainly(error, TextError::Kind::Other, Encoding::ShiftJis, why);
      return std::nullopt;
    }
    unknown.clear();
  }
  return std::nullopt;  // not reached: the last pass gathers nothing
}

std::optional<std::string> CarryTable::ToShiftJisBytes(std::string_view engine, TextError* error) const {
  if (code_of_.empty()) return std::string(engine);
  std::string out;
  out.reserve(engine.size());
  std::size_t line = 1;
  for (std::size_t i = 0; i < engine.size();) {
    const std::size_t len = EngineCharLength(engine, i);
    const int slot = len == 2 ? SlotOf(EngineKey(engine, i, len)) : -1;
    if (const std::string* carried = slot >= 0 ? ClusterIn(static_cast<std::size_t>(slot)) : nullptr) {
      // Written as windows-31j writes it, a look-alike included (U+301C as
      // 0x81 0x60), when it can be written at all.
      const std::string& cluster = *carried;
      text_detail::ChainOutcome chain =
          text_detail::ChainFromUtf8(cluster, text_detail::WriteNames(Encoding::ShiftJis));
      if (!chain.converted) {
        if (TextError* e = Fail(error, TextError::Kind::Unwritable, Encoding::ShiftJis,
                                Describe(cluster) + " cannot be written in Shift-JIS", line, i)) {
          e->character = cluster;
          e->code_points = CodePoints(cluster);
        }
        return std::nullopt;
      }
      out += chain.out;
    } else {
      out.append(engine.substr(i, len));
      if (len == 1 && engine[i] == '\n') ++line;
    }
    i += len;
  }
  return out;
}

std::optional<std::string> CarryTable::FromEngine(std::string_view engine, Encoding target, TextError* error,
                                                  std::optional<std::uint8_t> form) const {
  if (target == Encoding::ShiftJis) return ToShiftJisBytes(engine, error);
  std::vector<const char*> names = text_detail::WriteNames(target);
  if (form) names = {names.at(*form)};
  // EUC-JP goes character by character straight from the engine's bytes, a
  // carried cluster as its code points; anything unusual goes the long way
  // below ...
  if (target == Encoding::EucJp) {
    std::function<const std::string*(std::uint16_t)> carried;
    if (!code_of_.empty()) {
      carried = [this](std::uint16_t key) -> const std::string* {
        const int slot = SlotOf(key);
        return slot < 0 ? nullptr : ClusterIn(static_cast<std::size_t>(slot));
      };
    }
    if (std::optional<text_detail::ChainOutcome> direct =
            text_detail::ChainFromEngineByCharacter(engine, names, carried))
      return std::move(direct->out);
  }
  // ... and plain ISO-2022-JP, its designations where the set changes.
  if (target == Encoding::Iso2022Jp && code_of_.empty() && std::string_view(names.front()) == "ISO-2022-JP") {
    if (std::optional<std::string> direct = text_detail::Iso2022JpFromEngineByCharacter(engine)) return direct;
  }
  std::optional<std::string> utf8 = DecodeToUtf8(engine, true, error);
  if (!utf8 || target == Encoding::Utf8) return utf8;
  text_detail::ChainOutcome chain = target == Encoding::EucJp ? text_detail::ChainFromUtf8ByCharacter(*utf8, names)
                                                              : text_detail::ChainFromUtf8(*utf8, names);
  if (chain.converted) return std::move(chain.out);
  const std::string name(DisplayName(target));
  if (!chain.any_converter) {
    FailPlainly(error, TextError::Kind::NoConverter, target,
                "this system cannot write " + name + " (no iconv converter)");
    return std::nullopt;
  }
  const std::size_t pos = chain.failure.consumed;
  const std::size_t line = LineAt(*utf8, pos);
  FailUnwritable(error, target, ClusterAt(*utf8, pos), line, EngineLineStart(engine, line));
  return std::nullopt;
}

std::string CarryTable::ToUtf8Lossy(std::string_view engine) const { return *DecodeToUtf8(engine, false, nullptr); }

std::string CarryTable::ToUtf8ByCharacter(std::string_view engine, std::vector<EngineChar>& chars) const {
  return *DecodeToUtf8(engine, false, nullptr, &chars);
}

std::optional<std::string> EncodeLike(const CarryTable& table, std::string_view engine, const DecodedText& source,
                                      TextError* error) {
  std::optional<std::string> out = table.FromEngine(engine, source.encoding, error, source.form);
  if (out && source.bom && source.encoding == Encoding::Utf8) out->insert(0, kUtf8Bom);
  return out;
}

std::uint8_t FormCount(Encoding encoding) {
  return static_cast<std::uint8_t>(text_detail::WriteNames(encoding).size());
}

void PlaceLater(TextError& error, std::size_t lines, std::size_t bytes) {
  if (error.line == 0) return;
  // The message starts with the place as Fail or FailOnLine wrote it.
  const std::string line = "line " + std::to_string(error.line);
  const std::string with_offset = line + ", byte offset " + std::to_string(error.offset) + ": ";
  std::string rest;
  bool has_offset = false;
  if (error.message.starts_with(with_offset)) {
    rest = error.message.substr(with_offset.size());
    has_offset = true;
  } else if (error.message.starts_with(line + ": ")) {
    rest = error.message.substr(line.size() + 2);
  } else {
    return;
  }
  error.line += lines;
  error.offset += bytes;
  error.message = "line " + std::to_string(error.line) +
                  (has_offset ? ", byte offset " + std::to_string(error.offset) : std::string()) + ": " + rest;
}

}  // namespace quibel
