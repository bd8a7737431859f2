// A run as either program prepares and writes it: what it refuses, what it
// presets, and the result in every mode.
#include "run/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quibel {
namespace {

// Decodes the bytes as the named encoding, and fails the current test with the decoder's message
// when they do not decode; the empty DecodedText it then gives lets the test go on to its own
// assertions.
DecodedText Reply(std::string_view bytes, Encoding encoding) {
  TextError why;
  std::optional<DecodedText> text = DecodeText(bytes, encoding, /*locale_is_utf8=*/true, &why);
  EXPECT_TRUE(text.has_value()) << why.message;
  return text.value_or(DecodedText{});
}

DecodedText Utf8Reply(std::string_view text) { return Reply(text, Encoding::Utf8); }

// Plain options: no marker, no paragraph blanks, no indent.
RunChoices Plain(std::int32_t limit, OutputMode mode = OutputMode::File) {
  // All other choices keep their defaults: File mode unless a mode is given, no presets, and the
  // classic formatter.
  RunChoices choices;
  choices.options.LineLimit = limit;
  choices.mode = mode;
  return choices;
}

// The bytes WriteRun gives, or the error's kind.
struct Written {
  // True when WriteRun succeeded; `bytes` holds whatever reached the sink either way, so a refused
  // run can be checked to have written nothing.
  bool ok = false;
  std::string bytes;
  RunError error;
};
Written Write(const PreparedRun& run) {
  Written written;
  StringSink out;
  written.ok = WriteRun(run, out, &written.error);
  written.bytes = out.text();
  return written;
}

// A sink that fails at its first write, as a full disk does.
class FailingSink final : public ByteSink {
 public:
  // Records the message as the sink's error, which WriteRun copies into the run error's reason.
  void Write(std::string_view) override { Fail("out: No space left on device"); }
  // Succeeds only while no write has failed.
  bool Close() override { return error().empty(); }
};

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X's in place and creates the folder, so the name must be a writable
    // array and not a literal.
    char name[] = "/tmp/quibel-run-XXXXXX";
    path_ = mkdtemp(name);
  }
  // Removes the folder together with every file the test wrote into it.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const char* name, std::string_view bytes) const {
    const std::string path = path_ + "/" + name;
    // Binary mode writes the bytes unchanged, so CR LF line ends and invalid sequences reach the
    // file exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PrepareRun, PresetsComeFromTheSourceOnlyWhereAsked) {
  const std::string reply = "> 引用です。引用です。\n>> 深い\n本文\n";
  struct Row {
    int line;
    bool preset_limit, preset_indent, smart;
    std::int32_t limit;
    bool indent;
  };
  const Row rows[] = {
      // The longest line is 23 bytes in the engine's text (its CR counted); the deepest level 2 is even.
      {__LINE__, true, true, false, 23, true},
      {__LINE__, false, false, false, 25, false},
      {__LINE__, true, false, false, 23, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Plain(25) gives the limit 25 where nothing is preset, and IndentOne false where the indent
    // is not preset: the second row keeps both, the third presets only the limit.
    RunChoices choices = Plain(25);
    choices.preset_limit = row.preset_limit;
    choices.preset_indent = row.preset_indent;
    choices.smart = row.smart;
    RunError error;
    const std::optional<PreparedRun> run = PrepareRun(Utf8Reply(reply), choices, &error);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->options.LineLimit, row.limit);
    EXPECT_EQ(run->options.IndentOne, row.indent);
  }
}

TEST(PrepareRun, TheStructureKeepingModePresetsNoMoreThanAMailLine) {
  // In the engine's text this line is 203 bytes: the quote mark and space, 200 letters and the CR,
  // which the classic preset takes whole.
  const std::string reply = "> " + std::string(200, 'a') + "\n";
  RunChoices choices = Plain(0);
  choices.preset_limit = true;
  RunError error;
  EXPECT_EQ(PrepareRun(Utf8Reply(reply), choices, &error)->options.LineLimit, 203);
  // The structure-keeping mode caps the same source at 76.
  choices.smart = true;
  EXPECT_EQ(PrepareRun(Utf8Reply(reply), choices, &error)->options.LineLimit, 76);
}

