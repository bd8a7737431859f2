// The filter as a user runs it: arguments, standard input, exit code.
#include <gtest/gtest.h>

#include <iconv.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>

#include "iconv_helper.h"
#include "test_util.h"

namespace quibel {
namespace {

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

Outcome RunFilter(const QStringList& args, const std::string& input = {}, const QStringList& env = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  environment.remove(QStringLiteral("LC_ALL"));
  for (const QString& pair : env) environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QUIBEL_FORMAT_PATH), args);
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  process.waitForFinished(30000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

std::string ReadFile(const QString& path) { return test::ReadFile(path.toStdString()); }
void WriteFile(const QString& path, const std::string& bytes) { test::WriteFile(path.toStdString(), bytes); }

TEST(Filter, ExitCodesAndMessages) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("none.txt"));
  struct Case {
    int line;
    QStringList args;
    std::string input;
    int code;
    std::string message;  // part of standard error
  } cases[] = {
      {__LINE__, {}, "a\n", 0, ""},
      {__LINE__, {"--bogus"}, "", 2, "bogus"},
      {__LINE__, {"a", "b"}, "", 2, "one FILE"},
      {__LINE__, {"--limit=1.5"}, "", 2, "--limit"},
      {__LINE__, {"--limit=2147483648"}, "", 2, "--limit"},
      {__LINE__, {"--limit=-2147483648"}, "a\n", 0, ""},
      {__LINE__, {"--today=2023-02-29"}, "", 2, "--today"},
      {__LINE__, {"--today=2024-2-29"}, "", 2, "--today"},
      {__LINE__, {"--mode=paper"}, "", 2, "--mode"},
      {__LINE__, {"--mode=a\nb"}, "", 2, "not 'a\\x0Ab'"},  // still one line
      {__LINE__, {"--encoding=latin1"}, "", 2, "--encoding"},
      {__LINE__, {"--date-position=left"}, "", 2, "--date-position"},
      {__LINE__, {missing}, "", 1, "none.txt: No such file"},
      {__LINE__, {dir.path()}, "", 1, "Is a directory"},
      {__LINE__, {"--encoding=utf-8"}, "a\n\xff\n", 1, "standard input: line 2, byte offset 2: 0xFF is not UTF-8"},
      {__LINE__, {"--encoding=euc-jp"}, "\xa4\n", 1, "standard input: line 1"},
      {__LINE__, {"-o", ""}, "a\n", 2, "option '-o' needs a FILE, not an empty name"},
      {__LINE__, {"--output="}, "a\n", 2, "option '-o' needs a FILE, not an empty name"},
      {__LINE__, {"--help"}, "", 0, ""},
      {__LINE__, {"--version"}, "", 0, ""},
      // One sign at most, and digits right after it.
      {__LINE__, {"--limit=+-5"}, "", 2, "--limit"},
      {__LINE__, {"--limit=-+5"}, "", 2, "--limit"},
      {__LINE__, {"--limit=++5"}, "", 2, "--limit"},
      {__LINE__, {"--limit=+"}, "", 2, "--limit"},
      {__LINE__, {"--limit=+ 5"}, "", 2, "--limit"},
      {__LINE__, {"--limit= 5"}, "", 2, "--limit"},
      {__LINE__, {"--limit=5 "}, "", 2, "--limit"},
      {__LINE__, {"--limit=0x10"}, "", 2, "--limit"},
      {__LINE__, {"--limit="}, "", 2, "--limit"},
      {__LINE__, {"--limit=+5"}, "a\n", 0, ""},
      {__LINE__, {"--limit=-5"}, "a\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = RunFilter(c.args, c.input);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    if (c.code == 2) {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    }
  }
}

TEST(Filter, ModesGiveTheEngineBytes) {
  const std::string source = "> abc\r\n>> def\r\nghi\r\n";
  const QStringList base = {"--limit=0", "--no-paragraph", "--indent"};
  EXPECT_EQ(RunFilter(base, source).out, ">>  abc\r\n>>> def\r\n>   ghi\r\n\r\n");
  EXPECT_EQ(RunFilter(base + QStringList{"--mode=preview"}, source).out, ">>  abc\n>>> def\n>   ghi\n\n");
  EXPECT_EQ(RunFilter(base + QStringList{"--mode=clipboard"}, "a\tb\r\n").out, "> ab\r\n\r\n");
  EXPECT_EQ(RunFilter(base + QStringList{"--mode=clipboard"}, "a\tb\n").out, "> ab\n\n");  // LF text stays LF
  // Defaults as the window presets them: marker, paragraph, indent at even
  // depth, the longest line as limit.
  EXPECT_EQ(RunFilter({}, "> abc\r\n").out, ">>  abc\r\n\r\n");
  EXPECT_EQ(RunFilter({"--stats"}, "> abc\r\n\r\nx").out, "lines 2\ndepth 1\nlongest 6\n");
}

TEST(Filter, EncodingsRoundTrip) {
  const std::string utf8 = "> 引用です\n本文\n";
  const Outcome converted = RunFilter({"--limit=0"}, utf8);
  EXPECT_EQ(converted.out, ">>  引用です\n>   本文\n\n");
  const std::string sjis = test::Sj(utf8);
  EXPECT_EQ(RunFilter({"--limit=0"}, sjis).out, test::Sj(">>  引用です\n>   本文\n\n"));
  // Forced Shift-JIS on UTF-8 bytes leaves them untouched, byte for byte.
  EXPECT_EQ(
      RunFilter({"--limit=0", "--encoding=sjis", "--no-marker", "--no-paragraph", "--no-indent"}, "\xE3\x81\x82\n").out,
      "\xE3\x81\x82\n\n");
}

TEST(Filter, DateLineInTheUsersLocale) {
  const QStringList args = {"--date", "--today=2024-03-03", "--no-marker", "--no-paragraph", "--no-indent"};
  const QStringList utf8 = args + QStringList{"--encoding=utf-8"};
  EXPECT_EQ(RunFilter(utf8, "a\r\n", {"LANG=ja_JP.UTF-8"}).out, "a\r\n\r\n2024年3月3日（日曜日）\r\n");
  EXPECT_EQ(RunFilter(utf8, "a\n", {"LANG=C"}).out, "a\n\n2024年3月3日（Sunday）\n");
  // ASCII input takes the locale's encoding: UTF-8 under a UTF-8 locale,
  // else Shift-JIS.
  EXPECT_EQ(RunFilter(args, "a\n", {"LC_ALL=ja_JP.UTF-8"}).out, "a\n\n2024年3月3日（日曜日）\n");
  EXPECT_EQ(RunFilter(args, "a\n", {"LANG=C", "LC_TIME=ja_JP.UTF-8"}).out,
            "a\n\n" + test::Sj("2024年3月3日（日曜日）") + "\n");
}

TEST(Filter, SignatureFileInTheInputsEncoding) {
  QTemporaryDir dir;
  const QString sig = dir.filePath(QStringLiteral("sig.txt"));
  WriteFile(sig, "-- \n　山田\n");
  const QStringList args = {"--signature=" + sig, "--no-marker", "--no-paragraph", "--no-indent", "--limit=0"};
  EXPECT_EQ(RunFilter(args, "本文\n").out, "本文\n\n-- \n　山田\n");
  // A signature is read in its own encoding, whatever the reply's.
  WriteFile(sig, test::Sj("-- \r\n　山田\r\n"));
  EXPECT_EQ(RunFilter(args, "本文\r\n").out, "本文\r\n\r\n-- \r\n　山田\r\n");
  // A signature asked for by name that cannot be read is an error, not a
  // reply without it.
  for (const QString& bad : {dir.filePath("none"), dir.path(), QStringLiteral("/dev/zero")}) {
    const Outcome o = RunFilter({"--signature=" + bad, "--no-marker"}, "a\n");
    EXPECT_EQ(o.code, 1) << bad.toStdString();
    EXPECT_NE(o.err.find(bad.toStdString()), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // A character the signature brings comes out where the reply's encoding
  // can hold it, and is an error where it cannot.
  WriteFile(sig, "😀\n");
  EXPECT_EQ(RunFilter(args, "本文\n").out, "本文\n\n😀\n");
  const Outcome sjis = RunFilter(args, test::Sj("本文\r\n"));
  EXPECT_EQ(sjis.code, 1);
  EXPECT_EQ(sjis.out, "");
  EXPECT_NE(sjis.err.find("U+1F600"), std::string::npos) << sjis.err;
}

TEST(Filter, OutputFileIsReplacedWholeOrNotAtAll) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out.txt"));
  WriteFile(out, "before");
  EXPECT_EQ(RunFilter({dir.filePath("none.txt"), "-o", out}).code, 1);
  EXPECT_EQ(ReadFile(out), "before");
  EXPECT_EQ(RunFilter({"--no-marker", "--no-paragraph", "--no-indent", "-o", out}, "a\n").code, 0);
  EXPECT_EQ(ReadFile(out), "a\n\n");
  EXPECT_EQ(RunFilter({"-o", dir.filePath("no/such/dir.txt")}, "a\n").code, 1);
  EXPECT_EQ(RunFilter({"-o", "/dev/full"}, "a\n").code, 1);
}

TEST(Filter, OutputDashIsStandardOutput) {
  QFile::remove(QStringLiteral("-"));
  const Outcome o = RunFilter({"--no-marker", "--no-paragraph", "--no-indent", "-o", "-"}, "a\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "a\n\n");
  EXPECT_FALSE(QFile::exists(QStringLiteral("-")));  // no file of that name
}

// What --help and --version print must reach standard output, as any
// result must.
TEST(Filter, HelpAndVersionIntoAFullDeviceFail) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(QUIBEL_FORMAT_PATH), {QString::fromLatin1(option)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_NE(err.find("standard output: No space left on device"), std::string::npos) << err;
  }
}

// Text whose only line ends are bare CRs keeps its lines and quote marks,
// and comes back with CR: what its CR LF twin gives, CR LF made CR.
TEST(Filter, CrTextRunsAsItsTwin) {
  const std::string twin = "> 引用の行です\r\n>> 二重の引用\r\n\r\n本文です。\r\n";
  std::string cr = twin;
  std::erase(cr, '\n');
  for (const QStringList& args : {QStringList{"--limit=20"}, QStringList{"--mode=clipboard"}, QStringList{"--smart"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome from_twin = RunFilter(args, twin);
    const Outcome from_cr = RunFilter(args, cr);
    ASSERT_EQ(from_cr.code, 0) << from_cr.err;
    std::string expected = from_twin.out;
    std::erase(expected, '\n');
    EXPECT_EQ(from_cr.out, expected);
    EXPECT_NE(from_cr.out.find(">>>"), std::string::npos) << from_cr.out;  // the marks are marks
  }
  EXPECT_EQ(RunFilter({"--stats"}, cr).out, RunFilter({"--stats"}, twin).out);
  EXPECT_TRUE(RunFilter({"--stats"}, cr).out.starts_with("lines 4\ndepth 2\n"));
}

// A reply over the engine's limit is refused before it is read, in the same
// words as one that turns out to be over it while it is read.
TEST(Filter, AReplyOverTheLimitIsRefusedBeforeItIsRead) {
  QTemporaryDir dir;
  const QString big = dir.filePath(QStringLiteral("big.txt"));
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize((qint64{1} << 30) + 1));  // sparse: no byte written
  }
  const std::string reason = ": too large: longer than 1073741824 bytes with CR LF line ends\n";
  const Outcome file = RunFilter({big});
  EXPECT_EQ(file.code, 1);
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(file.err, "quibel-format: " + big.toStdString() + reason);
}

TEST(Filter, RunsTextWithoutLineFeedAndNeverCutsTheInput) {
  EXPECT_EQ(RunFilter({"--no-marker", "--no-paragraph", "--no-indent"}, "abc").out, "abc\n");
  std::string big;
  for (int i = 0; i < 2000; ++i) big += std::string(99, 'a') + "\n";
  const Outcome o = RunFilter({"--no-marker", "--no-paragraph", "--no-indent", "--limit=0"}, big);
  EXPECT_TRUE(o.out == big + "\n") << o.out.size() << " bytes";
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

using test::Ints;

TEST(FilterSettings, SavedOptionsGiveWhatTheSameFlagsGive) {
  QTemporaryDir dir;
  const std::string source = "## x\r\n> a\r\n--b\r\n";
  WriteFile(dir.filePath("QUIBEL.SG2"), "  sig\r\n");
  WriteFile(dir.filePath("QUIBEL.SGN"), "one\r\n");
  const QStringList common = {"--today=2024-03-03"};
  const struct {
    int line;
    std::string file;
    QStringList flags;
  } cases[] = {
      {__LINE__, Ints({126, 0, 1, 1, 1, 0, 0}) + "##", {"--no-marker", "--paragraph", "--unwrap", "--headings=##"}},
      {__LINE__,
       Ints({131, 1, 1, 1, 0, 0, 0, 1, 1}),
       {"--marker", "--no-paragraph", "--headings=", "--date", "--date-position=right",
        "--signature=" + dir.filePath("QUIBEL.SG2")}},
      {__LINE__,
       Ints({131, 0, 0, 1, 1, 1, 0, 1, 1}) + "--",
       {"--date", "--signature=" + dir.filePath("QUIBEL.SGN"), "--headings=--"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const QString cfg = dir.filePath(QStringLiteral("QUIBEL.CFG"));
    WriteFile(cfg, c.file);
    const Outcome saved = RunFilter(common + QStringList{"--settings=" + cfg}, source);
    const Outcome flags = RunFilter(common + c.flags, source);
    EXPECT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, flags.out);
  }
  // Flags given on the command line win over the file.
  WriteFile(dir.filePath("QUIBEL.CFG"), Ints({131, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RunFilter({"--settings=" + dir.filePath("QUIBEL.CFG"), "--marker"}, source).out,
            RunFilter({"--marker", "--no-paragraph", "--headings="}, source).out);
}

TEST(FilterSettings, ANamedFileThatIsNoWholeSettingsFileIsAnError) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("short"), Ints({131, 0, 0, 0}));
  WriteFile(dir.filePath("foreign"), Ints({127, 0, 0, 0, 0, 0, 0, 0, 0}));
  WriteFile(dir.filePath("tiny"), "\x83");
  const struct {
    int line;
    QString file;
    std::string message;
  } cases[] = {
      {__LINE__, dir.filePath("short"), "ends inside its fields"},
      {__LINE__, dir.filePath("foreign"), "not a settings file"},
      {__LINE__, dir.filePath("tiny"), "not a settings file"},
      {__LINE__, dir.filePath("none"), "No such file"},
      {__LINE__, dir.path(), "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = RunFilter({"--settings=" + c.file}, "> a\r\n");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.file.toStdString() + ": " + c.message), std::string::npos) << o.err;
  }
}

TEST(FilterSettings, DefaultFileIsTheUsersOwnAndMayBeMissing) {
  QTemporaryDir dir;
  const QStringList env = {"XDG_CONFIG_HOME=" + dir.path()};
  EXPECT_EQ(RunFilter({"--settings"}, "> a\r\n", env).out, RunFilter({}, "> a\r\n").out);
  QDir(dir.path()).mkpath(QStringLiteral("quibel"));
  WriteFile(dir.filePath("quibel/QUIBEL.CFG"), Ints({126, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RunFilter({"--settings"}, "> a\r\n", env).out, ">a\r\n\r\n");
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The same reply in every encoding and line-end convention a user has gives
// the same result, written back in its own encoding and line ends.
TEST(FilterEncodings, TwinsGiveTheSameResult) {
  const std::string reply =
      "山田さんは書きました:\n> > 二重の引用です。長い行は折り返されます。\n> 一重の引用〜です\n>\n"
      "本文です。よろしくお願いします。\n続きの行です\n";
  const QStringList args = {"--limit=30", "--date", "--today=2024-03-03"};
  const QStringList env = {"LANG=ja_JP.UTF-8"};
  const std::string expected = RunFilter(args, reply, env).out;
  ASSERT_NE(expected.find("〜"), std::string::npos);
  EXPECT_NE(expected.find(">>>   二重の"), std::string::npos) << expected;  // `> >` keeps both marks
  const struct {
    int line;
    std::string input;
    const char* encoding;  // of the output, for iconv
    bool crlf;
  } twins[] = {
      {__LINE__, WithCrLf(reply), "UTF-8", true},
      {__LINE__, "\xEF\xBB\xBF" + reply, "UTF-8", false},
      {__LINE__, test::In("EUC-JP", reply), "EUC-JP", false},
      {__LINE__, test::In("ISO-2022-JP", reply), "ISO-2022-JP", false},
      // Shift-JIS has no 〜 of its own; the reply there has its ～.
      {__LINE__, test::In("CP932", WithCrLf(reply)), "CP932", true},
  };
  for (const auto& twin : twins) {
    SCOPED_TRACE(twin.line);
    const Outcome o = RunFilter(args, twin.input, env);
    ASSERT_EQ(o.code, 0) << o.err;
    std::string back = o.out;
    if (back.starts_with("\xEF\xBB\xBF"))
      back.erase(0, 3);
    else if (twin.line == twins[1].line)
      ADD_FAILURE() << "the byte-order mark is kept";
    const auto decoded = test::Iconv("UTF-8", twin.encoding, back);
    ASSERT_TRUE(decoded.has_value()) << "the output is not " << twin.encoding;
    back = *decoded;
    EXPECT_EQ(back.find('\r') != std::string::npos, twin.crlf);
    std::string want = expected;
    if (std::string(twin.encoding) == "CP932") want = test::Iconv("UTF-8", "CP932", test::In("CP932", want)).value();
    EXPECT_EQ(WithoutCr(back), want);
  }
}

// Every character comes back as it came: a run line for line is the text
// itself and one more line end.
TEST(FilterEncodings, EveryCharacterComesBack) {
  std::string sample;
  // Every character Shift-JIS holds, 40 to a line, but its user-defined
  // area (0xF0-0xF9), whose codes carry what Shift-JIS cannot hold: a text
  // using all of them leaves none free (that case is refused, tested below).
  int on_line = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xF0 && lead <= 0xF9) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const auto character = test::Iconv("UTF-8", "CP932", std::string_view(code, 2));
      if (!character) continue;
      sample += *character;
      if (++on_line % 40 == 0) sample += "\nx";
    }
  }
  sample +=
      "\nx👍🏽 👨‍👩‍👧 🇯🇵🇫🇷 é e\u0301 か\u3099 \uE000\uE757\uF8FF "
      "〜～‖∥−－¢£¬—¥\n";
  sample = "x" + sample;
  const Outcome o = RunFilter({"--limit=0", "--no-marker", "--no-paragraph", "--no-indent"}, sample);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out == sample + "\n") << "first difference at byte "
                                      << std::mismatch(o.out.begin(), o.out.end(), sample.begin()).first -
                                             o.out.begin();

  // With the whole user-defined area in use, a character to carry is refused
  // with the count, and nothing is written.
  std::string full;
  for (char32_t c = 0xE000; c <= 0xE757; ++c) {
    const char utf8[] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
    full.append(utf8, 3);
  }
  const Outcome refused = RunFilter({"--limit=0"}, "x" + full + "😀\n");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("1 different character"), std::string::npos) << refused.err;
}

// An EUC-JP reply with NEC special characters beside 〜 (0xA1 0xC1), longer
// than a piece of the output: every piece comes out in the one form of
// EUC-JP the reply came in, so the text comes back byte for byte.
TEST(FilterEncodings, EucJpWithNecCharactersComesBackWhole) {
  // ① ㈱ Ⅰ in the NEC rows on the first line only, 〜 all along.
  std::string reply = "\xAD\xA1\xAD\xEA\xAD\xB5\xA1\xC1\n";
  for (int i = 0; i < 20000; ++i) reply += "\xA1\xC1\n";
  // The engine's bytes (with a CR per line) are more than a piece.
  ASSERT_GT(reply.size() + 20001, 64u * 1024);
  const QStringList plain = {"--encoding=euc-jp", "--limit=0", "--no-marker", "--no-paragraph", "--no-indent"};
  const Outcome o = RunFilter(plain, reply);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out == reply + "\n") << std::count(o.out.begin(), o.out.end(), '\x8F') << " bytes 0x8F";
  // A plain EUC-JP reply whose signature needs the NEC rows is written in
  // that form from its first byte: its 〜 stays 0xA1 0xC1.
  std::string plain_reply;
  for (int i = 0; i < 20000; ++i) plain_reply += "\xA1\xC1\n";
  QTemporaryDir dir;
  const QString sig = dir.filePath(QStringLiteral("sig.txt"));
  WriteFile(sig, "①\n");
  const Outcome signed_run = RunFilter(plain + QStringList{"--signature=" + sig}, plain_reply);
  ASSERT_EQ(signed_run.code, 0) << signed_run.err;
  EXPECT_TRUE(signed_run.out == plain_reply + "\n\xAD\xA1\n") << signed_run.out.substr(signed_run.out.size() - 40);
}

// A signature character the reply's encoding cannot hold refuses the run
// before anything is written, however long the reply.
TEST(FilterEncodings, ASignatureTheEncodingCannotHoldRefusesBeforeAnyOutput) {
  std::string reply;
  for (int i = 0; i < 5000; ++i) reply += "\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA\n";  // あいうえお, EUC-JP
  QTemporaryDir dir;
  const QString sig = dir.filePath(QStringLiteral("sig.txt"));
  WriteFile(sig, "-- \n😀\n");
  const QString out = dir.filePath(QStringLiteral("out.txt"));
  WriteFile(out, "before");
  for (const QStringList& target : {QStringList{}, QStringList{"-o", out}}) {
    SCOPED_TRACE(target.join(' ').toStdString());
    const Outcome o = RunFilter(QStringList{"--encoding=euc-jp", "--limit=0", "--signature=" + sig} + target, reply);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "quibel-format: standard input: the result, in the signature, line 2: '😀' (U+1F600) cannot be "
              "written in EUC-JP\n");
    EXPECT_EQ(ReadFile(out), "before");
  }
}

// The user's weekday name where the reply's encoding holds it, else English;
// never another form of the encoding, never a refusal. The locales are made
// for the test where the system has their sources.
TEST(FilterEncodings, AWeekdayNameTheEncodingCannotHoldIsEnglish) {
  QTemporaryDir locales;
  for (const char* name : {"ko_KR", "ar_SA"}) {
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {"-i", name, "-f", "UTF-8", locales.filePath(QString(name) + ".UTF-8")});
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit ||
        !QFile::exists(locales.filePath(QString(name) + ".UTF-8")))
      GTEST_SKIP() << "cannot make the locale " << name;
  }
  const QStringList args = {"--date", "--today=2024-03-03", "--no-marker", "--no-paragraph", "--no-indent"};
  const std::string english = "a\n\n2024年3月3日（Sunday）\n";
  const struct {
    int line;
    const char* locale;
    const char* encoding;  // of the reply, for iconv
    std::string expected;  // UTF-8
  } cases[] = {
      {__LINE__, "ko_KR.UTF-8", "ISO-2022-JP", english},
      {__LINE__, "ko_KR.UTF-8", "EUC-JP", english},
      {__LINE__, "ar_SA.UTF-8", "EUC-JP", english},
      {__LINE__, "ar_SA.UTF-8", "ISO-2022-JP", english},
      {__LINE__, "ko_KR.UTF-8", "CP932", english},
      {__LINE__, "ko_KR.UTF-8", "UTF-8", "a\n\n2024年3月3日（일요일）\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string encoding = std::string(c.encoding) == "CP932" ? "sjis" : c.encoding;
    const Outcome o = RunFilter(args + QStringList{"--encoding=" + QString::fromStdString(encoding).toLower()},
                                test::In(c.encoding, "a\n"), {"LOCPATH=" + locales.path(), QString("LC_ALL=") + c.locale});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(test::Iconv("UTF-8", c.encoding, o.out).value_or("(does not decode)"), c.expected);
    EXPECT_EQ(o.out.find("\x1B$(C"), std::string::npos);  // no KS X 1001 designation
  }
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

// --smart keeps the structure; the flag, the file beside the settings and
// nothing at all choose it, and without it nothing changes.
TEST(FilterSmart, KeepsStructureWhereTheFlagOrTheSavedOptionSaysSo) {
  const std::string reply =
      "> 手順です。\n> 1. 静的なページを作る\n> 2. Railsで動かす\n> 詳しくは http://example.jp/a/b/c を見て\n"
      "> ください。Thanks for\n> reading.\n";
  const QStringList base = {"--limit=40", "--no-paragraph", "--indent"};
  const Outcome off = RunFilter(base, reply);
  const Outcome on = RunFilter(base + QStringList{"--smart"}, reply);
  EXPECT_NE(off.out.find("作る2. Ra"), std::string::npos) << off.out;  // the engine's own way joins them
  EXPECT_EQ(on.out.find("作る2."), std::string::npos) << on.out;
  EXPECT_NE(on.out.find(">> 1. 静的なページを作る\n>> 2. Railsで動かす\n"), std::string::npos) << on.out;
  EXPECT_NE(on.out.find("http://example.jp/a/b/c"), std::string::npos) << on.out;  // never cut
  EXPECT_NE(on.out.find("for reading."), std::string::npos) << on.out;             // a blank where words join
  QTemporaryDir dir;
  WriteFile(dir.filePath("QUIBEL.CFG"), test::Ints({131, 0, 0, 1, 0, 1, 0, 0, 0}));  // marker, no paragraph
  WriteFile(dir.filePath("QUIBEL.OPT"), "smart=on\n");
  EXPECT_EQ(RunFilter(base + QStringList{"--settings=" + dir.filePath("QUIBEL.CFG")}, reply).out, on.out);
  EXPECT_EQ(RunFilter(base + QStringList{"--settings=" + dir.filePath("QUIBEL.CFG"), "--no-smart"}, reply).out,
            off.out);
}

}  // namespace
}  // namespace quibel
