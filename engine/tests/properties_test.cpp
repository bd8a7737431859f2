// Properties of every run, checked over thousands of generated replies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/byte_classes.h"
#include "engine/output_bound.h"
#include "engine/reformat.h"

namespace quibel {
namespace {

// A reply of quoted and unquoted lines, every line ended by CR LF: quote
// marks with blanks and full-width spaces between them, ASCII words,
// double-byte characters, blanks inside bodies, empty and quote-only lines.
std::string GenerateReply(std::mt19937& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const std::vector<std::string> kPieces = {"abc",
                                                   "Hello",
                                                   " ",
                                                   "x",
                                                   "1.",
                                                   "\x82\xa0",
                                                   "\x8a\xbf\x8e\x9a",
                                                   "\x81\x42",
                                                   "\x81\x40",
                                                   "\x83\x5c",
                                                   "\xb1\xb2",
                                                   "\x88\x9f",
                                                   "http://example.jp/a",
                                                   "--",
                                                   ">",
                                                   "\xea\xa4"};
  std::string text;
  const int lines = 1 + pick(30);
  for (int line = 0; line < lines; ++line) {
    const int depth = pick(4);
    if (pick(8) == 0) text += " ";
    for (int d = 0; d < depth; ++d) text += pick(3) == 0 ? "> " : (pick(6) == 0 ? ">\x81\x40" : ">");
    const int pieces = pick(5) == 0 ? 0 : pick(12);
    for (int p = 0; p < pieces; ++p) text += kPieces[static_cast<std::size_t>(pick(static_cast<int>(kPieces.size())))];
    text += "\r\n";
  }
  return text;
}

// The characters that must come out once and in order: every character but
// blanks, full-width spaces, quote marks and control bytes (the prefix,
// paragraph blanks and line ends are made of these). Characters are told
// apart by the engine's lead bytes, as the engine tells them.
std::string Essence(std::string_view bytes) {
  std::string kept;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (IsLeadByte(b) && i + 1 < bytes.size()) {
      if (!IsWideSpace(b, static_cast<std::uint8_t>(bytes[i + 1]))) kept.append(bytes.substr(i, 2));
      ++i;
    } else if (b > kBlank && b != kQuoteMark) {
      kept.push_back(static_cast<char>(b));
    }
  }
  return kept;
}

// True when `line`, walked by the engine's lead bytes, ends inside a
// double-byte character.
bool EndsInsideACharacter(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) i += IsLeadByte(static_cast<std::uint8_t>(line[i])) ? 2 : 1;
  return i > line.size();
}

TEST(RunProperties, HoldForGeneratedReplies) {
  std::mt19937 rng(20261212);
  const HeadingPrefixTable no_headings;
  const TrailerInput no_trailer;
  for (int round = 0; round < 3000; ++round) {
    const std::string reply = GenerateReply(rng);
    SourceText source;
    LoadSourceBytes(source, reply);
    FormatOptions options;
    options.AddMarker = rng() % 2 == 0;
    options.AutoParagraph = rng() % 2 == 0;
    options.IndentOne = rng() % 2 == 0;
    options.Unwrap = rng() % 2 == 0;
    const std::int32_t limits[] = {0, 19, 20, 21, 30, 72, source.MaxLineLength};
    options.LineLimit = limits[rng() % 7];
    SCOPED_TRACE(testing::Message() << "round " << round << " limit " << options.LineLimit << " reply " << reply);
    const RunInput input{source, no_headings, no_trailer};
    const CapturedRun file = RunToMemory(options, input, OutputMode::File);
    const CapturedRun preview = RunToMemory(options, input, OutputMode::Preview);
    const CapturedRun clipboard = RunToMemory(options, input, OutputMode::Clipboard);

    // Every body character comes out once and in order, in every mode.
    EXPECT_EQ(Essence(file.file), Essence(reply));
    EXPECT_EQ(Essence(clipboard.OutputText), Essence(reply));

    // The three modes agree: preview lines ended by CR LF are the clipboard
    // text, and for CR LF text without control bytes the file's bytes.
    std::string joined;
    for (const std::string_view line : preview.PreviewLines()) (joined += line) += "\r\n";
    EXPECT_EQ(joined, clipboard.OutputText);
    EXPECT_EQ(joined, file.file);

    // Re-wrapped lines stay within the limit, where the prefix leaves room,
    // and never end inside a double-byte character.
    for (const std::string_view line : preview.PreviewLines()) {
      if (options.LineLimit >= 20) {
        EXPECT_LE(static_cast<std::int32_t>(line.size()), options.LineLimit) << line;
      }
      EXPECT_FALSE(EndsInsideACharacter(line)) << line;
    }

    // No run produces more than its bound.
    EXPECT_LE(file.file.size(), MaxOutputBytes(source, options, no_trailer));
  }
}

}  // namespace
}  // namespace quibel
