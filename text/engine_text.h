// Any reply a user has, as the engine's bytes, and the engine's output back.
//
// The engine works on Shift-JIS (windows-31j) bytes and counts widths in
// bytes. A Unicode text reaches it one extended grapheme cluster at a time: a
// cluster every code point of which windows-31j holds and gives back
// unchanged is converted as usual; any other cluster (an emoji with its
// modifiers, a flag, a letter with combining marks, a character windows-31j
// folds onto another such as U+301C or U+2212) is carried as one double-byte
// code of the user-defined area (lead 0xF0-0xF9) that no text of the run uses
// itself, and put back exactly as it came on the way out. So it counts two
// columns and the engine never splits it.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/encoding.h"

namespace quibel {

// Why a text could not be converted, and where: `message` in English, and
// the parts a caller needs to word it in another language.
struct TextError {
  enum class Kind {
    Other,           // nothing but `message` (a system's refusal)
    Undecodable,     // `bytes` at the place are not `encoding`
    CutCharacter,    // the text ends inside a character of `encoding`: `bytes`
    Unwritable,      // `encoding` cannot write `character`
    TooManyToCarry,  // `wanted` different characters to carry, room for `room`
    CodeInUse,       // a text uses the user-defined code `bytes` that carries `character`
    NoConverter,     // this system cannot convert `encoding`
  };
  Kind kind = Kind::Other;
  std::string message;   // one sentence, starting with the place when there is one
  std::size_t line = 0;  // 1-based line of the place; 0 when there is none
  // Bytes from the start of the text to the place; for a character the
  // target encoding cannot write, to the start of its line.
  std::size_t offset = 0;
  Encoding encoding = Encoding::ShiftJis;  // the encoding read or written at the place
  std::string bytes;                       // the bytes at the place (Undecodable, CutCharacter, CodeInUse)
  std::string character;                   // the character (UTF-8, a whole grapheme cluster)
  std::vector<char32_t> code_points;       // of `character`
  std::size_t wanted = 0, room = 0;        // TooManyToCarry
  // The encoding was detected, not named by the user, who may name another.
  bool detected = false;
  // The text of the run the place is in (its line counts from that text's
  // first line).
  enum class Text { Reply, Signature, DateLine, Headings };
  Text text = Text::Reply;
};

// A text as read from a file or the clipboard, decoded.
struct DecodedText {
  Encoding encoding = Encoding::ShiftJis;
  bool bom = false;  // a UTF-8 byte-order mark was taken off the front
  // Which form of its encoding writes the text back as it came: 0 the plain
  // one; 1 EUC-JP with the NEC and IBM rows, or ISO-2022-JP-2.
  std::uint8_t form = 0;
  // UTF-8 (without the mark) for a Unicode encoding; for Shift-JIS the bytes
  // exactly as they came, never converted.
  std::string text;
  // Shift-JIS the user named: its bytes were taken as they came, unchecked,
  // so the result is not checked either.
  bool unchecked = false;
};

// Decodes `bytes` in `forced`, or in the encoding DetectEncoding finds
// (pure ASCII in `for_ascii`, the locale's encoding). Nothing, with `error`
// naming the line and byte offset and why, when the bytes do not decode: no
// byte is dropped or replaced. Detected Shift-JIS must hold together as
// Shift-JIS (FindMalformedShiftJis) and decode as windows-31j (its single
// bytes 0x80, 0xA0, 0xFD-0xFF too); Shift-JIS the user names is taken as it
// comes (`unchecked`).
std::optional<DecodedText> DecodeText(std::string_view bytes, std::optional<Encoding> forced, Encoding for_ascii,
                                      TextError* error = nullptr);
// DecodeText taking the bytes over: a text kept as it came (UTF-8,
// Shift-JIS) keeps their storage instead of a copy. `bytes` is left
// unspecified.
std::optional<DecodedText> DecodeOwnedText(std::string&& bytes, std::optional<Encoding> forced, Encoding for_ascii,
                                           TextError* error = nullptr);
// The same with pure ASCII in UTF-8 when `locale_is_utf8`, else in Shift-JIS.
std::optional<DecodedText> DecodeText(std::string_view bytes, std::optional<Encoding> forced, bool locale_is_utf8,
                                      TextError* error = nullptr);

// One character of engine text as decoded: where its bytes are, where its
// UTF-8 starts, and its first code point.
struct EngineChar {
  std::uint32_t pos = 0;   // first byte in the engine text
  std::uint32_t utf8 = 0;  // first byte of its UTF-8 in the decoded text
  char32_t code = 0;       // first code point of its UTF-8 (U+FFFD when it does not decode)
  std::uint8_t len = 0;    // 1 or 2 bytes
};

// The codes that carry clusters in one run. Several texts pass through one
// run (the reply, the signature, the heading text): note every one of them
// first, so that no carrying code is one a text uses itself, then convert
// them, then convert the engine's output back with the same table.
class CarryTable {
 public:
  // Codes of the user-defined area: lead 0xF0-0xF9, trail 0x40-0x7E, 0x80-0xFC.
  static constexpr std::size_t kAreaSize = 1880;

