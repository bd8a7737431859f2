// Speed of a whole run, in each output mode, over a reply as large as the
// window takes and over the same reply repeated to other sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/reformat.h"

namespace {

// A reply as long as the window's buffer once held, the size most replies
// stay under.
constexpr std::size_t kWindowSizedReply = 129024;

using quibel::OutputMode;

// Quoted Japanese text at three depths, an empty line and a heading, with
// CR LF line ends, repeated up to about `bytes`.
std::string Reply(std::size_t bytes) {
  const std::string lines[] = {
      ">> \x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8"
      "abc\r\n",
      "> \x96\x7b\x95\xb6\x82\xc5\x82\xb7\x81\x42 quoted text here\r\n",
      "\x81\x40\x95\xd4\x90\x4d\x82\xc5\x82\xb7\x81\x42\r\n", "\r\n", "--- heading ---\r\n"};
  std::string text;
  for (std::size_t i = 0; text.size() + 100 < bytes; ++i) text += lines[i % 5];
  return text;
}

// A file sink that takes the bytes and keeps none: the run is measured, not
// a copy of its output into memory as large as the output (at 32 MiB that
// copy alone costs a tenth of the run; BM_RunToMemory measures the filter's
// way, which keeps it all). The run cannot skip a byte for it: the sink is
// reached through a virtual call, from another translation unit.
class FileLikeSink final : public quibel::ByteSink {
 public:
  void Write(std::string_view bytes) override {
    count_ += bytes.size();
    if (!bytes.empty()) last_ = bytes.back();
  }
  bool Close() override { return true; }
  void Clear() { count_ = 0; }
  std::size_t count() const { return count_; }
  char last() const { return last_; }

 private:
  std::size_t count_ = 0;
  char last_ = 0;
};

struct Case {
  const char* name;
  OutputMode mode;
  std::int32_t limit;
};

quibel::FormatOptions Options(std::int32_t limit) {
  return {.AddMarker = true, .AutoParagraph = true, .IndentOne = true, .Unwrap = true, .LineLimit = limit};
}

// Runs as the window makes them: one sink, emptied before each run (which
// keeps the preview's storage, as the window's sink does).
void BM_Reformat(benchmark::State& state, Case c, std::size_t bytes) {
  quibel::SourceText source;
  quibel::LoadSourceBytes(source, Reply(bytes));
  quibel::HeadingPrefixTable headings;
  quibel::ParseHeadingPrefixes(headings, quibel::kDefaultHeadingText);
  const quibel::TrailerInput trailer;
  const quibel::FormatOptions options = Options(c.limit);
  FileLikeSink file;
  quibel::OutputSink sink;
  sink.mode = c.mode;
  sink.file = &file;
  for (auto _ : state) {
    file.Clear();
    sink.ClearText();
    quibel::Reformat(options, quibel::RunInput{source, headings, trailer}, sink);
    benchmark::DoNotOptimize(file.count());
    benchmark::DoNotOptimize(file.last());
    benchmark::DoNotOptimize(sink.OutputText.data());
  }
  state.SetBytesProcessed(state.iterations() * source.SourceLength);
}

// Runs as the filter makes them: a fresh result each time.
void BM_RunToMemory(benchmark::State& state, Case c) {
  quibel::SourceText source;
  quibel::LoadSourceBytes(source, Reply(kWindowSizedReply));
  quibel::HeadingPrefixTable headings;
  quibel::ParseHeadingPrefixes(headings, quibel::kDefaultHeadingText);
  const quibel::TrailerInput trailer;
  const quibel::FormatOptions options = Options(c.limit);
  for (auto _ : state) {
    quibel::CapturedRun run = quibel::RunToMemory(options, quibel::RunInput{source, headings, trailer}, c.mode);
    benchmark::DoNotOptimize(run.file.data());
    benchmark::DoNotOptimize(run.OutputText.data());
  }
  state.SetBytesProcessed(state.iterations() * source.SourceLength);
}

}  // namespace

int main(int argc, char** argv) {
  const Case cases[] = {{"file_rewrap", OutputMode::File, 72},
                        {"file_lines", OutputMode::File, 0},
                        {"preview_rewrap", OutputMode::Preview, 72},
                        {"clipboard_rewrap", OutputMode::Clipboard, 72}};
  const struct {
    const char* name;
    std::size_t bytes;
  } sizes[] = {{"16KiB", 16 << 10}, {"128KiB", 128 << 10}, {"4MiB", 4 << 20}, {"32MiB", 32 << 20}};
  for (const Case& c : cases) {
    const std::string name = std::string("BM_Reformat/") + c.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_Reformat, c, kWindowSizedReply);
    for (const auto& size : sizes)
      benchmark::RegisterBenchmark((name + "/" + size.name).c_str(), BM_Reformat, c, size.bytes);
  }
  benchmark::RegisterBenchmark("BM_RunToMemory/file_rewrap", BM_RunToMemory, cases[0]);
  benchmark::RegisterBenchmark("BM_RunToMemory/preview_rewrap", BM_RunToMemory, cases[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
