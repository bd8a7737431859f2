// Speed of the conversions a run makes on a reply as large as the window
// takes (128 KiB of UTF-8).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "text/engine_text.h"
#include "text/well_formed.h"

namespace {

// Japanese characters windows-31j holds: kana and the first ~2000 kanji.
std::vector<std::string> Pool() {
  // Each lead byte is tried with every trail byte from 0x40 to 0xFC, and each pair is converted on
  // its own. Pairs that do not convert are dropped, so the pool holds only characters that have a
  // UTF-8 form.
  std::vector<std::string> pool;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  for (int lead : {0x82, 0x83, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91})
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      // One character needs at most four UTF-8 bytes, so eight is enough.
      char out[8];
      char* in_ptr = in;
      char* out_ptr = out;
      std::size_t in_left = 2, out_left = sizeof out;
      if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1))
        pool.emplace_back(out, static_cast<std::size_t>(out_ptr - out));
    }
  iconv_close(cd);
  // Single-byte words and two three-byte UTF-8 characters join the pool, so lines mix widths.
  for (const char* ascii : {"a", "b", "1", " ", "\u3001", "\u3002"}) pool.emplace_back(ascii);
  return pool;
}

// Quoted lines of 10-38 characters; with `emoji`, every tenth line holds a
// few clusters Shift-JIS cannot.
std::string Reply(bool emoji) {
  // Built once per process and shared, so the iconv work falls outside every timed loop.
  static const std::vector<std::string> pool = Pool();
  // A fixed seed makes each call with the same flag give the same text, so runs compare like with
  // like.
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps modulo 2^32, and the shift drops the low bits, which in this kind of
  // generator repeat with short periods.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::string text;
  // A line is at most 141 bytes (a four-byte prefix, 38 three-byte characters, 22 bytes of emoji
  // and the LF), so the text ends between 200 and 59 bytes short of 128 KiB.
  for (int line = 0; text.size() < 128 * 1024 - 200; ++line) {
    // A cycle of three lines: depth one, depth two, unquoted.
    text += (line % 3 == 0) ? "> " : (line % 3 == 1) ? "> > " : "";
    // next() % 29 gives 0 to 28, so lines hold 10 to 38 characters.
    const std::uint32_t length = 10 + next() % 29;
    for (std::uint32_t i = 0; i < length; ++i) text += pool[next() % pool.size()];
    if (emoji && line % 10 == 0) text += " \U0001F44D\U0001F3FD \u301C \U0001F1EF\U0001F1F5";
    text += "\n";
  }
  return text;
}

void BM_ToEngine(benchmark::State& state, bool emoji) {
  const std::string reply = Reply(emoji);
  for (auto _ : state) {
    // A fresh table in each iteration, so no state a table keeps carries from one iteration into
    // the next.
    quibel::CarryTable table;
    auto engine = table.ToEngine(reply);
    benchmark::DoNotOptimize(engine);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK_CAPTURE(BM_ToEngine, japanese, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ToEngine, with_emoji, true)->Unit(benchmark::kMicrosecond);

// The first conversion in a thread: iconv learns each distinct character.
void BM_ToEngineFirstInThread(benchmark::State& state) {
  const std::string reply = Reply(true);
  for (auto _ : state) {
    // A new thread each iteration, joined before the next, makes every conversion the first in its
    // thread; starting and joining the thread are timed with it.
    std::thread worker([&] {
      quibel::CarryTable table;
      auto engine = table.ToEngine(reply);
      benchmark::DoNotOptimize(engine);
    });
    worker.join();
  }
}
BENCHMARK(BM_ToEngineFirstInThread)->Unit(benchmark::kMicrosecond);

void BM_FromEngine(benchmark::State& state, quibel::Encoding target) {
  const std::string reply = Reply(true);
  quibel::CarryTable table;
  // Converted once before the loop, so only FromEngine is timed; the bytes counted are the
  // engine's, not the result's.
  const std::string engine = table.ToEngine(reply).value();
  for (auto _ : state) {
    auto back = table.FromEngine(engine, target);
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * engine.size()));
}
BENCHMARK_CAPTURE(BM_FromEngine, utf8, quibel::Encoding::Utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FromEngine, euc_jp, quibel::Encoding::EucJp)->Unit(benchmark::kMicrosecond);

// A text dense with a carried character (U+301C, which windows-31j folds
// onto U+FF5E) out to EUC-JP, at several sizes: the time grows with the text.
void BM_FromEngineCarried(benchmark::State& state) {
  std::string reply;
  while (reply.size() < static_cast<std::size_t>(state.range(0))) reply += "\u301C\u3042\u3044\u3046";
  quibel::CarryTable table;
  const std::string engine = table.ToEngine(reply).value();
  for (auto _ : state) {
    auto back = table.FromEngine(engine, quibel::Encoding::EucJp);
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * engine.size()));
}
// The two sizes are eight times apart, so time that grows with the text shows as about eight times
// as long.
BENCHMARK(BM_FromEngineCarried)->Arg(80 << 10)->Arg(640 << 10)->Unit(benchmark::kMicrosecond);

void BM_ToUtf8Lossy(benchmark::State& state) {
  const std::string reply = Reply(true);
  quibel::CarryTable table;
  const std::string engine = table.ToEngine(reply).value();
  for (auto _ : state) benchmark::DoNotOptimize(table.ToUtf8Lossy(engine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * engine.size()));
}
BENCHMARK(BM_ToUtf8Lossy)->Unit(benchmark::kMicrosecond);

void BM_DecodeEucJp(benchmark::State& state) {
  const std::string reply = Reply(false);
  quibel::CarryTable table;
  // Built without the emoji lines, by a round trip through the engine's bytes.
  const std::string euc = table.FromEngine(table.ToEngine(reply).value(), quibel::Encoding::EucJp).value();
  for (auto _ : state) {
    // No encoding is named, so each iteration tells the encoding from the bytes as well as
    // decoding.
    auto decoded = quibel::DecodeText(euc, std::nullopt, true);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * euc.size()));
}
BENCHMARK(BM_DecodeEucJp)->Unit(benchmark::kMicrosecond);

// The last guard of a run's result: each converted piece checked in its
// encoding before it is written; against BM_FromEngine, which makes it.
void BM_CheckResult(benchmark::State& state, quibel::Encoding target) {
  const std::string reply = Reply(false);
  quibel::CarryTable table;
  const std::string out = table.FromEngine(table.ToEngine(reply).value(), target).value();
  for (auto _ : state) {
    // Made anew in each iteration, so building the checker is timed with Check.
    quibel::EncodedChecker checker(target);
    benchmark::DoNotOptimize(checker.Check(out));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK_CAPTURE(BM_CheckResult, utf8, quibel::Encoding::Utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckResult, shift_jis, quibel::Encoding::ShiftJis)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckResult, euc_jp, quibel::Encoding::EucJp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckResult, jis, quibel::Encoding::Iso2022Jp)->Unit(benchmark::kMicrosecond);

// Detection and the check of a Shift-JIS reply (it decodes as windows-31j).
void BM_DecodeShiftJis(benchmark::State& state) {
  const std::string reply = Reply(false);
  quibel::CarryTable table;
  // The engine's bytes serve as the Shift-JIS input.
  const std::string sjis = table.ToEngine(reply).value();
  for (auto _ : state) {
    auto decoded = quibel::DecodeText(sjis, std::nullopt, true);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sjis.size()));
}
BENCHMARK(BM_DecodeShiftJis)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every benchmark the macros above registered.
BENCHMARK_MAIN();
