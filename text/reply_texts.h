// The texts of one run -- the reply, the signature, the heading text and the
// date line -- turned into the engine's bytes together, and the run's output
// turned back into the reply's own encoding and line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/byte_sink.h"
#include "text/date_text.h"
#include "text/engine_text.h"
#include "text/well_formed.h"

namespace quibel {

class ReplyTexts {
 public:
  // The reply as decoded; every other text is added before Convert().
  explicit ReplyTexts(DecodedText source);

  // A signature file's text, decoded in its own encoding.
  void AddSignature(DecodedText signature) { signature_ = std::move(signature); }
  // The heading text: Shift-JIS bytes as the settings file keeps them, or
  // UTF-8 as typed.
  void AddHeadingsShiftJis(std::string bytes);
  void AddHeadingsUtf8(std::string utf8);
  // The heading text as typed in `encoding` (the locale's); bytes that do
  // not decode make Convert() fail.
  void AddHeadings(std::string bytes, Encoding encoding);
  // The date line's text for `day`; in the weekday's English name where the
  // reply's encoding cannot hold the user's.
  void AddDate(const CalendarDay& day);
  // ... where `utf8` is the date line the user's locale gives for `day`.
  void AddDate(const CalendarDay& day, std::string utf8);

  // Makes the engine's bytes of every text with one carry table; false, with
  // the reason, when a text cannot be converted (too many characters to
  // carry, bytes that do not decode).
  bool Convert(TextError* error = nullptr);

  // The engine's bytes, after Convert(). A reply without any CR, or without
  // any LF, is given as its CR LF twin, so that an empty line ends a
  // paragraph as in CR LF text. Convert() lets go of the decoded reply's
  // text, which is no longer needed.
  const std::string& source() const { return source_engine_; }
  // The engine's bytes of the reply, taken away (the caller keeps the one copy).
  std::string TakeSource() { return std::move(source_engine_); }
  const std::optional<std::string>& signature() const { return signature_engine_; }
  const std::string& headings() const { return headings_engine_; }
  const std::string& date() const { return date_engine_; }

  // The reply had no CR at all: its output's CR LF become LF.
  bool lf_only() const { return bare_end_ == '\n'; }
  // The reply had CR but no LF at all: its output's CR LF become CR.
  bool cr_only() const { return bare_end_ == '\r'; }
  Encoding encoding() const { return source_.encoding; }
  // The reply was Shift-JIS taken unchecked, as the user named it.
  bool unchecked() const { return source_.unchecked; }

  // The form of the reply's encoding its whole output is written in: the
  // reply's own, or the first wider one that can also write the signature
  // and the date line (after Convert()). Nothing, with the character and its
  // place, when no form can write them.
  std::optional<std::uint8_t> OutputForm(TextError* error = nullptr) const;

  // A piece of the run's output (ending after a line feed, or the last one)
  // in the reply's encoding (in `form`, else the reply's own) and line ends;
  // `first` puts a UTF-8 byte-order mark back where the reply had one.
  // Nothing, with the reason, when a character cannot be written.
  std::optional<std::string> Output(std::string_view engine, bool first, TextError* error = nullptr,
                                    std::optional<std::uint8_t> form = std::nullopt) const;

  // The engine's bytes as UTF-8 for display; what does not decode is U+FFFD.
  std::string Display(std::string_view engine) const { return table_.ToUtf8Lossy(engine); }

  // The run's carry table: what the engine's bytes of every text are.
  const CarryTable& table() const { return table_; }

  // The run's output as UTF-8 with the reply's line ends: for the clipboard.
  std::string Utf8Output(std::string_view engine) const;
  // The same, but nothing, with the reason, when some of it does not decode.
  std::optional<std::string> Utf8Output(std::string_view engine, TextError* error) const;

 private:
  // True when the signature, the heading text or the date (Unicode) carry a
  // character Shift-JIS cannot hold, or fail to convert.
  bool SmallTextsCarry() const;

  DecodedText source_;
  std::optional<DecodedText> signature_;
  std::optional<std::string> headings_sjis_, headings_utf8_;
  std::optional<TextError> headings_error_;  // typed headings that did not decode
  std::string date_utf8_;
  // The line end a reply without CR LF twin has ('\n' or '\r'); 0 for one
  // that keeps its own.
  char bare_end_ = 0;
  CarryTable table_;
  std::string source_engine_, headings_engine_, date_engine_;
  std::optional<std::string> signature_engine_;
};

// A byte sink that takes a run's engine output and writes it, converted by
// ReplyTexts::Output, to another sink as it goes: pieces end after a line
// feed, so no character and no CR LF is ever cut in two, and memory does not
// grow with the output. Every piece is written in the one form of the
// encoding ReplyTexts::OutputForm settles when the sink is made (when none
// can be, the sink has failed before anything is written), and must hold
// together in the reply's encoding (EncodedChecker) before it is written; a
// piece that does not fails the sink.
class ReplyOutputSink final : public ByteSink {
 public:
  ReplyOutputSink(const ReplyTexts& texts, ByteSink& out);
  void Write(std::string_view bytes) override;
  // Writes what is left and closes the sink it writes to (which it leaves
  // unclosed after a failure).
  bool Close() override;
  // Why the sink failed, in parts: the character or bytes and their place
  // in the whole output (its line counts from the output's first line);
  // Kind::Other with only the message when the sink below failed.
  const TextError& failure() const { return failure_; }

 private:
  void Flush(std::size_t count);

  const ReplyTexts& texts_;
  ByteSink& out_;
  std::optional<std::uint8_t> form_;
  std::string pending_;
  bool first_ = true;
  std::size_t lines_before_ = 0;  // line feeds of the pieces written so far
  std::size_t bytes_before_ = 0;  // and their bytes in the reply's line ends
  EncodedChecker checker_{texts_.encoding()};
  TextError failure_;
};

}  // namespace quibel
