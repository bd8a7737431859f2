// One run of either program, assembled in one place: the decoded reply and
// the user's choices go in; the result comes out in the reply's own encoding
// and line ends (or as text for the screen and the clipboard). Everything
// that can refuse a run refuses while it is prepared, with one error type;
// the formatter is chosen once, by the prepared run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/byte_sink.h"
#include "engine/headings.h"
#include "engine/output_sink.h"
#include "engine/reformat.h"
#include "engine/source_text.h"
#include "engine/trailer.h"
#include "text/date_text.h"
#include "text/engine_text.h"
#include "text/reply_texts.h"

namespace quibel {

// The heading prefixes as the user gave them.
struct HeadingText {
  std::string text;
  // As typed, in the locale's encoding; Shift-JIS bytes as the settings
  // file keeps them.
  Encoding encoding = Encoding::ShiftJis;
};

// The signature file a run appends when its options ask for one.
struct SignatureChoice {
  std::string path;
  // A file that does not exist gives no signature (a slot never written);
  // otherwise it is an error, as every file that exists but cannot be read.
  bool may_be_missing = true;
};

// What the user chose for one run: the window's controls or the filter's
// flags and saved settings.
struct RunChoices {
  FormatOptions options;
  // Take the line limit and the one-blank option from the source instead
  // of `options`: the longest line (capped for the structure-keeping mode),
  // and one blank where the deepest quote level is even.
  bool preset_limit = false;
  bool preset_indent = false;
  bool smart = false;  // keep the structure, break lines by kinsoku
  HeadingText headings;
  SignatureChoice signature;  // read only when options.AddSignature
  CalendarDay day;            // the date line's day, when options.AddDate
  OutputMode mode = OutputMode::File;
  // The result is refused beyond kMaxGatheredOutputBytes in File mode too,
  // not only where it is gathered in memory.
  bool bound_file_output = false;
};

// Why a run was refused or failed; each program words it for its user.
struct RunError {
  enum class Kind {
    Signature,       // the signature file cannot be read: `path`, `reason`
    Conversion,      // a text cannot become the engine's bytes: `place`
    SourceTooLarge,  // the engine's text is over kMaxSourceBytes
    OutputTooLarge,  // the result could pass `bound` bytes: `depth`
    Encoding,        // the result cannot be written in the reply's encoding: `place`
                     // (a character it cannot write, or bytes that do not hold together)
    Write,           // the result's sink failed: `reason` names it
  };
  Kind kind = Kind::Write;
  std::string path;
  std::string reason;
  TextError place;
  std::int32_t depth = 0;   // the deepest quote level of the source
  std::uint64_t bound = 0;  // the output bound in bytes
};

// A run with every input in the engine's bytes, ready to execute as often
// as wanted.
struct PreparedRun {
  explicit PreparedRun(DecodedText reply) : texts(std::move(reply)) {}

  FormatOptions options;
  bool smart = false;
  OutputMode mode = OutputMode::File;
  ReplyTexts texts;  // every text of the run, and the conversion back
  SourceText source;
  HeadingPrefixTable headings;
  TrailerInput trailer;
};

// The reply turned into the engine's bytes with the heading text, the
// signature and the date, the options resolved against the source, and the
// output bound checked. Nothing, with `error`, when the run must not start.
std::optional<PreparedRun> PrepareRun(DecodedText reply, const RunChoices& choices, RunError* error);

// The limit the load of a source presets: its longest line, but never more
// than a mail line in the structure-keeping mode.
std::int32_t PresetLimit(const SourceText& source, bool smart);

// Executes `run` and writes its result, in the reply's encoding and line
// ends, to `out` (File mode streams; the other modes write their gathered
// text, the preview's lines each followed by a line feed), then closes
// `out`. False, with `error`, when a character cannot be written (`out` is
// then left unclosed, so that a file replaced on Close() stays as it was) or
// when `out` fails.
bool WriteRun(const PreparedRun& run, ByteSink& out, RunError* error);

// Executes `run` into memory and gives its result as UTF-8 for the screen
// or the clipboard: in Preview mode the preview's lines joined by line feeds
// (what does not decode shown as U+FFFD), in Clipboard mode the text with
// the reply's line ends.
std::string RunText(const PreparedRun& run);

// The same for the clipboard, where nothing is shown that does not decode:
// in Clipboard mode nothing, with `error` (Kind::Encoding), when some of the
// result does not decode. Preview mode is as above.
std::optional<std::string> RunText(const PreparedRun& run, RunError* error);

}  // namespace quibel
