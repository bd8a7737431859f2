// quibel-format: the reformatting engine as a filter for editors and mailers.
// The command line is parsed, then resolved against the saved settings and
// the source into one run, which is then made and written.
#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/reformat.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "cli/options.h"
#include "platform/date_text.h"
#include "platform/shift_jis.h"
#include "settings/run_options.h"
#include "settings/settings_file.h"
#include "settings/side_files.h"
#include "settings/signature_file.h"
#include "settings/user_paths.h"

namespace quibel {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A message for standard error and the exit code that goes with it.
struct Failure {
  int code;
  std::string message;
};

void PrintError(std::string_view message) {
  std::fprintf(stderr, "quibel-format: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

std::string InputName(const Request& request) {
  return request.input == "-" ? std::string("standard input") : request.input;
}

// The source as the engine takes it, and how to give the result back.
struct Source {
  SourceText text;
  bool utf8 = false;  // converted from UTF-8: the result goes back to UTF-8
  bool bom = false;   // the UTF-8 byte-order mark, put back on the result
};

// Everything a run needs besides the source.
struct ResolvedRun {
  FormatOptions options;
  HeadingPrefixTable headings;
  TrailerInput trailer;
};

std::optional<std::string> ReadStandardInput(std::string& error) {
  std::string bytes;
  char chunk[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    bytes.append(chunk, n);
    if (bytes.size() > kMaxSourceBytes) {
      error = "longer than " + std::to_string(kMaxSourceBytes) + " bytes";
      return std::nullopt;
    }
  }
  if (std::ferror(stdin)) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return bytes;
}

// Turns text read as UTF-8 into the engine's Shift-JIS bytes.
std::optional<Failure> ToEngineBytes(std::string& bytes, bool utf8, const std::string& name) {
  if (!utf8) return std::nullopt;
  if (!IsValidUtf8(bytes)) return Failure{kExitFailure, name + ": not valid UTF-8 (try --encoding=sjis)"};
  Unmappable bad;
  auto converted = ToShiftJis(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), &bad);
  if (!converted) return Failure{kExitFailure, name + ": " + Local(bad.Describe()) + " cannot be held in Shift-JIS"};
  bytes = std::move(*converted);
  return std::nullopt;
}

std::optional<Failure> LoadSource(const Request& request, Source& source) {
  std::string error;
  std::optional<std::string> input =
      request.input == "-" ? ReadStandardInput(error) : ReadFileBytes(request.input, &error, kMaxSourceBytes);
  if (!input) return Failure{kExitFailure, InputName(request) + ": " + error};
  source.utf8 = request.encoding == InputEncoding::Utf8 ||
                (request.encoding == InputEncoding::Auto && HasHighBytes(*input) && IsValidUtf8(*input));
  source.bom = source.utf8 && std::string_view(*input).starts_with(kUtf8Bom);
  if (auto failure = ToEngineBytes(*input, source.utf8, InputName(request))) return failure;
  if (LoadSourceBytes(source.text, *input).too_large) return Failure{kExitFailure, InputName(request) + ": too large"};
  return std::nullopt;
}

QDate Today(const Request& request) {
  if (!request.today) return QDate::currentDate();
  return QDate(request.today->year, request.today->month, request.today->day);
}

// Reads the settings file --settings names, or the user's own (which alone
// may be missing: the design defaults then stand).
std::optional<Failure> LoadSavedSettings(const Request& request, StoredSettings& saved, std::string& folder) {
  const bool named = !request.settings->empty();
  const std::string path =
      named ? *request.settings : SidePathsForExecutable(RunningExecutable()).SettingsPath;
  folder = std::filesystem::path(path).parent_path().string();
  std::string error;
  const SettingsLoad load = LoadSettingsFile(path, saved, &error);
  if (load == SettingsLoad::Read || (load == SettingsLoad::Missing && !named)) return std::nullopt;
  return Failure{kExitFailure, path + ": " + error};
}

// The signature the run appends: the file --signature names (an error when
// it cannot be read), else with --settings the stored slot's file (missing:
// no signature, as in the window).
std::optional<Failure> ReadSignature(const Request& request, const Source& source, const std::string& slot_file,
                                     ResolvedRun& run) {
  const std::string& path = request.signature ? *request.signature : slot_file;
  FileRead read = ReadWholeFile(path, kSignatureFileMax);
  if (!read.bytes) {
    if (read.missing && !request.signature) return std::nullopt;
    return Failure{kExitFailure, path + ": " + read.error};
  }
  run.trailer.SignatureFile = std::move(read.bytes);
  // The window writes its signature files in Shift-JIS, whatever the input.
  if (!request.signature) return std::nullopt;
  return ToEngineBytes(*run.trailer.SignatureFile, source.utf8, path);
}

// The window's saved options stand in for every option not given here; the
// one-blank option and the limit are preset from the source, as the window
// does at every load.
std::optional<Failure> Resolve(const Request& request, const Source& source, ResolvedRun& run) {
  StoredSettings saved;
  std::string slot_file;
  if (request.settings) {
    std::string folder;
    if (auto failure = LoadSavedSettings(request, saved, folder)) return failure;
    slot_file = SignaturePathFor(FixedSidePaths(folder.empty() ? "" : folder + kPathSeparator), saved.SignatureSlot);
  }
  saved.IndentOne = source.text.MaxQuoteDepth % 2 == 0;

  std::string heading_text = saved.HeadingPrefixText;
  if (request.headings) {
    Unmappable bad;
    auto converted = ToShiftJis(QString::fromLocal8Bit(request.headings->c_str()), &bad);
    if (!converted)
      return Failure{kExitFailure, "--headings: " + Local(bad.Describe()) + " cannot be held in Shift-JIS"};
    heading_text = std::move(*converted);
  }
  ParseHeadingPrefixes(run.headings, heading_text);

  run.options = RunOptions(saved, request.limit.value_or(source.text.MaxLineLength));
  run.options.AddMarker = request.marker.value_or(run.options.AddMarker);
  run.options.AutoParagraph = request.paragraph.value_or(run.options.AutoParagraph);
  run.options.IndentOne = request.indent.value_or(run.options.IndentOne);
  run.options.Unwrap = request.unwrap.value_or(run.options.Unwrap);
  run.options.AddDate = request.date.value_or(run.options.AddDate);
  run.options.DatePosition = request.date_position.value_or(run.options.DatePosition);
  run.options.AddSignature = request.signature.has_value() || run.options.AddSignature;

  if (run.options.AddSignature) {
    if (auto failure = ReadSignature(request, source, slot_file, run)) return failure;
  }
  if (run.options.AddDate) run.trailer.DateText = DateText(Today(request), QLocale::system());
  return std::nullopt;
}

// The bytes the run gives in the chosen mode, in the source's encoding.
std::string MakeResult(const Request& request, const Source& source, const ResolvedRun& run) {
  const CapturedRun captured = RunToMemory(run.options, RunInput{source.text, run.headings, run.trailer}, request.mode);
  std::string result;
  switch (request.mode) {
    case OutputMode::File:
      result = captured.file;
      break;
    case OutputMode::Clipboard:
      result = captured.OutputText;
      break;
    case OutputMode::Preview:
      for (const std::string& line : captured.PreviewLines) result.append(line).push_back('\n');
      break;
  }
  if (!source.utf8) return result;
  result = FromShiftJis(result).toStdString();
  if (source.bom) result.insert(0, kUtf8Bom);
  return result;
}

std::string StatsText(const SourceText& text) {
  return "lines " + std::to_string(text.LineCount) + "\ndepth " + std::to_string(text.MaxQuoteDepth) + "\nlongest " +
         std::to_string(text.MaxLineLength) + "\n";
}

// Writes the result where it goes; a failure names the target.
std::optional<Failure> WriteResult(const Request& request, std::string_view bytes) {
  if (request.output) {
    const std::string error = WriteFileAtomically(*request.output, bytes);
    if (!error.empty()) return Failure{kExitFailure, error};
    return std::nullopt;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  const bool flushed = std::fflush(stdout) == 0;
  const int err = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (!written || !flushed || !closed)
    return Failure{kExitFailure, std::string("standard output: ") + std::strerror(err ? err : errno)};
  return std::nullopt;
}

int Main(int argc, char** argv) {
  Request request;
  if (auto stop = ParseCommandLine(argc, argv, request)) {
    if (!stop->message.empty()) PrintError(stop->message);
    return stop->exit_code;
  }
  Source source;
  std::optional<Failure> failure = LoadSource(request, source);
  std::string result;
  if (!failure && request.stats) {
    result = StatsText(source.text);
  } else if (!failure) {
    ResolvedRun run;
    failure = Resolve(request, source, run);
    if (!failure) result = MakeResult(request, source, run);
  }
  if (!failure) failure = WriteResult(request, result);
  if (!failure) return kExitOk;
  PrintError(failure->message);
  return failure->code;
}

}  // namespace
}  // namespace quibel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quibel-format"));
  quibel::RemoveTemporaryFilesOnSignals();
  try {
    return quibel::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    quibel::PrintError("out of memory");
    return quibel::kExitFailure;
  }
}
