#include "text/reply_texts.h"

#include "text/line_ends.h"

namespace quibel {
namespace {

// Converted output is handed on in pieces of about this size.
constexpr std::size_t kOutputPiece = 64 * 1024;

bool HasNoCarriageReturn(const DecodedText& text) { return text.text.find('\r') == std::string::npos; }

}  // namespace

ReplyTexts::ReplyTexts(DecodedText source) : source_(std::move(source)), lf_only_(HasNoCarriageReturn(source_)) {}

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
  headings_error_ = std::move(why);
  headings_sjis_.reset();
  headings_utf8_.reset();
}

void ReplyTexts::AddDate(const CalendarDay& day) {
  date_utf8_ = DateText(day);
  if (source_.encoding != Encoding::ShiftJis) return;
  // A Shift-JIS reply cannot take a carried character back: a weekday name
  // it cannot hold is given in English.
  CarryTable probe;
  if (!probe.ToEngine(date_utf8_) || probe.carried_count() > 0) date_utf8_ = DateText(day, /*english=*/true);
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
  source_engine_ = lf_only_ ? AddCarriageReturns(*source) : std::move(*source);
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

std::optional<std::string> ReplyTexts::Output(std::string_view engine, bool first, TextError* error) const {
  std::string ends;
  if (lf_only_) {
    ends = CrLfToLf(engine);
    engine = ends;
  }
  DecodedText like;  // the reply's encoding and mark, without its text
  like.encoding = source_.encoding;
  like.bom = source_.bom && first;
  return EncodeLike(table_, engine, like, error);
}

std::optional<std::string> ReplyTexts::Utf8Output(std::string_view engine, TextError* error) const {
  return table_.FromEngine(lf_only_ ? std::string_view(CrLfToLf(engine)) : engine, Encoding::Utf8, error);
}

std::string ReplyTexts::Utf8Output(std::string_view engine) const {
  return table_.ToUtf8Lossy(lf_only_ ? std::string_view(CrLfToLf(engine)) : engine);
}

void ReplyOutputSink::Write(std::string_view bytes) {
  if (!error().empty()) return;
  pending_.append(bytes);
  if (pending_.size() < kOutputPiece) return;
  const std::size_t last_line_feed = pending_.rfind('\n');
  if (last_line_feed != std::string::npos) Flush(last_line_feed + 1);
}

void ReplyOutputSink::Flush(std::size_t count) {
  TextError why;
  const std::optional<std::string> piece = texts_.Output(std::string_view(pending_).substr(0, count), first_, &why);
  pending_.erase(0, count);
  first_ = false;
  if (!piece) {
    failure_ = std::move(why);
    Fail(failure_.message);
    return;
  }
  // The last guard before the bytes leave: a piece that does not hold
  // together in its encoding is never written (a Shift-JIS reply the user
  // named is written as it came).
  if (const std::optional<Malformed> bad = texts_.unchecked() ? std::nullopt : checker_.Check(*piece)) {
    failure_ = MalformedError(*piece, *bad, texts_.encoding());
    Fail(failure_.message);
    return;
  }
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