TEST(PrepareRun, ASignatureFileIsReadOnlyWhenAskedAndAMissingOneRefusesOnlyWhenRequired) {
  TempFolder folder;
  // Written with CR LF; the UTF-8 reply's LF ends are what come out, as the first row's expected
  // tail shows.
  const std::string signature = folder.File("sig.txt", "-- \r\n田中\r\n");
  const std::string missing = folder.path() + "/none.txt";
  struct Row {
    int line;
    bool add;
    std::string path;
    bool may_be_missing;
    bool prepared;
    std::string ends_with;
  };
  // Without a signature the result ends with the body and a blank line; a readable file is
  // appended after that, a missing one is skipped only where may_be_missing allows it, and a
  // folder is refused even then because it exists.
  const Row rows[] = {
      {__LINE__, true, signature, true, true, "-- \n田中\n"}, {__LINE__, false, signature, false, true, "本文\n\n"},
      {__LINE__, true, missing, true, true, "本文\n\n"},      {__LINE__, true, missing, false, false, ""},
      {__LINE__, true, folder.path(), true, false, ""},  // a folder exists but cannot be read
      {__LINE__, false, missing, false, true, "本文\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    RunChoices choices = Plain(0);
    choices.options.AddSignature = row.add;
    choices.signature = {row.path, row.may_be_missing};
    RunError error;
    const std::optional<PreparedRun> run = PrepareRun(Utf8Reply("本文\n"), choices, &error);
    ASSERT_EQ(run.has_value(), row.prepared);
    // A refusal carries the path as it was given and a non-empty reason from the read.
    if (!run) {
      EXPECT_EQ(error.kind, RunError::Kind::Signature);
      EXPECT_EQ(error.path, row.path);
      EXPECT_FALSE(error.reason.empty());
      continue;
    }
    const Written written = Write(*run);
    ASSERT_TRUE(written.ok);
    EXPECT_TRUE(written.bytes.ends_with(row.ends_with)) << written.bytes;
  }
}

TEST(PrepareRun, TheOutputBoundRefusesGatheredModesAndFileModeOnlyWhereAsked) {
  // A source 300000 quote levels deep which, at limit 20, has an estimated result over the
  // gathered-output bound.
  const std::string deep = std::string(300000, '>') + " a\n" + std::string(300, 'b') + "\n";
  struct Row {
    int line;
    OutputMode mode;
    bool bound_file_output;
    bool prepared;
  };
  const Row rows[] = {
      {__LINE__, OutputMode::File, false, true},
      {__LINE__, OutputMode::File, true, false},
      {__LINE__, OutputMode::Preview, false, false},
      {__LINE__, OutputMode::Clipboard, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    RunChoices choices = Plain(20, row.mode);
    choices.bound_file_output = row.bound_file_output;
    RunError error;
    const std::optional<PreparedRun> run = PrepareRun(Utf8Reply(deep), choices, &error);
    EXPECT_EQ(run.has_value(), row.prepared);
    if (run) continue;
    EXPECT_EQ(error.kind, RunError::Kind::OutputTooLarge);
    // The depth is the source's deepest quote level, and the bound is the 64 MiB limit it was
    // measured against.
    EXPECT_EQ(error.depth, 300000);
    EXPECT_EQ(error.bound, std::uint64_t{64} << 20);
  }
}

TEST(PrepareRun, ATextThatCannotBecomeTheEnginesBytesIsRefusedWithItsPlace) {
  // More distinct characters to carry than the user-defined area has codes.
  std::string reply;
  // Writes each code point as four-byte UTF-8: 0xF0 with its top three bits, then three bytes of
  // 0x80 with six bits each, so 0x1F300 gives F0 9F 8C 80.
  for (char32_t c = 0x1F300; c < 0x1F300 + 1900; ++c) {
    reply += static_cast<char>(0xF0 | (c >> 18));
    reply += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    reply += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    reply += static_cast<char>(0x80 | (c & 0x3F));
    // Each character stands on a line of its own.
    reply += "\n";
  }
  RunError error;
  // The conversion to the engine's bytes fails inside PrepareRun, before the size check and before
  // any formatting.
  EXPECT_FALSE(PrepareRun(Utf8Reply(reply), Plain(0), &error).has_value());
  EXPECT_EQ(error.kind, RunError::Kind::Conversion);
  EXPECT_FALSE(error.place.message.empty());
}

TEST(WriteRun, EveryModeWritesTheRepliesEncodingAndLineEnds) {
  const std::string utf8 = "> 引用です🙂\n本文です\n";
  struct Row {
    int line;
    Encoding encoding;
    std::string bytes;  // the reply as it comes
    OutputMode mode;
    bool smart;
    std::string expected;
  };
  const std::string sjis_reply = "> \x88\xf8\x97\x70\r\n\x96\x7b\x95\xb6\r\n";  // "> 引用" "本文" in Shift-JIS
  // Preview and Clipboard write the same bytes as File, because WriteRun ends each gathered
  // preview line with a line feed and writes the clipboard text as it is; the Shift-JIS reply's CR
  // LF ends come back in its output, and the UTF-8 reply's LF ends in its own.
  const Row rows[] = {
      {__LINE__, Encoding::Utf8, utf8, OutputMode::File, false, ">  引用です🙂\n   本文です\n\n"},
      {__LINE__, Encoding::Utf8, utf8, OutputMode::File, true, ">引用です🙂\n 本文です\n"},
      {__LINE__, Encoding::Utf8, utf8, OutputMode::Preview, false, ">  引用です🙂\n   本文です\n\n"},
      {__LINE__, Encoding::Utf8, utf8, OutputMode::Clipboard, false, ">  引用です🙂\n   本文です\n\n"},
      {__LINE__, Encoding::ShiftJis, sjis_reply, OutputMode::File, false,
       ">  \x88\xf8\x97\x70\r\n   \x96\x7b\x95\xb6\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    RunChoices choices = Plain(0, row.mode);
    choices.options.AutoParagraph = true;
    choices.smart = row.smart;
    RunError error;
    const std::optional<PreparedRun> run = PrepareRun(Reply(row.bytes, row.encoding), choices, &error);
    ASSERT_TRUE(run.has_value());
    const Written written = Write(*run);
    ASSERT_TRUE(written.ok) << written.error.place.message;
    EXPECT_EQ(written.bytes, row.expected);
  }
}

TEST(RunText, ShowsWhatWriteRunWritesAsCharacters) {
  const std::string utf8 = "> 引用です。引用です。引用です。\n> 続きです\n本文です\n\n";
  for (OutputMode mode : {OutputMode::Preview, OutputMode::Clipboard}) {
    for (bool smart : {false, true}) {
      SCOPED_TRACE(static_cast<int>(mode) * 2 + smart);
      RunChoices choices = Plain(24, mode);
      choices.options.Unwrap = true;
      choices.smart = smart;
      RunError error;
      const std::optional<PreparedRun> run = PrepareRun(Utf8Reply(utf8), choices, &error);
      ASSERT_TRUE(run.has_value());
      // The reply is UTF-8, so WriteRun's bytes can be compared directly with RunText's
      // characters.
      std::string written = Write(*run).bytes;
      // The preview has no line end after its last line.
      if (mode == OutputMode::Preview) written.pop_back();
      EXPECT_EQ(RunText(*run), written);
    }
  }
}

TEST(WriteRun, ACharacterTheRepliesEncodingCannotHoldFailsAndLeavesTheSinkOpen) {
  TempFolder folder;
  const std::string signature = folder.File("sig.txt", "\xF0\x9F\x93\xA7\r\n");  // an emoji, UTF-8
  RunChoices choices = Plain(0);
  choices.options.AddSignature = true;
  choices.signature = {signature, false};
  RunError error;
  // The reply itself converts; only the signature holds a character Shift-JIS lacks, so PrepareRun
  // succeeds and WriteRun refuses.
  const std::optional<PreparedRun> run = PrepareRun(Reply("\x96\x7b\x95\xb6\r\n", Encoding::ShiftJis), choices, &error);
  ASSERT_TRUE(run.has_value());
  StringSink out;
  EXPECT_FALSE(WriteRun(*run, out, &error));
  EXPECT_EQ(error.kind, RunError::Kind::Encoding);
  // The place names the character by its code point.
  EXPECT_NE(error.place.message.find("U+1F4E7"), std::string::npos) << error.place.message;
}

// However long the reply, a signature character its encoding cannot hold
// refuses the run before the first byte reaches the sink.
TEST(WriteRun, ASignatureTheEncodingCannotHoldRefusesBeforeTheFirstByte) {
  TempFolder folder;
  const std::string signature = folder.File("sig.txt", "-- \n\xF0\x9F\x93\xA7\n");  // an emoji, UTF-8
  const struct {
    int line;
    Encoding encoding;
    std::string reply_line;
  } rows[] = {
      {__LINE__, Encoding::EucJp, "\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA\n"},
      {__LINE__, Encoding::ShiftJis, "\x82\xa0\x82\xa2\x82\xa4\r\n"},
      {__LINE__, Encoding::Iso2022Jp, "\x1B$B$\"$$$&\x1B(B\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    std::string reply;
    for (int i = 0; i < 20000; ++i) reply += row.reply_line;  // several pieces of output
    RunChoices choices = Plain(0);
    choices.options.AddSignature = true;
    choices.signature = {signature, false};
    RunError error;
    const std::optional<PreparedRun> run = PrepareRun(Reply(reply, row.encoding), choices, &error);
    ASSERT_TRUE(run.has_value());
    const Written written = Write(*run);
    EXPECT_FALSE(written.ok);
    // Nothing at all reached the sink, although the reply alone spans many writes.
    EXPECT_EQ(written.bytes, "");
    EXPECT_EQ(written.error.kind, RunError::Kind::Encoding);
    // The emoji sits on the signature's second line, after the "-- " line; both the message and
    // the line field count from the start of the signature, not from the start of the result.
    EXPECT_TRUE(written.error.place.message.starts_with("in the signature, line 2")) << written.error.place.message;
    EXPECT_EQ(written.error.place.line, 2u);
  }
}

// A sink that says whether it was closed (a file replaced on Close()).
class ClosingSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  // Succeeds every time, so a false from WriteRun can only come from a refusal made before
  // Close().
  bool Close() override {
    closed_ = true;
    return true;
  }
  const std::string& text() const { return text_; }
  bool closed() const { return closed_; }

 private:
  std::string text_;
  bool closed_ = false;
};

TEST(WriteRun, AResultThatDoesNotHoldTogetherIsNeverWritten) {
  // A signature file that is not whole Shift-JIS (a lead byte before its
  // line end) is taken as it is; a detected Shift-JIS reply's result must
  // hold together all the same.
  TempFolder folder;
  const std::string signature = folder.File("sig.txt", "-- \r\nab\x82\r\n");
  for (OutputMode mode : {OutputMode::File, OutputMode::Clipboard}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RunChoices choices = Plain(0, mode);
    choices.options.AddSignature = true;
    choices.signature = {signature, false};
    RunError error;
    const std::optional<PreparedRun> run =
        PrepareRun(DecodeText("\x96\x7b\x95\xb6\r\n", std::nullopt, true).value(), choices, &error);
    ASSERT_TRUE(run.has_value());
    ClosingSink out;
    EXPECT_FALSE(WriteRun(*run, out, &error));
    // Left unclosed, because WriteRun returns before it calls Close().
    EXPECT_FALSE(out.closed());
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(error.kind, RunError::Kind::Encoding);
    EXPECT_EQ(error.place.kind, TextError::Kind::Undecodable);
    EXPECT_EQ(error.place.encoding, Encoding::ShiftJis);
    EXPECT_EQ(error.place.bytes, "\x82\r");
    EXPECT_EQ(error.place.message, "line 4, byte offset 15: 0x82 0x0D is not Shift-JIS");
    // The clipboard's text refuses it too, where the preview shows U+FFFD.
    if (mode == OutputMode::Clipboard) {
      RunError clipboard;
      EXPECT_FALSE(RunText(*run, &clipboard).has_value());
      EXPECT_EQ(clipboard.kind, RunError::Kind::Encoding);
      EXPECT_EQ(clipboard.place.bytes, "\x82\r");
      // EF BF BD is U+FFFD in UTF-8.
      EXPECT_NE(RunText(*run).find("\xEF\xBF\xBD"), std::string::npos);
    }
  }
  // Shift-JIS the user names is written as it came.
  RunChoices choices = Plain(0);
  choices.options.AddSignature = true;
  choices.signature = {signature, false};
  RunError error;
  const std::optional<PreparedRun> forced =
      PrepareRun(Reply("\x96\x7b\x95\xb6\r\n", Encoding::ShiftJis), choices, &error);
  ASSERT_TRUE(forced.has_value());
  // Named Shift-JIS takes the signature's bytes over unchanged, the stray 0x82 included, after the
  // body and a blank line.
  EXPECT_EQ(Write(*forced).bytes, "\x96\x7b\x95\xb6\r\n\r\n-- \r\nab\x82\r\n");
}

TEST(RunText, TheClipboardGivesWhatDecodes) {
  RunError error;
  const std::optional<PreparedRun> run = PrepareRun(Utf8Reply("本文\n"), Plain(0, OutputMode::Clipboard), &error);
  ASSERT_TRUE(run.has_value());
  // For a result that decodes whole, both overloads give the same text.
  EXPECT_EQ(RunText(*run, &error), RunText(*run));
}

TEST(PrepareRun, TypedHeadingsAreReadInTheirEncoding) {
  const std::string reply = "■見出し\n本文です\n";
  // Runs the reply with the marker option and the given heading text, and gives the written bytes,
  // or an empty string when the run is refused.
  const auto result = [&](HeadingText headings) {
    RunChoices choices = Plain(0);
    choices.options.AddMarker = true;
    choices.headings = std::move(headings);
    RunError error;
    const std::optional<PreparedRun> run = PrepareRun(Utf8Reply(reply), choices, &error);
    EXPECT_TRUE(run.has_value()) << error.place.message;
    return run ? Write(*run).bytes : std::string();
  };
  const std::string as_utf8 = result({"■", Encoding::Utf8});
  // An empty heading text gives a different result, so the comparisons below show that the typed
  // marker took effect.
  EXPECT_NE(as_utf8, result({"", Encoding::Utf8}));
  EXPECT_EQ(result({"\xA2\xA3", Encoding::EucJp}), as_utf8);             // EUC-JP
  EXPECT_EQ(result({"\x81\xA1", Encoding::ShiftJis}), as_utf8);          // Shift-JIS
  EXPECT_EQ(result({"\x1B$B\"#\x1B(B", Encoding::Iso2022Jp}), as_utf8);  // JIS
  // Typed bytes that do not decode refuse the run, and say so.
  RunChoices choices = Plain(0);
  // AddMarker is off here, yet the heading text is converted all the same, so its undecodable
  // bytes refuse the run.
  choices.headings = {"\xA2", Encoding::EucJp};
  RunError error;
  EXPECT_FALSE(PrepareRun(Utf8Reply(reply), choices, &error).has_value());
  EXPECT_EQ(error.kind, RunError::Kind::Conversion);
  EXPECT_EQ(error.place.message,
            "the heading text, line 1, byte offset 0: the text ends inside an EUC-JP character (0xA2)");
}

TEST(WriteRun, AFailingSinkIsSaidInItsOwnWords) {
  RunError error;
  const std::optional<PreparedRun> run = PrepareRun(Utf8Reply("本文\n"), Plain(0), &error);
  ASSERT_TRUE(run.has_value());
  FailingSink out;
  EXPECT_FALSE(WriteRun(*run, out, &error));
  EXPECT_EQ(error.kind, RunError::Kind::Write);
  // The sink's own message passes through unchanged as the reason.
  EXPECT_EQ(error.reason, "out: No space left on device");
}

}  // namespace
}  // namespace quibel
