// Speed of the structure-keeping mode: on a reply as large as the window
// takes, beside the engine's own mode on the same bytes, and on one
// paragraph of 2000 quoted lines beside the same lines in paragraphs of ten
// (a run must take time in proportion to its text, however long a
// paragraph grows).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/reformat.h"
#include "smart/smart_run.h"
#include "text/engine_text.h"

namespace {

// Twenty characters of Japanese text in Shift-JIS (40 bytes; 60 in UTF-8).
constexpr std::string_view kTwentyCharacters =
    "\x8d\xa1\x93\xfa\x82\xcc\x89\xef\x8b\x63\x82\xc9\x82\xc2\x82\xa2\x82\xc4\x8a\x6d"
    "\x94\x46\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\x82\xa0\x82\xe8\x82\xaa\x82\xc6";

// Quoted Japanese text at three depths, mailer-wrapped quote lines, a list,
// a URL, an empty line, a heading and a signature, CR LF, repeated up to
// about `bytes`.
std::string Reply(std::size_t bytes) {
  const std::string text(kTwentyCharacters);
  const std::string lines[] = {">> " + text + "abc\r\n",
                               "> " + text + " quoted text here\r\n",
                               "> " + text + "\r\n",
                               "> \x81\x45" + text.substr(0, 20) + "\r\n",  // a list item
                               "\x81\x40" + text + text.substr(0, 24) + "\r\n",
                               text + "\r\n",
                               "https://example.jp/minutes/2024/weekly-meeting.html\r\n",
                               "\r\n",
                               "\x81\x79" + text.substr(0, 8) + "\x81\x7a\r\n",  // a heading
                               "-- \r\n"};
  std::string reply;
  for (std::size_t i = 0; reply.size() + 200 < bytes; ++i) reply += lines[i % std::size(lines)];
  return reply;
}

// 2000 lines of "> " and twenty characters: one paragraph, or (`every` > 0)
// an empty quoted line after every `every` lines.
std::string QuotedLines(int every) {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text += "> " + std::string(kTwentyCharacters) + "\r\n";
    if (every > 0 && i % every == every - 1) text += ">\r\n";
  }
  return text;
}

// A file sink that counts the bytes and keeps none.
class CountingSink final : public quibel::ByteSink {
 public:
  void Write(std::string_view bytes) override { count_ += bytes.size(); }
  bool Close() override { return true; }
  std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

// One File-mode run over `text`, structure-keeping or the engine's own.
void BM_Run(benchmark::State& state, const std::string& text, bool smart) {
  quibel::SourceText source;
  quibel::LoadSourceBytes(source, text);
  quibel::HeadingPrefixTable headings;
  quibel::ParseHeadingPrefixes(headings, quibel::kDefaultHeadingText);
  const quibel::TrailerInput trailer;
  const quibel::CarryTable characters;
  const quibel::FormatOptions options{.AddMarker = true, .AutoParagraph = true, .Unwrap = true, .LineLimit = 72};
  for (auto _ : state) {
    CountingSink file;
    quibel::OutputSink sink;
    sink.file = &file;
    const quibel::RunInput input{source, headings, trailer};
    if (smart)
      quibel::ReformatSmart(options, input, characters, sink);
    else
      quibel::Reformat(options, input, sink);
    benchmark::DoNotOptimize(file.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string reply = Reply(128 << 10);
  const std::string one_paragraph = QuotedLines(0);
  const std::string paragraphs_of_ten = QuotedLines(10);
  benchmark::RegisterBenchmark("BM_Smart/reply_128KiB", BM_Run, reply, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Engine/reply_128KiB", BM_Run, reply, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Smart/one_paragraph_2000_lines", BM_Run, one_paragraph, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Smart/paragraphs_of_10_lines", BM_Run, paragraphs_of_ten, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