  // Notes the codes of the user-defined area a Shift-JIS text uses. False
  // when one of them already carries a cluster (a text noted after the
  // conversions began).
  bool NoteShiftJis(std::string_view bytes, TextError* error = nullptr);
  // Notes the private-use code points (U+E000-U+E757) of a UTF-8 text, which
  // windows-31j maps onto the user-defined area.
  bool NoteUtf8(std::string_view utf8, TextError* error = nullptr);
  bool Note(const DecodedText& text, TextError* error = nullptr);

  // The engine form of UTF-8 text (noting it first). Nothing when the text
  // is not valid UTF-8, or when the run holds more distinct clusters to
  // carry than there are free codes: then nothing of the text is kept.
  std::optional<std::string> ToEngine(std::string_view utf8, TextError* error = nullptr);
  // The engine form of a decoded text: Shift-JIS bytes as they are.
  std::optional<std::string> ToEngine(const DecodedText& text, TextError* error = nullptr);

  // The engine's output in `target`, every carried code put back. Shift-JIS
  // output keeps every other byte as it is, and writes a carried cluster as
  // windows-31j writes it, a look-alike included (U+301C as 0x81 0x60).
  // Nothing when some bytes do not decode (Unicode targets) or a character
  // cannot be written in `target`; `error` names it and its line. EUC-JP and
  // ISO-2022-JP are written in the first of their forms that takes all of
  // `engine`, or with `form`, in that form alone.
  std::optional<std::string> FromEngine(std::string_view engine, Encoding target, TextError* error = nullptr,
                                        std::optional<std::uint8_t> form = std::nullopt) const;

  // The engine's output as UTF-8 for display: what does not decode (a lone
  // lead byte at the very end too) becomes U+FFFD, one per engine character.
  std::string ToUtf8Lossy(std::string_view engine) const;
  // ToUtf8Lossy, character by character: appends one EngineChar to `chars`
  // for every engine character, in order (a carried code is one character,
  // its whole cluster its UTF-8).
  std::string ToUtf8ByCharacter(std::string_view engine, std::vector<EngineChar>& chars) const;

  // The cluster (UTF-8) the code lead/trail carries, or empty.
  std::string CarriedCluster(std::uint8_t lead, std::uint8_t trail) const;

  // How many distinct clusters carry a code.
  std::size_t carried_count() const { return code_of_.size(); }

 private:
  // Index of a code of the user-defined area, 0-1879; -1 when not one.
  static int SlotOf(std::uint16_t key);
  static std::uint16_t KeyOf(std::size_t slot);
  // The cluster `slot` carries; nullptr when it carries none.
  const std::string* ClusterIn(std::size_t slot) const {
    return slot < cluster_of_.size() && !cluster_of_[slot].empty() ? &cluster_of_[slot] : nullptr;
  }

  // The slot carrying `cluster`, taking a free one for a new cluster; -1
  // when none is free (the cluster is counted in overflow_).
  int Carry(std::string_view cluster, std::vector<std::size_t>& taken);
  void GiveBack(std::vector<std::size_t>& taken);
  bool MarkUsed(std::size_t slot, std::size_t offset, std::size_t line, TextError* error);
  // One pass of ToEngine (see the definition).
  bool ConvertPass(std::string_view utf8, std::string& out, std::vector<std::size_t>& taken,
                   std::vector<char32_t>& unknown, std::size_t* bad);
  // Converts one line of UTF-8 (valid, every code point learnt) cluster by
  // cluster, writing at out + *w.
  void ConvertByClusters(std::string_view line, char* out, std::size_t* w, std::vector<std::size_t>& taken);
  // `chars`, when given, gets one EngineChar per engine character.
  std::optional<std::string> DecodeToUtf8(std::string_view engine, bool strict, TextError* error,
                                          std::vector<EngineChar>* chars = nullptr) const;
  std::optional<std::string> ToShiftJisBytes(std::string_view engine, TextError* error) const;
  // DecodeToUtf8 of text whose every character decodes (see the definition).
  bool DecodeHeld(std::string_view engine, std::string& out) const;

  std::bitset<kAreaSize> used_;  // codes the texts use themselves
  // The cluster a slot carries, empty when free; only as long as the
  // highest slot handed out.
  std::vector<std::string> cluster_of_;
  std::unordered_map<std::string, std::size_t> code_of_;  // cluster -> slot
  std::unordered_set<std::string> overflow_;              // clusters of the current conversion no code was left for
  std::size_t next_free_ = 0;                             // no free slot below it
  std::vector<char> breaks_;                              // scratch for the cluster breaks of a line
};

// The bytes to write for the engine's output of a text that was decoded as
// `source`: in its encoding and the form of it the text came in, with its
// byte-order mark.
std::optional<std::string> EncodeLike(const CarryTable& table, std::string_view engine, const DecodedText& source,
                                      TextError* error = nullptr);

// How many forms `encoding` is written in (DecodedText::form is below it).
std::uint8_t FormCount(Encoding encoding);

// `error` for a text that starts after `lines` line feeds and `bytes` bytes
// of a longer one: its line, offset and message count from the longer one's
// start.
void PlaceLater(TextError& error, std::size_t lines, std::size_t bytes);

}  // namespace quibel
