// quibel-format: the reformatting engine as a filter for editors and mailers.
// The command line is parsed, the reply and the saved settings are read, and
// the run prepared and written by the run library, which the window shares.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/options.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "fileio/stream_sink.h"
#include "run/run.h"
#include "settings/extra_options.h"
#include "settings/run_options.h"
#include "settings/settings_file.h"
#include "settings/side_files.h"
#include "settings/user_paths.h"
#include "text/date_text.h"
#include "text/encoding.h"

namespace quibel {
namespace {

// A message for standard error and the exit code that goes with it.
struct Failure {
  int code;
  std::string message;
};

// A reply is read as the engine will take it: as its CR LF twin.
constexpr ReadCount kReplyCount = ReadCount::CrLfTwin;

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

// A reply over the engine's limit, in the same words whether its read or
// its run found it out. The read counts the line ends the engine's CR LF
// twin of the text adds, and no decoded text is longer in the engine's
// bytes than in its own: what the read takes, the engine takes.
Failure TooLarge(const Request& request) {
  return Failure{kExitFailure, InputName(request) + ": too large: " + TooLongReason(kMaxSourceBytes, kReplyCount)};
}

// After a text whose detected encoding did not decode: how to name one.
std::string DetectionHint(const TextError& why) {
  if (!why.detected) return {};
  std::string names;
  for (const EncodingNames& known : kEncodingNames)
    names += std::string(names.empty() ? "" : "|") + std::string(known.option);
  return "; the encoding was told from the bytes (" + std::string(DisplayName(why.encoding)) +
         "): name it with --encoding=" + names;
}

// Reads and decodes the reply.
std::optional<Failure> ReadReply(const Request& request, std::optional<DecodedText>& reply) {
  FileRead read = request.input == "-" ? ReadStream(stdin, kMaxSourceBytes, kReplyCount)
                                       : ReadWholeFile(request.input, kMaxSourceBytes, kReplyCount);
  if (read.too_long) return TooLarge(request);
  if (!read.bytes) return Failure{kExitFailure, InputName(request) + ": " + read.error};
  TextError why;
  reply = DecodeOwnedText(std::move(*read.bytes), request.encoding, LocaleEncoding(), &why);
  if (!reply) return Failure{kExitFailure, InputName(request) + ": " + why.message + DetectionHint(why)};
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
  if (!LoadExtraOptions(beside.OptionsPath, saved.extra, &error))
    return Failure{kExitFailure, beside.OptionsPath + ": " + error};
  return std::nullopt;
}

// The choices of the run: the flags, else the saved settings, else the
// window's design defaults; the one-blank option and the limit are preset
// from the source unless given, as the window does at every load.
RunChoices ResolveChoices(const Request& request, const Saved& saved) {
  RunChoices choices;
  choices.smart = request.smart.value_or(saved.extra.Smart);
  choices.preset_limit = !request.limit;
  choices.preset_indent = !request.indent;
  FormatOptions& options = choices.options;
  options = RunOptions(saved.settings, request.limit.value_or(0));
  options.AddMarker = request.marker.value_or(options.AddMarker);
  options.AutoParagraph = request.paragraph.value_or(options.AutoParagraph);
  options.IndentOne = request.indent.value_or(options.IndentOne);
  options.Unwrap = request.unwrap.value_or(options.Unwrap);
  options.AddDate = request.date.value_or(options.AddDate);
  options.DatePosition = request.date_position.value_or(options.DatePosition);
  options.AddSignature = request.signature.has_value() || options.AddSignature;
  // The file --signature names (an error when it cannot be read), else the
  // stored slot's file (missing: no signature, as in the window).
  choices.signature = {request.signature.value_or(saved.slot_file), !request.signature.has_value()};
  // Typed headings are in the locale's encoding; saved ones in Shift-JIS.
  if (request.headings)
    choices.headings = {*request.headings, LocaleEncoding()};
  else
    choices.headings = {saved.settings.HeadingPrefixText, Encoding::ShiftJis};
  choices.day = request.today.value_or(Today());
  choices.mode = request.mode;
  return choices;
}

// Where the result goes: the file -o names (replaced once complete), or
// standard output.
std::unique_ptr<ByteSink> OpenOutput(const Request& request, std::optional<Failure>& failure) {
  if (!request.output) return std::make_unique<StreamSink>(stdout, "standard output");
  // A file the user may write in a folder that takes no new file is still
  // written, in place, once the whole result is ready.
  auto file = std::make_unique<AtomicFileSink>(*request.output, AtomicFileSink::ClosedFolder::kRewriteInPlace);
  if (!file->is_open()) failure = Failure{kExitFailure, file->error()};
  return file;
}

// A refused or failed run in the filter's words.
Failure Describe(const Request& request, const RunError& error) {
  const std::string input = InputName(request);
  switch (error.kind) {
    case RunError::Kind::Signature:
      return Failure{kExitFailure, error.path + ": " + error.reason};
    case RunError::Kind::Conversion:
      return Failure{kExitFailure, input + ": " + error.place.message};
    case RunError::Kind::SourceTooLarge:
      return TooLarge(request);
    case RunError::Kind::OutputTooLarge:
      return Failure{kExitFailure, input + ": the " + (request.mode == OutputMode::Preview ? "preview" : "clipboard") +
                                       " text could pass " + std::to_string(error.bound >> 20) +
                                       " MiB; use --mode=file"};
    case RunError::Kind::Encoding:
      return Failure{kExitFailure, input + ": the result, " + error.place.message};
    case RunError::Kind::Write:
      break;
  }
  return Failure{kExitFailure, error.reason};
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
  // --stats reads no other file: the run's texts are the reply alone.
  Saved saved;
  if (!request.stats && request.settings) {
    if (auto failure = LoadSaved(request, saved)) return failure;
  }
  RunChoices choices = request.stats ? RunChoices{} : ResolveChoices(request, saved);
  RunError error;
  const std::optional<PreparedRun> run = PrepareRun(std::move(*reply), choices, &error);
  if (!run) return Describe(request, error);

  std::optional<Failure> failure;
  std::unique_ptr<ByteSink> out = OpenOutput(request, failure);
  if (failure) return failure;
  if (request.stats) {
    out->Write(StatsText(run->source));
    if (!out->Close()) return Failure{kExitFailure, out->error()};
    return std::nullopt;
  }
  if (!WriteRun(*run, *out, &error)) return Describe(request, error);
  return std::nullopt;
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
