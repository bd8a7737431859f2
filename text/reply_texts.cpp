#include "text/reply_texts.h"

#include "text/line_ends.h"

namespace quibel {
namespace {

// Converted output is handed on in pieces of about this size.
constexpr std::size_t kOutputPiece = 64 * 1024;

// The line end of a text that runs as its CR LF twin: LF for text without
// any CR, CR for text with CR but no LF at all; else 0.
char BareLineEnd(const DecodedText& text) {
  const bool cr = text.text.find('\r') != std::string::npos;
  if (!cr) return '\n';
  return text.text.find('\n') == std::string::npos ? '\r' : 0;
}

// True when `utf8` can be written in `like`'s encoding, in `form`, as it is:
// for Shift-JIS, held without carrying a character.
bool Writes(std::string_view utf8, const DecodedText& like, std::uint8_t form) {
  CarryTable probe;
  const std::optional<std::string> engine = probe.ToEngine(utf8);
  if (!engine) return false;
  // A Shift-JIS reply cannot take a carried character back as it came.
  if (like.encoding == Encoding::ShiftJis) return probe.carried_count() == 0;
  return probe.FromEngine(*engine, like.encoding, nullptr, form).has_value();
}

}  // namespace

ReplyTexts::ReplyTexts(DecodedText source) : source_(std::move(source)), bare_end_(BareLineEnd(source_)) {}

void ReplyTexts::AddHeadingsShiftJis(std::string bytes) {
  headings_error_.reset();
  headings_sjis_ = std::move(bytes);
  headings_utf8_.reset();
}

void ReplyTexts::AddHeadingsUtf8(std::string utf8) {
  headings_error_.reset();
  headings_utf8_ = std::move(utf8);
  headings_sjis_.reset();
}

void ReplyTexts::AddHeadings(std::string bytes, Encoding encoding) {
  if (encoding == Encoding::ShiftJis) return AddHeadingsShiftJis(std::move(bytes));
  TextError why;
  std::optional<DecodedText> decoded = DecodeText(bytes, encoding, encoding, &why);
  headings_error_.reset();
  if (decoded) return AddHeadingsUtf8(std::move(decoded->text));
  why.message = "the heading text, " + why.message;
  why.text = TextError::Text::Headings;
  headings_error_ = std::move(why);
  headings_sjis_.reset();
  headings_utf8_.reset();
}

void ReplyTexts::AddDate(const CalendarDay& day) { AddDate(day, DateText(day)); }

void ReplyTexts::AddDate(const CalendarDay& day, std::string utf8) {
  // A weekday name the reply's encoding, in the form the reply came in,
  // cannot write as it is (a Shift-JIS reply: without carrying it) is given
  // in English.
  date_utf8_ = Writes(utf8, source_, source_.form) ? std::move(utf8) : DateText(day, /*english=*/true);
}

bool ReplyTexts::SmallTextsCarry() const {
  const auto carries = [](std::string_view utf8) {
    CarryTable probe;
    return !probe.ToEngine(utf8) || probe.carried_count() > 0;
  };
  return (signature_ && signature_->encoding != Encoding::ShiftJis && carries(signature_->text)) ||
         (headings_utf8_ && carries(*headings_utf8_)) || carries(date_utf8_);
}

bool ReplyTexts::Convert(TextError* error) {
  if (headings_error_) {
    if (error != nullptr) *error = *headings_error_;
    return false;
  }
  // Every text is noted before any is converted, so that no carrying code
  // is one that a Shift-JIS text uses itself. A Shift-JIS reply (the large
  // text) needs it only when one of the small Unicode texts carries a
  // character: that is tried first.
  const bool note_source = source_.encoding != Encoding::ShiftJis || SmallTextsCarry();
  if (note_source && !table_.Note(source_, error)) return false;
  if (signature_ && !table_.Note(*signature_, error)) return false;
  if (headings_sjis_ && !table_.NoteShiftJis(*headings_sjis_, error)) return false;
  if (headings_utf8_ && !table_.NoteUtf8(*headings_utf8_, error)) return false;
  if (!table_.NoteUtf8(date_utf8_, error)) return false;

  // A Shift-JIS reply is the engine's bytes as it is.
  std::optional<std::string> source = note_source ? table_.ToEngine(source_, error) : std::move(source_.text);
  if (!source) return false;
  std::string().swap(source_.text);  // only its encoding and mark are needed from here on
  if (bare_end_ == '\n')
    source_engine_ = AddCarriageReturns(*source);
  else if (bare_end_ == '\r')
    source_engine_ = AddLineFeeds(*source);
  else
    source_engine_ = std::move(*source);
  if (signature_) {
    signature_engine_ = table_.ToEngine(*signature_, error);
    if (!signature_engine_) return false;
  }
  if (headings_sjis_) headings_engine_ = *headings_sjis_;
  if (headings_utf8_) {
    std::optional<std::string> headings = table_.ToEngine(*headings_utf8_, error);
    if (!headings) return false;
    headings_engine_ = std::move(*headings);
  }
  std::optional<std::string> date = table_.ToEngine(date_utf8_, error);
  if (!date) return false;
  date_engine_ = std::move(*date);
  return true;
}

std::optional<std::uint8_t> ReplyTexts::OutputForm(TextError* error) const {
  TextError why;
  std::string_view text;  // the one that stopped the last form tried
  TextError::Text part = TextError::Text::Reply;
  for (std::uint8_t form = source_.form; form < FormCount(source_.encoding); ++form) {
    if (signature_engine_ && !table_.FromEngine(*signature_engine_, source_.encoding, &why, form)) {
      text = "the signature";
      part = TextError::Text::Signature;
    } else if (!table_.FromEngine(date_engine_, source_.encoding, &why, form)) {
      text = "the date line";
      part = TextError::Text::DateLine;
    } else {
      return form;
    }
  }
  if (error != nullptr) {
    *error = std::move(why);
    error->message = "in " + std::string(text) + ", " + error->message;
    error->text = part;
  }
  return std::nullopt;
}

std::optional<std::string> ReplyTexts::Output(std::string_view engine, bool first, TextError* error,
                                              std::optional<std::uint8_t> form) const {
  std::string ends;
  if (bare_end_ != 0) {
    ends = CrLfTo(engine, bare_end_);
    engine = ends;
  }
  DecodedText like;  // the reply's encoding, form and mark, without its text
  like.encoding = source_.encoding;
  like.form = form.value_or(source_.form);
  like.bom = source_.bom && first;
  return EncodeLike(table_, engine, like, error);
}

std::optional<std::string> ReplyTexts::Utf8Output(std::string_view engine, TextError* error) const {
  return table_.FromEngine(bare_end_ != 0 ? std::string_view(CrLfTo(engine, bare_end_)) : engine, Encoding::Utf8,
                           error);
}

std::string ReplyTexts::Utf8Output(std::string_view engine) const {
  return table_.ToUtf8Lossy(bare_end_ != 0 ? std::string_view(CrLfTo(engine, bare_end_)) : engine);
}

ReplyOutputSink::ReplyOutputSink(const ReplyTexts& texts, ByteSink& out) : texts_(texts), out_(out) {
  form_ = texts_.OutputForm(&failure_);
  if (!form_) Fail(failure_.message);
}

void ReplyOutputSink::Write(std::string_view bytes) {
  if (!error().empty()) return;
  pending_.append(bytes);
  if (pending_.size() < kOutputPiece) return;
  const std::size_t last_line_feed = pending_.rfind('\n');
  if (last_line_feed != std::string::npos) Flush(last_line_feed + 1);
}

void ReplyOutputSink::Flush(std::size_t count) {
  const std::string_view engine = std::string_view(pending_).substr(0, count);
  const std::optional<std::string> piece = texts_.Output(engine, first_, &failure_, form_);
  if (!piece) {
    PlaceLater(failure_, lines_before_, bytes_before_);
    Fail(failure_.message);
    return;
  }
  // The last guard before the bytes leave: a piece that does not hold
  // together in its encoding is never written (a Shift-JIS reply the user
  // named is written as it came).
  if (const std::optional<Malformed> bad = texts_.unchecked() ? std::nullopt : checker_.Check(*piece)) {
    failure_ = MalformedError(*piece, *bad, texts_.encoding());
    PlaceLater(failure_, lines_before_, bytes_before_);
    Fail(failure_.message);
    return;
  }
  // The place of a later failure counts these lines, and these bytes as
  // Output gives them to the conversion (a CR LF one byte where the reply
  // has bare line ends).
  const bool bare = texts_.lf_only() || texts_.cr_only();
  bytes_before_ += engine.size();
  for (std::size_t lf = engine.find('\n'); lf != std::string_view::npos; lf = engine.find('\n', lf + 1)) {
    ++lines_before_;
    if (bare && lf > 0 && engine[lf - 1] == '\r') --bytes_before_;
  }
  pending_.erase(0, count);
  first_ = false;
  out_.Write(*piece);
}

bool ReplyOutputSink::Close() {
  if (error().empty() && (!pending_.empty() || first_)) Flush(pending_.size());
  // After a failure the sink below is left unclosed: a file that replaces
  // its target only on Close() then keeps the target as it was.
  if (!error().empty()) return false;
  const bool closed = out_.Close();
  if (!out_.error().empty()) {
    failure_ = TextError{};
    failure_.message = out_.error();
    Fail(out_.error());
  }
  return closed && error().empty();
}

}  // namespace quibel
