// quibel-format: the reformatting engine as a filter for editors and mailers.
// The command line is parsed, the texts are read and turned into the
// engine's bytes, the options are resolved against the saved settings and
// the source, and the run writes its output as it goes.
#include <clocale>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/options.h"
#include "engine/output_bound.h"
#include "engine/reformat.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "fileio/stream_sink.h"
#include "settings/extra_options.h"
#include "settings/run_options.h"
#include "settings/settings_file.h"
#include "settings/side_files.h"
#include "settings/signature_file.h"
#include "settings/user_paths.h"
#include "text/date_text.h"
#include "text/encoding.h"
#include "text/reply_texts.h"
#include "smart/smart_run.h"

namespace quibel {
namespace {

// A message for standard error and the exit code that goes with it.
struct Failure {
  int code;
  std::string message;
};

void PrintError(std::string_view message) {
  std::fprintf(stderr, "quibel-format: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::string InputName(const Request& request) {
  return request.input == "-" ? std::string("standard input") : request.input;
}

// What the settings add to a run besides the flags.
struct Saved {
  StoredSettings settings;
  ExtraOptions extra;     // the options beside the settings file
  std::string slot_file;  // the stored slot's signature file
};

// Reads and decodes the reply.
std::optional<Failure> ReadReply(const Request& request, std::optional<DecodedText>& reply) {
  const FileRead read =
      request.input == "-" ? ReadStream(stdin, kMaxSourceBytes) : ReadWholeFile(request.input, kMaxSourceBytes);
  if (!read.bytes) return Failure{kExitFailure, InputName(request) + ": " + read.error};
  TextError why;
  reply = DecodeText(*read.bytes, request.encoding, LocaleIsUtf8(), &why);
  if (!reply) return Failure{kExitFailure, InputName(request) + ": " + why.message};
  return std::nullopt;
}

// Reads the settings file --settings names, or the user's own (which alone
// may be missing: the design defaults then stand).
std::optional<Failure> LoadSaved(const Request& request, Saved& saved) {
  const bool named = !request.settings->empty();
  const std::string path = named ? *request.settings : SidePathsForExecutable(RunningExecutable()).SettingsPath;
  std::string error;
  const SettingsLoad load = LoadSettingsFile(path, saved.settings, &error);
  if (load != SettingsLoad::Read && !(load == SettingsLoad::Missing && !named))
    return Failure{kExitFailure, path + ": " + error};
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const SidePaths beside = FixedSidePaths(folder.empty() ? "" : folder + kPathSeparator);
  saved.slot_file = SignaturePathFor(beside, saved.settings.SignatureSlot);
  if (!LoadExtraOptions(beside.OptionsPath, saved.extra, &error)) return Failure{kExitFailure, beside.OptionsPath + ": " + error};
  return std::nullopt;
}

// The signature the run appends, in its own encoding: the file --signature
// names (an error when it cannot be read), else with --settings the stored
// slot's file (missing: no signature, as in the window).
std::optional<Failure> AddSignature(const Request& request, const Saved& saved, ReplyTexts& texts) {
  const std::string& path = request.signature ? *request.signature : saved.slot_file;
  SignatureRead read = ReadSignatureFile(path);
  if (read.missing && !request.signature) return std::nullopt;
  if (!read.text) return Failure{kExitFailure, path + ": " + read.error};
  texts.AddSignature(std::move(*read.text));
  return std::nullopt;
}

// The options of the run: the flags, else the saved settings, else the
// window's design defaults; the one-blank option and the limit are preset
// from the source, as the window does at every load (the structure-keeping
// mode presets no limit above a mail line's).
FormatOptions ResolveOptions(const Request& request, const Saved& saved, const SourceText& source, bool smart) {
  StoredSettings settings = saved.settings;
  settings.IndentOne = source.MaxQuoteDepth % 2 == 0;
  const std::int32_t preset = smart ? SmartPresetLimit(source.MaxLineLength) : source.MaxLineLength;
  FormatOptions options = RunOptions(settings, request.limit.value_or(preset));
  options.AddMarker = request.marker.value_or(options.AddMarker);
  options.AutoParagraph = request.paragraph.value_or(options.AutoParagraph);
  options.IndentOne = request.indent.value_or(options.IndentOne);
  options.Unwrap = request.unwrap.value_or(options.Unwrap);
  options.AddDate = request.date.value_or(options.AddDate);
  options.DatePosition = request.date_position.value_or(options.DatePosition);
  options.AddSignature = request.signature.has_value() || options.AddSignature;
  return options;
}

// Gathers every text of the run besides the reply.
std::optional<Failure> GatherTexts(const Request& request, const Saved& saved, ReplyTexts& texts) {
  if (request.signature.has_value() || (request.settings && saved.settings.AddSignature)) {
    if (auto failure = AddSignature(request, saved, texts)) return failure;
  }
  if (!request.headings)
    texts.AddHeadingsShiftJis(saved.settings.HeadingPrefixText);
  else if (LocaleIsUtf8())
    texts.AddHeadingsUtf8(*request.headings);
  else
    texts.AddHeadingsShiftJis(*request.headings);
  if (request.date.value_or(saved.settings.AddDate)) texts.AddDate(request.today.value_or(Today()));
  return std::nullopt;
}

// Where the result goes: the file -o names (replaced once complete), or
// standard output.
std::unique_ptr<ByteSink> OpenOutput(const Request& request, std::optional<Failure>& failure) {
  if (!request.output) return std::make_unique<StreamSink>(stdout, "standard output");
  auto file = std::make_unique<AtomicFileSink>(*request.output);
  if (!file->is_open()) failure = Failure{kExitFailure, file->error()};
  return file;
}

// Runs and writes: a File-mode run streams through the conversion; the other
// modes gather their lines first.
std::optional<Failure> RunAndWrite(const Request& request, const ReplyTexts& texts, const SourceText& source,
                                   const FormatOptions& options, bool smart, ByteSink& out) {
  HeadingPrefixTable headings;
  ParseHeadingPrefixes(headings, texts.headings());
  TrailerInput trailer;
  trailer.SignatureFile = texts.signature();
  trailer.DateText = texts.date();
  const RunInput input{source, headings, trailer};
  ReplyOutputSink converted(texts, out);
  if (request.mode != OutputMode::File && MaxOutputBytes(source, options, trailer) > kMaxGatheredOutputBytes)
    return Failure{kExitFailure, InputName(request) + ": the " +
                                     (request.mode == OutputMode::Preview ? "preview" : "clipboard") +
                                     " text could pass " + std::to_string(kMaxGatheredOutputBytes >> 20) + " MiB; use --mode=file"};
  OutputSink sink;
  sink.mode = request.mode;
  sink.file = &converted;  // File mode writes through; the others gather their lines
  if (smart)
    ReformatSmart(options, input, texts.table(), sink);
  else
    Reformat(options, input, sink);
  if (request.mode == OutputMode::Clipboard) {
    converted.Write(sink.OutputText);
  } else if (request.mode == OutputMode::Preview) {
    for (const std::string& line : sink.PreviewLines) {
      converted.Write(line);
      converted.Write("\n");
    }
  }
  if (converted.Close()) return std::nullopt;
  // A write that failed names its target; a conversion names the place in
  // the result.
  if (!out.error().empty()) return Failure{kExitFailure, out.error()};
  return Failure{kExitFailure, InputName(request) + ": the result, " + converted.error()};
}

std::string StatsText(const SourceText& text) {
  return "lines " + std::to_string(text.LineCount) + "\ndepth " + std::to_string(text.MaxQuoteDepth) + "\nlongest " +
         std::to_string(text.MaxLineLength) + "\n";
}

std::optional<Failure> Main(int argc, char** argv) {
  Request request;
  if (auto stop = ParseCommandLine(argc, argv, request)) {
    if (stop->exit_code == kExitOk) return std::nullopt;
    return Failure{stop->exit_code, stop->message};
  }
  std::optional<DecodedText> reply;
  if (auto failure = ReadReply(request, reply)) return failure;
  ReplyTexts texts(std::move(*reply));
  Saved saved;
  if (!request.stats) {
    if (request.settings) {
      if (auto failure = LoadSaved(request, saved)) return failure;
    }
    if (auto failure = GatherTexts(request, saved, texts)) return failure;
  }
  TextError why;
  if (!texts.Convert(&why)) return Failure{kExitFailure, InputName(request) + ": " + why.message};
  // The source text takes the engine's bytes over: one copy of the reply
  // is alive from here on.
  if (texts.source().size() > kMaxSourceBytes) return Failure{kExitFailure, InputName(request) + ": too large"};
  SourceText source;
  SourceCounter counter;
  counter.Feed(texts.source());
  TakeSource(source, texts.TakeSource(), counter);

  std::optional<Failure> failure;
  std::unique_ptr<ByteSink> out = OpenOutput(request, failure);
  if (failure) return failure;
  if (request.stats) {
    out->Write(StatsText(source));
    if (!out->Close()) return Failure{kExitFailure, out->error()};
    return std::nullopt;
  }
  const bool smart = request.smart.value_or(saved.extra.Smart);
  return RunAndWrite(request, texts, source, ResolveOptions(request, saved, source, smart), smart, *out);
}

}  // namespace
}  // namespace quibel

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  quibel::RemoveTemporaryFilesOnSignals();
  try {
    if (const auto failure = quibel::Main(argc, argv)) {
      if (!failure->message.empty()) quibel::PrintError(failure->message);
      return failure->code;
    }
    return quibel::kExitOk;
  } catch (const std::bad_alloc&) {
    quibel::PrintError("out of memory");
    return quibel::kExitFailure;
  }
}
