#include "text/converter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "text/cp932_cache.h"
#include "text/packed_bytes.h"
#include "text/utf8.h"
#include "text/well_formed.h"
#include "text/zeroed_table.h"

namespace quibel::text_detail {

struct ConverterList {
  std::vector<std::unique_ptr<Converter>> open;
  std::vector<std::pair<const char*, const char*>> refused;  // names iconv_open refused

  Converter* Find(const char* to, const char* from) {
    for (auto& c : open)
      if (std::strcmp(c->to_, to) == 0 && std::strcmp(c->from_, from) == 0) return c.get();
    for (auto& [t, f] : refused)
      if (std::strcmp(t, to) == 0 && std::strcmp(f, from) == 0) return nullptr;
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) {
      refused.emplace_back(to, from);
      return nullptr;
    }
    open.push_back(std::unique_ptr<Converter>(new Converter(to, from, handle)));
    return open.back().get();
  }
};

Converter* Converter::For(const char* to, const char* from) {
  thread_local ConverterList list;
  return list.Find(to, from);
}

Converter::~Converter() { iconv_close(static_cast<iconv_t>(handle_)); }

ConvertOutcome Converter::Convert(std::string_view in, std::string& out) {
  iconv_t cd = static_cast<iconv_t>(handle_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::size_t out_start = out.size();
  out.resize(out_start + in.size() * 2 + 16);
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  std::size_t used = out_start;
  ConvertOutcome outcome;
  bool flushing = false;
  for (;;) {
    char* out_ptr = out.data() + used;
    std::size_t out_left = out.size() - used;
    const std::size_t result =
        flushing ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left) : iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    const int err = result == static_cast<std::size_t>(-1) ? errno : 0;
    used = static_cast<std::size_t>(out_ptr - out.data());
    if (err == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    if (err != 0) {
      outcome.error = err;
      break;
    }
    if (flushing) break;
    flushing = true;  // closes the shift state (ISO-2022-JP's ESC ( B)
  }
  outcome.consumed = in.size() - in_left;
  out.resize(used);
  return outcome;
}

std::vector<const char*> ReadNames(Encoding encoding) {
  switch (encoding) {
    case Encoding::EucJp:
      return {"EUC-JP", "EUC-JP-MS"};
    case Encoding::Iso2022Jp:
      // Reads everything plain ISO-2022-JP holds the same way, and also the
      // designations of JIS X 0212 and half-width katakana, which the plain
      // one copies into the text as they are.
      return {"ISO-2022-JP-2"};
    case Encoding::ShiftJis:
      return {"CP932"};
    case Encoding::Utf8:
      break;
  }
  return {"UTF-8"};
}

std::vector<const char*> WriteNames(Encoding encoding) {
  switch (encoding) {
    case Encoding::EucJp:
      return {"EUC-JP", "EUC-JP-MS"};
    case Encoding::Iso2022Jp:
      return {"ISO-2022-JP", "ISO-2022-JP-2"};
    case Encoding::ShiftJis:
      return {"CP932"};
    case Encoding::Utf8:
      break;
  }
  return {"UTF-8"};
}

bool DesignatesBeyondPlainIso2022Jp(std::string_view bytes) {
  constexpr char kEscape = 0x1B;
  // The designations plain ISO-2022-JP has: ASCII, JIS X 0201 Roman, JIS C
  // 6226 and JIS X 0208.
  constexpr std::string_view kPlain[] = {"\x1B(B", "\x1B(J", "\x1B$@", "\x1B$B"};
  for (std::size_t at = bytes.find(kEscape); at != std::string_view::npos; at = bytes.find(kEscape, at + 1)) {
    const std::string_view rest = bytes.substr(at);
    if (std::none_of(std::begin(kPlain), std::end(kPlain), [&](std::string_view p) { return rest.starts_with(p); }))
      return true;
  }
  return false;
}

namespace {

// What a converter from UTF-8 writes for each code point of the Basic
// Multilingual Plane, learnt the first time the code point is met: the bytes
// Packed; kUnasked, or kRefused when the converter stops at it.
struct CharacterWrites {
  static constexpr std::uint32_t kUnasked = 0, kRefused = 0xFF000000u;
  Converter* converter = nullptr;
  ZeroedTable<std::uint32_t> of{0x10000};
};
static_assert(CharacterWrites::kUnasked == 0, "a new table has asked nothing");

// The answers of kind `Answers` kept for `converter` in the calling thread.
template <typename Answers>
Answers& AnswersOf(Converter* converter) {
  thread_local std::vector<std::unique_ptr<Answers>> known;
  for (const auto& a : known)
    if (a->converter == converter) return *a;
  known.push_back(std::make_unique<Answers>());
  known.back()->converter = converter;
  return *known.back();
}

// Converts the one character `piece` alone; false when the converter stops.
bool ConvertAlone(Converter& converter, std::string_view piece, std::string& out) {
  return converter.Convert(piece, out).error == 0;
}

// Converter::Convert for a converter without shift states, character by
// character from what it wrote for each before: the same bytes, the same
// place where it stops.
ConvertOutcome ConvertByCharacter(Converter& converter, std::string_view in, std::string& out) {
  CharacterWrites& writes = AnswersOf<CharacterWrites>(&converter);
  const auto* s = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::size_t n = in.size();
  std::string one;
  PackedWriter writer(out, n);
  for (std::size_t i = 0; i < n;) {
    char32_t cp = s[i];
    const std::size_t len = cp < 0x80 ? 1 : ReadUtf8(s, n, i, &cp);
    if (len == 0) {  // not UTF-8: as the converter reads it
      one.clear();
      const ConvertOutcome rest = converter.Convert(in.substr(i), one);
      writer.PutBytes(one);
      writer.Finish();
      return {i + rest.consumed, rest.error};
    }
    std::uint32_t bytes = cp <= 0xFFFF ? writes.of[cp] : CharacterWrites::kUnasked;
    if (bytes == CharacterWrites::kUnasked) {
      one.clear();
      if (!ConvertAlone(converter, in.substr(i, len), one)) {
        bytes = CharacterWrites::kRefused;
      } else if (one.size() > kMostPackedBytes || one.empty() || cp > 0xFFFF) {
        writer.PutBytes(one);  // not kept: written as it came
        i += len;
        continue;
      } else {
        bytes = Packed(one);
      }
      if (cp <= 0xFFFF) writes.of[cp] = bytes;
    }
    if (bytes == CharacterWrites::kRefused) {
      writer.Finish();
      return {i, EILSEQ};
    }
    writer.Reserve(0, n - i);
    writer.Put(bytes);
    i += len;
  }
  writer.Finish();
  return {n, 0};
}

// The bytes of the EUC-JP character `lead` opens: 1 (ASCII), 2 (JIS X 0208
// and half-width katakana after SS2) or 3 (JIS X 0212 after SS3); 0 for a
// byte ReadEucJpByCharacter leaves to the converter.
std::size_t EucJpLength(std::uint8_t lead) {
  constexpr std::uint8_t kSs2 = 0x8E, kSs3 = 0x8F, kFirstLead = 0xA1, kLastLead = 0xFE;
  if (lead < 0x80) return 1;
  if (lead == kSs2 || (lead >= kFirstLead && lead <= kLastLead)) return 2;
  if (lead == kSs3) return 3;
  return 0;
}

// What a converter to UTF-8 reads each EUC-JP character of one or two bytes
// (by its bytes as one number) and of three (by its last two) as, packed as
// in CharacterWrites; learnt the first time the character is met.
struct CharacterReads {
  Converter* converter = nullptr;
  ZeroedTable<std::uint32_t> short_{0x10000};
  std::unordered_map<std::uint16_t, std::uint32_t> long_;
  bool ascii_as_itself = false;  // every ASCII byte reads as itself
  bool ascii_asked = false;
};

// The UTF-8 of one EUC-JP character, packed; kRefused when the converter
// does not read it alone as one code point of three UTF-8 bytes at most.
std::uint32_t ReadAlone(Converter& converter, std::string_view piece) {
  std::string one;
  if (converter.Convert(piece, one).error != 0 || one.empty() || one.size() > kMostPackedBytes)
    return CharacterWrites::kRefused;
  char32_t cp = 0;
  if (ReadUtf8(reinterpret_cast<const std::uint8_t*>(one.data()), one.size(), 0, &cp) != one.size())
    return CharacterWrites::kRefused;
  return Packed(one);
}

// EUC-JP `in` read character by character with `converter`, from what it
// read each as before; false when some character is not plainly one of
// EucJpLength or not read alone (the caller then converts all of `in`).
// EUC-JP has no shift states, so the text reads as its characters do.
bool ReadEucJpByCharacter(Converter& converter, std::string_view in, std::string& out) {
  CharacterReads& reads = AnswersOf<CharacterReads>(&converter);
  if (!reads.ascii_asked) {
    reads.ascii_as_itself = true;
    for (std::uint32_t b = 0; b < 0x80; ++b) {
      const char one = static_cast<char>(b);
      std::uint32_t& entry = reads.short_[b];
      if (entry == CharacterWrites::kUnasked) entry = ReadAlone(converter, std::string_view(&one, 1));
      reads.ascii_as_itself &= entry == PackedByte(static_cast<std::uint8_t>(b));
    }
    reads.ascii_asked = true;
  }
  const auto* s = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::size_t n = in.size();
  // A double-byte character takes three bytes of UTF-8, ASCII one.
  PackedWriter writer(out, n + n / 2);
  for (std::size_t i = 0; i < n;) {
    if (writer.Short()) writer.Reserve(0, 3 * (n - i));  // three bytes for each left, at most
    // ASCII is most often a line end or a quote mark between two
    // characters: one byte at a time costs less than a copy of the run.
    if (s[i] < 0x80 && reads.ascii_as_itself) {
      writer.PutByte(static_cast<char>(s[i++]));
      continue;
    }
    const std::size_t len = EucJpLength(s[i]);
    if (len == 0 || i + len > n) return false;
    std::uint32_t* entry = nullptr;
    if (len < 3) {
      entry = &reads.short_[len == 1 ? s[i] : static_cast<std::uint16_t>(s[i] << 8 | s[i + 1])];
    } else {
      entry = &reads.long_[static_cast<std::uint16_t>(s[i + 1] << 8 | s[i + 2])];
    }
    if (*entry == CharacterWrites::kUnasked) *entry = ReadAlone(converter, in.substr(i, len));
    const std::uint32_t packed = *entry;
    if (packed == CharacterWrites::kRefused) return false;
    writer.Put(packed);
    i += len;
  }
  writer.Finish();
  return true;
}

// Plain ISO-2022-JP: ASCII after its designation, JIS X 0208 pairs after
// theirs.
constexpr std::string_view kDesignateAscii = "\x1B(B";
constexpr std::string_view kDesignateJisX0208 = "\x1B$B";

// ISO-2022-JP `in` read character by character with `converter`, from what
// it read each as before (ASCII alone, a JIS X 0208 pair after its
// designation; both kept in CharacterReads, a pair by its two bytes). False
// at anything else -- another designation, a byte outside the set in use, a
// cut pair -- and the caller then converts all of `in`. The converter's
// state is the set designated, so the text reads as its characters do.
bool ReadJisByCharacter(Converter& converter, std::string_view in, std::string& out) {
  CharacterReads& reads = AnswersOf<CharacterReads>(&converter);
  const auto* s = reinterpret_cast<const std::uint8_t*>(in.data());
  const std::size_t n = in.size();
  // A pair takes three bytes of UTF-8, ASCII one, a designation none.
  PackedWriter writer(out, n + n / 2);
  bool in_pairs = false;  // JIS X 0208 designated, else ASCII
  std::string piece;
  for (std::size_t i = 0; i < n;) {
    if (writer.Short()) writer.Reserve(0, 3 * (n - i));  // three bytes for each left, at most
    const std::string_view rest = in.substr(i);
    std::uint32_t* entry = nullptr;
    std::size_t len = 1;
    if (s[i] == 0x1B) {
      if (rest.starts_with(kDesignateAscii)) {
        in_pairs = false;
      } else if (rest.starts_with(kDesignateJisX0208)) {
        in_pairs = true;
      } else {
        return false;
      }
      i += kDesignateAscii.size();
      continue;
    }
    if (in_pairs) {
      if (rest.size() < 2 || !IsJisByte(s[i]) || !IsJisByte(s[i + 1])) return false;
      len = 2;
      entry = &reads.short_[static_cast<std::uint16_t>(s[i] << 8 | s[i + 1])];
      if (*entry == CharacterWrites::kUnasked) {
        piece.assign(kDesignateJisX0208);
        piece.append(rest.substr(0, 2));
        *entry = ReadAlone(converter, piece);
      }
    } else {
      if (s[i] >= 0x80) return false;
      entry = &reads.short_[s[i]];
      if (*entry == CharacterWrites::kUnasked) *entry = ReadAlone(converter, rest.substr(0, 1));
    }
    const std::uint32_t packed = *entry;
    if (packed == CharacterWrites::kRefused) return false;
    writer.Put(packed);
    i += len;
  }
  writer.Finish();
  return true;
}

// What a converter from UTF-8 writes for each engine character (by its
// EngineKey), packed as in CharacterWrites: the bytes it writes for the one
// code point windows-31j reads the character as. Learnt the first time the
// character is met; kRefused where either step does not plainly go.
struct EngineWrites {
  Converter* converter = nullptr;
  ZeroedTable<std::uint32_t> of{0x10000};
  bool ascii_as_itself = false;  // every ASCII byte is written as itself
  bool ascii_asked = false;
};

// Lead bytes of the user-defined area, whose codes carry the clusters
// windows-31j cannot hold.
constexpr bool IsAreaLead(std::uint8_t b) { return b >= 0xF0 && b <= 0xF9; }

// The packed bytes `converter` writes for the one code point `cp`, from the
// thread's CharacterWrites (asking the converter when it has not met it);
// kRefused when it refuses it or writes more than one entry holds.
std::uint32_t WriteOf(Converter& converter, CharacterWrites& writes, char32_t cp) {
  if (cp > 0xFFFF) return CharacterWrites::kRefused;
  std::uint32_t& entry = writes.of[cp];
  if (entry != CharacterWrites::kUnasked) return entry;
  char utf8[4];
  const std::string_view piece(utf8, static_cast<std::size_t>(WriteUtf8(cp, utf8) - utf8));
  std::string one;
  if (!ConvertAlone(converter, piece, one)) return entry = CharacterWrites::kRefused;
  // Written, but not as one entry holds it: ConvertByCharacter writes such a
  // one as it comes each time, so it is not kept.
  if (one.empty() || one.size() > kMostPackedBytes) return CharacterWrites::kRefused;
  return entry = Packed(one);
}

// Fills the entries of `of` (kUnasked where nothing is known) for the
// engine characters of `engine` from `i` on (kLearnAhead bytes) not met yet:
// their code points learnt from windows-31j in one batch, then `answer(cp)`
// gives each entry; kRefused for a character that does not decode.
template <typename Answer>
void LearnByEngineKey(ZeroedTable<std::uint32_t>& of, std::string_view engine, std::size_t i, Answer answer) {
  Cp932Cache& cache = Cp932Cache::ForThisThread();
  cache.LearnKeysAhead(engine, i);
  const std::size_t end = std::min(engine.size(), i + kLearnAhead);
  for (std::size_t j = i; j < end; j += EngineCharLength(engine, j)) {
    const std::uint16_t key = EngineKey(engine, j, EngineCharLength(engine, j));
    if (std::uint32_t& entry = of[key]; entry == CharacterWrites::kUnasked) {
      const char32_t cp = cache.Decoded(key);
      entry = cp == Cp932Cache::kNone || cp == Cp932Cache::kUnlearnt ? CharacterWrites::kRefused : answer(cp);
    }
  }
}

// Fills the entries of `writes` for the engine characters from `i` on:
// each written alone by the converter.
void LearnEngineWrites(EngineWrites& writes, CharacterWrites& by_code_point, std::string_view engine, std::size_t i) {
  LearnByEngineKey(writes.of, engine, i, [&](char32_t cp) { return WriteOf(*writes.converter, by_code_point, cp); });
}

// Converter::Convert of the UTF-8 of the engine text `engine` by the
// converter of `writes`, without the UTF-8: each engine character written
// from its entry. False when some character is refused (the caller then
// converts through UTF-8, which says what and where).
bool WriteEngineByCharacter(EngineWrites& writes, std::string_view engine, std::string& out,
                            const std::function<const std::string*(std::uint16_t key)>& carried) {
  CharacterWrites& by_code_point = AnswersOf<CharacterWrites>(writes.converter);
  if (!writes.ascii_asked) {
    std::string ascii(0x80, '\0');
    for (std::size_t b = 0; b < ascii.size(); ++b) ascii[b] = static_cast<char>(b);
    LearnEngineWrites(writes, by_code_point, ascii, 0);
    writes.ascii_as_itself = true;
    for (std::uint32_t b = 0; b < 0x80; ++b)
      writes.ascii_as_itself &= writes.of[b] == PackedByte(static_cast<std::uint8_t>(b));
    writes.ascii_asked = true;
  }
  const auto* s = reinterpret_cast<const std::uint8_t*>(engine.data());
  const std::size_t n = engine.size();
  // EUC-JP is never longer than windows-31j but for JIS X 0212 (three
  // bytes for two) and half-width katakana (two for one).
  PackedWriter writer(out, n);
  std::string cluster_bytes;  // a carried cluster's, converted apart
  for (std::size_t i = 0; i < n;) {
    if (writer.Short()) writer.Reserve(0, 2 * (n - i));  // twice the bytes left, at most
    const std::uint8_t b = s[i];
    // ASCII is most often a line end or a quote mark between two
    // characters: one byte at a time costs less than a copy of the run.
    if (b < 0x80 && writes.ascii_as_itself) {
      writer.PutByte(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t len = IsLeadByte(b) && i + 1 < n ? 2 : 1;
    const std::uint16_t key = len == 1 ? b : static_cast<std::uint16_t>(b << 8 | s[i + 1]);
    if (const std::string* cluster = carried && len == 2 && IsAreaLead(b) ? carried(key) : nullptr) {
      cluster_bytes.clear();
      if (ConvertByCharacter(*writes.converter, *cluster, cluster_bytes).error != 0) {
        writer.Abandon();
        return false;
      }
      writer.PutBytes(cluster_bytes);
      i += len;
      continue;
    }
    if (writes.of[key] == CharacterWrites::kUnasked) LearnEngineWrites(writes, by_code_point, engine, i);
    const std::uint32_t packed = writes.of[key];
    if (packed == CharacterWrites::kRefused) {
      writer.Abandon();
      return false;
    }
    writer.Put(packed);
    i += len;
  }
  writer.Finish();
  return true;
}

// What the plain ISO-2022-JP converter writes for each engine character
// alone, by EngineKey: kAsciiByte | the byte, kJisPair | the pair (first byte
// high), or kRefused for anything else (a character it refuses, another
// set). Learnt the first time the character is met.
struct JisWrites {
  static constexpr std::uint32_t kAsciiByte = 1u << 16, kJisPair = 2u << 16;
  Converter* converter = nullptr;
  ZeroedTable<std::uint32_t> of{0x10000};
};

// The entry of JisWrites for the code point `cp`, asking the converter.
std::uint32_t JisWriteOf(Converter& converter, char32_t cp) {
  char utf8[4];
  const std::string_view piece(utf8, static_cast<std::size_t>(WriteUtf8(cp, utf8) - utf8));
  std::string one;
  if (!ConvertAlone(converter, piece, one)) return CharacterWrites::kRefused;
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(one[k]); };
  if (one.size() == 1 && byte(0) < 0x80 && byte(0) != 0x1B) return JisWrites::kAsciiByte | byte(0);
  const std::size_t pair_end = kDesignateJisX0208.size() + 2;
  if (one.size() == pair_end + kDesignateAscii.size() && one.starts_with(kDesignateJisX0208) &&
      std::string_view(one).substr(pair_end) == kDesignateAscii)
    return JisWrites::kJisPair | static_cast<std::uint32_t>(byte(3) << 8 | byte(4));
  return CharacterWrites::kRefused;
}

// Fills the entries of `writes` for the engine characters from `i` on:
// each written alone by the plain ISO-2022-JP converter.
void LearnJisWrites(JisWrites& writes, std::string_view engine, std::size_t i) {
  LearnByEngineKey(writes.of, engine, i, [&](char32_t cp) { return JisWriteOf(*writes.converter, cp); });
}

// The UTF-8 of engine text written by the plain ISO-2022-JP converter of
// `writes`, without the UTF-8: character by character, the designations
// where the set changes. False when some character is refused or in
// another set (the caller then converts through UTF-8).
bool WriteJisByCharacter(JisWrites& writes, std::string_view engine, std::string& out) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(engine.data());
  const std::size_t n = engine.size();
  bool in_pairs = false;  // JIS X 0208 designated, else ASCII
  out.reserve(out.size() + n + n / 4);
  for (std::size_t i = 0; i < n;) {
    const std::size_t len = EngineCharLength(engine, i);
    const std::uint16_t key = EngineKey(engine, i, len);
    if (writes.of[key] == CharacterWrites::kUnasked) LearnJisWrites(writes, engine, i);
    const std::uint32_t entry = writes.of[key];
    if (entry == CharacterWrites::kRefused) return false;
    const bool pair = (entry & JisWrites::kJisPair) != 0;
    if (pair != in_pairs) out += pair ? kDesignateJisX0208 : kDesignateAscii;
    in_pairs = pair;
    if (pair) out.push_back(static_cast<char>(entry >> 8 & 0xFF));
    out.push_back(static_cast<char>(entry & 0xFF));
    i += len;
    // A run of ASCII in ASCII: as it is.
    if (!pair) {
      std::size_t end = i;
      while (end < n && s[end] < 0x80 && writes.of[s[end]] == (JisWrites::kAsciiByte | s[end])) ++end;
      out.append(engine.substr(i, end - i));
      i = end;
    }
  }
  if (in_pairs) out += kDesignateAscii;
  return true;
}

ChainOutcome Chain(std::string_view in, const std::vector<const char*>& names, bool to_utf8, bool by_character) {
  ChainOutcome chain;
  for (const char* name : names) {
    Converter* converter = to_utf8 ? Converter::For("UTF-8", name) : Converter::For(name, "UTF-8");
    if (converter == nullptr) {
      ++chain.used;
      continue;
    }
    chain.any_converter = true;
    chain.out.clear();
    chain.failure = by_character ? ConvertByCharacter(*converter, in, chain.out) : converter->Convert(in, chain.out);
    if (chain.failure.error == 0) {
      chain.converted = true;
      break;
    }
    ++chain.used;
  }
  if (!chain.converted) chain.out.clear();
  return chain;
}

}  // namespace

ChainOutcome ChainToUtf8(std::string_view in, const std::vector<const char*>& names) {
  return Chain(in, names, true, false);
}

ChainOutcome ChainFromUtf8(std::string_view in, const std::vector<const char*>& names) {
  return Chain(in, names, false, false);
}

namespace {

// `in` read by `by_character` with the first of ReadNames(encoding)'s
// converters; nothing where it does not read all of `in`.
std::optional<ChainOutcome> ReadByCharacter(std::string_view in, Encoding encoding,
                                            bool (*by_character)(Converter&, std::string_view, std::string&)) {
  Converter* converter = Converter::For("UTF-8", ReadNames(encoding).front());
  ChainOutcome chain;
  if (converter == nullptr || !by_character(*converter, in, chain.out)) return std::nullopt;
  chain.any_converter = chain.converted = true;
  chain.failure.consumed = in.size();
  return chain;
}

// ChainToUtf8(in, ReadNames(encoding)), read by `by_character` where it
// reads all of `in`.
ChainOutcome ReadByCharacterFirst(std::string_view in, Encoding encoding,
                                  bool (*by_character)(Converter&, std::string_view, std::string&)) {
  if (std::optional<ChainOutcome> chain = ReadByCharacter(in, encoding, by_character)) return std::move(*chain);
  return ChainToUtf8(in, ReadNames(encoding));
}

}  // namespace

ChainOutcome ChainIso2022JpToUtf8(std::string_view in) {
  return ReadByCharacterFirst(in, Encoding::Iso2022Jp, ReadJisByCharacter);
}

ChainOutcome ChainEucJpToUtf8(std::string_view in) {
  return ReadByCharacterFirst(in, Encoding::EucJp, ReadEucJpByCharacter);
}

std::optional<ChainOutcome> EucJpToUtf8ByCharacter(std::string_view in) {
  return ReadByCharacter(in, Encoding::EucJp, ReadEucJpByCharacter);
}

ChainOutcome ChainFromUtf8ByCharacter(std::string_view in, const std::vector<const char*>& names) {
  return Chain(in, names, false, true);
}

std::optional<std::string> Iso2022JpFromEngineByCharacter(std::string_view engine) {
  Converter* converter = Converter::For("ISO-2022-JP", "UTF-8");
  if (converter == nullptr) return std::nullopt;
  std::string out;
  if (!WriteJisByCharacter(AnswersOf<JisWrites>(converter), engine, out)) return std::nullopt;
  return out;
}

std::optional<ChainOutcome> ChainFromEngineByCharacter(
    std::string_view engine, const std::vector<const char*>& names,
    const std::function<const std::string*(std::uint16_t key)>& carried) {
  ChainOutcome chain;
  for (const char* name : names) {
    if (Converter* converter = Converter::For(name, "UTF-8"); converter != nullptr) {
      chain.any_converter = true;
      chain.out.clear();
      if (WriteEngineByCharacter(AnswersOf<EngineWrites>(converter), engine, chain.out, carried)) {
        chain.converted = true;
        chain.failure.consumed = engine.size();
        return chain;
      }
    }
    ++chain.used;
  }
  return std::nullopt;
}

}  // namespace quibel::text_detail
