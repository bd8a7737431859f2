#include "run/run.h"

#include <utility>

#include "engine/output_bound.h"
#include "settings/signature_file.h"
#include "smart/smart_run.h"

namespace quibel {
namespace {

// A formatter: the whole run (body and trailer) through the sink.
using Formatter = void (*)(const PreparedRun& run, OutputSink& sink);

RunInput InputOf(const PreparedRun& run) { return RunInput{run.source, run.headings, run.trailer}; }

void FormatClassic(const PreparedRun& run, OutputSink& sink) { Reformat(run.options, InputOf(run), sink); }

void FormatKeepingStructure(const PreparedRun& run, OutputSink& sink) {
  ReformatSmart(run.options, InputOf(run), run.texts.table(), sink);
}

Formatter FormatterOf(const PreparedRun& run) { return run.smart ? FormatKeepingStructure : FormatClassic; }

RunError Refusal(RunError::Kind kind) {
  RunError error;
  error.kind = kind;
  return error;
}

// Adds the texts besides the reply: the heading text, the signature when
// asked for, the date line when asked for.
bool GatherTexts(const RunChoices& choices, ReplyTexts& texts, RunError* error) {
  texts.AddHeadings(choices.headings.text, choices.headings.encoding);
  if (choices.options.AddSignature) {
    SignatureRead read = ReadSignatureFile(choices.signature.path);
    if (read.text) {
      texts.AddSignature(std::move(*read.text));
    } else if (!(read.missing && choices.signature.may_be_missing)) {
      *error = Refusal(RunError::Kind::Signature);
      error->path = choices.signature.path;
      error->reason = read.error;
      return false;
    }
  }
  if (choices.options.AddDate) texts.AddDate(choices.day);
  return true;
}

// The gathered result in the reply's encoding: the clipboard's text, or
// the preview's lines each followed by a line feed.
void WriteGathered(const OutputSink& sink, ByteSink& converted) {
  if (sink.mode == OutputMode::Clipboard) {
    converted.Write(sink.OutputText);
    return;
  }
  for (const std::string_view line : sink.PreviewLines()) {
    converted.Write(line);
    converted.Write("\n");
  }
}

}  // namespace

std::int32_t PresetLimit(const SourceText& source, bool smart) {
  return smart ? SmartPresetLimit(source.MaxLineLength) : source.MaxLineLength;
}

std::optional<PreparedRun> PrepareRun(DecodedText reply, const RunChoices& choices, RunError* error) {
  std::optional<PreparedRun> run(std::in_place, std::move(reply));
  if (!GatherTexts(choices, run->texts, error)) return std::nullopt;
  TextError why;
  if (!run->texts.Convert(&why)) {
    *error = Refusal(RunError::Kind::Conversion);
    error->place = std::move(why);
    return std::nullopt;
  }
  if (run->texts.source().size() > kMaxSourceBytes) {
    *error = Refusal(RunError::Kind::SourceTooLarge);
    return std::nullopt;
  }
  // The source takes the engine's bytes over: one copy of the reply is
  // alive from here on.
  SourceCounter counter;
  counter.Feed(run->texts.source());
  TakeSource(run->source, run->texts.TakeSource(), counter);
  ParseHeadingPrefixes(run->headings, run->texts.headings());
  run->trailer.SignatureFile = run->texts.signature();
  run->trailer.DateText = run->texts.date();

  run->options = choices.options;
  if (choices.preset_indent) run->options.IndentOne = run->source.MaxQuoteDepth % 2 == 0;
  if (choices.preset_limit) run->options.LineLimit = PresetLimit(run->source, choices.smart);
  run->smart = choices.smart;
  run->mode = choices.mode;
  const bool gathered = choices.mode != OutputMode::File || choices.bound_file_output;
  if (gathered && MaxOutputBytes(run->source, run->options, run->trailer) > kMaxGatheredOutputBytes) {
    *error = Refusal(RunError::Kind::OutputTooLarge);
    error->depth = run->source.MaxQuoteDepth;
    error->bound = kMaxGatheredOutputBytes;
    return std::nullopt;
  }
  return run;
}

bool WriteRun(const PreparedRun& run, ByteSink& out, RunError* error) {
  ReplyOutputSink converted(run.texts, out);
  // The sink settles the signature's and the date's characters in the
  // reply's encoding when it is made: one it cannot write refuses the run
  // before any byte is written.
  if (converted.error().empty()) {
    OutputSink sink;
    sink.mode = run.mode;
    sink.file = &converted;  // File mode writes through; the others gather their lines
    FormatterOf(run)(run, sink);
    if (run.mode != OutputMode::File) WriteGathered(sink, converted);
    if (converted.Close()) return true;
  }
  // A write that failed names its target; a conversion names the place in
  // the result.
  if (!out.error().empty()) {
    *error = Refusal(RunError::Kind::Write);
    error->reason = out.error();
  } else {
    *error = Refusal(RunError::Kind::Encoding);
    error->place = converted.failure();
  }
  return false;
}

std::optional<std::string> RunText(const PreparedRun& run, RunError* error) {
  if (run.mode != OutputMode::Clipboard) return RunText(run);
  OutputSink sink;
  sink.mode = OutputMode::Clipboard;
  FormatterOf(run)(run, sink);
  TextError why;
  std::optional<std::string> text = run.texts.Utf8Output(sink.OutputText, &why);
  if (!text) {
    *error = Refusal(RunError::Kind::Encoding);
    error->place = std::move(why);
  }
  return text;
}

std::string RunText(const PreparedRun& run) {
  OutputSink sink;
  sink.mode = run.mode == OutputMode::Clipboard ? OutputMode::Clipboard : OutputMode::Preview;
  FormatterOf(run)(run, sink);
  if (sink.mode == OutputMode::Clipboard) return run.texts.Utf8Output(sink.OutputText);
  // The lines are turned into characters once, all together.
  const TextLines preview = sink.PreviewLines();
  std::string lines;
  for (std::size_t i = 0; i < preview.size(); ++i) {
    if (i > 0) lines.push_back('\n');
    lines.append(preview[i]);
  }
  return run.texts.Display(lines);
}

}  // namespace quibel
