// One iconv conversion of the calling thread, opened on its first use and
// kept open: glibc loads the module of an encoding only when a converter for
// it is opened, so a run loads no module its texts do not need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.h"

namespace quibel::text_detail {

struct ConvertOutcome {
  std::size_t consumed = 0;  // bytes of the input converted (all when error is 0)
  int error = 0;             // 0, or EILSEQ / EINVAL where the input stopped converting
};

class Converter {
 public:
  // The converter from `from` to `to` (iconv names, string literals) of the
  // calling thread; nothing when the system cannot convert between them.
  static Converter* For(const char* to, const char* from);

  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter();

  // Converts `in` from a fresh shift state, appending to `out`; stops at the
  // first sequence that does not convert, having appended what came before
  // it. The output's shift state is closed only when all of `in` converted.
  ConvertOutcome Convert(std::string_view in, std::string& out);

 private:
  Converter(const char* to, const char* from, void* handle) : to_(to), from_(from), handle_(handle) {}
  const char* to_;
  const char* from_;
  void* handle_;
  friend struct ConverterList;
};

// A whole text converted with each of several converters in turn, until one
// takes all of it.
struct ChainOutcome {
  bool converted = false;
  std::string out;
  ConvertOutcome failure;      // where the last converter tried stopped
  bool any_converter = false;  // false when the system has none of them
  std::size_t used = 0;        // the index in the names of the one that took it
};

// iconv's names for reading `encoding` (EUC-JP or ISO-2022-JP), in the order
// they are tried: the plain form first, then a wider one for texts the plain
// one refuses (EUC-JP with the NEC and IBM rows; ISO-2022-JP with JIS X 0212
// and half-width katakana).
std::vector<const char*> ReadNames(Encoding encoding);
// ... and for writing it. A text read by ReadNames(encoding)[i] is written
// back as it came by WriteNames(encoding)[i] (EUC-JP); ISO-2022-JP is read by
// one name and written by the plain form unless it designates more.
std::vector<const char*> WriteNames(Encoding encoding);

// True when ISO-2022-JP `bytes` designate a set plain ISO-2022-JP lacks
// (JIS X 0212, half-width katakana, ...): only the wider form writes it back.
bool DesignatesBeyondPlainIso2022Jp(std::string_view bytes);

// Converts `in` in the encoding named by each of `names` to UTF-8.
ChainOutcome ChainToUtf8(std::string_view in, const std::vector<const char*>& names);
// ChainToUtf8(in, ReadNames(Encoding::EucJp)), reading character by
// character where the plain form reads every character alone: iconv is
// asked once a thread for each character, and the answer kept.
ChainOutcome ChainEucJpToUtf8(std::string_view in);
// The character-by-character reading of ChainEucJpToUtf8 alone: nothing
// where some character is not plainly EUC-JP or not read alone as one code
// point. A text it reads holds together as EUC-JP (FindMalformedEucJp finds
// nothing in it).
std::optional<ChainOutcome> EucJpToUtf8ByCharacter(std::string_view in);
// ChainToUtf8(in, ReadNames(Encoding::Iso2022Jp)), reading character by
// character where the text holds only ASCII and JIS X 0208 (plain
// ISO-2022-JP): iconv is asked once a thread for each character, and the
// answer kept.
ChainOutcome ChainIso2022JpToUtf8(std::string_view in);
// Converts UTF-8 `in` to the encoding named by each of `names`.
ChainOutcome ChainFromUtf8(std::string_view in, const std::vector<const char*>& names);
// ChainFromUtf8 for encodings without shift states (EUC-JP), which write
// each character alike wherever it stands: iconv is asked once a thread for
// each character, and the answer kept.
ChainOutcome ChainFromUtf8ByCharacter(std::string_view in, const std::vector<const char*>& names);

// ChainFromUtf8ByCharacter of the UTF-8 of engine text (windows-31j) in
// which nothing is carried, without making the UTF-8: each engine character
// is written as the converter writes the code point windows-31j reads it
// as, both answers asked once a thread and kept. Nothing when some
// character does not go so in any of the forms (a byte that does not
// decode, a character every form refuses): the caller then converts through
// UTF-8, which says what and where.
// `carried`, when given, names the cluster (UTF-8) an engine character
// carries, or nullptr; such a cluster is written code point by code point
// as ChainFromUtf8ByCharacter writes it.
std::optional<ChainOutcome> ChainFromEngineByCharacter(
    std::string_view engine, const std::vector<const char*>& names,
    const std::function<const std::string*(std::uint16_t key)>& carried = nullptr);

// ChainFromUtf8(UTF-8 of `engine`, {"ISO-2022-JP"}) for engine text in
// which nothing is carried, without making the UTF-8: character by
// character from what the converter wrote for each alone, with the
// designations where the set changes between ASCII and JIS X 0208. Nothing
// when some character is refused or needs another set: the caller then
// converts through UTF-8.
std::optional<std::string> Iso2022JpFromEngineByCharacter(std::string_view engine);

// What DetectEncoding learnt on its way that decoding the text needs again.
struct DetectionWork {
  bool valid_utf8 = false;          // the whole text was found well-formed UTF-8
  std::optional<ChainOutcome> euc;  // the EUC-JP text converted to UTF-8, when that decided it
};

// DetectEncoding, keeping in `work` what it found so that the text is not
// read again to decode it.
Encoding DetectEncoding(std::string_view bytes, Encoding for_ascii, DetectionWork& work);

}  // namespace quibel::text_detail
