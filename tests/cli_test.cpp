// The filter as a user runs it: arguments, standard input, exit code.
#include <gtest/gtest.h>

#include <iconv.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <locale.h>

#include <algorithm>
#include <optional>
#include <random>

#include "iconv_helper.h"
#include "test_util.h"
#include "text/utf8.h"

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
    const Outcome o =
        RunFilter(args + QStringList{"--encoding=" + QString::fromStdString(encoding).toLower()},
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

namespace quibel {
namespace {

// A UTF-8 reply with one byte of another encoding in it is refused with the
// place, as --encoding=utf-8 says it, and how to name the encoding; the
// source written over with -o stays as it was.
TEST(FilterDetection, OneStrayByteInUtf8IsRefusedAndNothingIsWritten) {
  QTemporaryDir dir;
  const QString reply = dir.filePath(QStringLiteral("reply.txt"));
  const std::string bytes =
      "山田さん\n> 明日の打ち合わせですが\n承知しました。\nP.S. 駅前の caf\xE9 で会いましょう。\n";
  WriteFile(reply, bytes);
  const std::string place = "line 4, byte offset 89: 0xE9 is not UTF-8";
  const struct {
    int line;
    QStringList args;
    std::string err;
  } cases[] = {
      {__LINE__,
       {"-o", reply, reply},
       "quibel-format: " + reply.toStdString() + ": " + place +
           "; the encoding was told from the bytes (UTF-8): name it with --encoding=sjis|utf-8|euc-jp|iso-2022-jp\n"},
      {__LINE__,
       {"--encoding=utf-8", "-o", reply, reply},
       "quibel-format: " + reply.toStdString() + ": " + place + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = RunFilter(c.args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(ReadFile(reply), bytes);
  }
  // A Shift-JIS reply still falls back to Shift-JIS; one that does not
  // decode as Shift-JIS is refused where it stops.
  EXPECT_EQ(RunFilter({"--limit=0", "--no-marker", "--no-paragraph", "--no-indent"}, test::Sj("了解です。\n")).out,
            test::Sj("了解です。\n\n"));
  const Outcome broken = RunFilter({}, test::Sj("了解です。\n") + "\x85\x40\n");
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find("line 2, byte offset 11: 0x85 0x40 is not Shift-JIS; the encoding was told"),
            std::string::npos)
      << broken.err;
}

// A short EUC-JP reply is EUC-JP, its date line too.
TEST(FilterDetection, AShortEucJpReplyIsWrittenInEucJp) {
  const std::string reply = test::In("EUC-JP", "> 日本語\n英語英語英語です\n");
  const Outcome o = RunFilter({"--limit=0", "--date", "--today=2024-03-03"}, reply, {"LANG=ja_JP.UTF-8"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, test::In("EUC-JP", ">>  日本語\n>   英語英語英語です\n\n2024年3月3日（日曜日）\n"));
}

// A signature the editor wrote in UTF-8 behind a byte-order mark goes into
// a Shift-JIS reply as Shift-JIS.
TEST(FilterDetection, AMarkedUtf8SignatureJoinsAShiftJisReply) {
  QTemporaryDir dir;
  const QString sig = dir.filePath(QStringLiteral("sig.txt"));
  WriteFile(sig,
            "\xEF\xBB\xBF"
            "ﾅｶﾆｼ\r\n");
  const Outcome o = RunFilter({"--signature=" + sig, "--limit=0", "--no-marker", "--no-paragraph", "--no-indent"},
                              test::Sj("本文\r\n"));
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, test::Sj("本文\r\n\r\n") + "\xC5\xB6\xC6\xBC\r\n");
}

bool HasLocale(const char* name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

// The filter started by a shell, so that an argument can be bytes that are
// no UTF-8 (QProcess passes its arguments as UTF-8).
Outcome RunFilterWithHeadings(const std::string& headings, const std::string& input, const QStringList& env) {
  std::string octal;
  for (unsigned char c : headings)
    octal += "\\" + std::to_string(c >> 6) + std::to_string(c >> 3 & 7) + std::to_string(c & 7);
  const QString script =
      QStringLiteral("exec \"$0\" \"--headings=$(printf '%1')\" --limit=0 --no-paragraph --no-indent")
          .arg(QString::fromStdString(octal));
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("LC_ALL"));
  for (const QString& pair : env) environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(QUIBEL_FORMAT_PATH)});
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  process.waitForFinished(30000);
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// Under an EUC-JP locale an ASCII reply is EUC-JP, and typed headings are
// EUC-JP bytes.
TEST(FilterLocale, AnEucJpLocaleIsHonoured) {
  if (!HasLocale("ja_JP.eucJP")) GTEST_SKIP() << "no ja_JP.eucJP locale (scripts/common.sh makes it)";
  const QStringList euc = {"LANG=ja_JP.eucJP"};
  const QStringList args = {"--date", "--today=2024-03-03", "--no-marker", "--no-paragraph", "--no-indent"};
  EXPECT_EQ(RunFilter(args, "a\n", euc).out, "a\n\n" + test::In("EUC-JP", "2024年3月3日（日曜日）") + "\n");
  EXPECT_EQ(RunFilter(args, "a\n", {"LANG=ja_JP.UTF-8"}).out, "a\n\n2024年3月3日（日曜日）\n");

  const std::string reply = "■見出し\n本文です\n";
  const Outcome typed_utf8 = RunFilterWithHeadings("■", reply, {"LANG=ja_JP.UTF-8"});
  const Outcome typed_euc = RunFilterWithHeadings(test::In("EUC-JP", "■"), reply, euc);
  ASSERT_EQ(typed_utf8.code, 0) << typed_utf8.err;
  EXPECT_NE(typed_utf8.out, RunFilterWithHeadings("", reply, {"LANG=ja_JP.UTF-8"}).out);
  EXPECT_EQ(typed_euc.code, 0) << typed_euc.err;
  EXPECT_EQ(typed_euc.out, typed_utf8.out);
  // The same bytes under a UTF-8 locale do not decode, and say so.
  const Outcome wrong = RunFilterWithHeadings(test::In("EUC-JP", "■"), reply, {"LANG=ja_JP.UTF-8"});
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("the heading text, line 1, byte offset 0: 0xA2 0xA3 is not UTF-8"), std::string::npos)
      << wrong.err;
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

// `bytes` decoded by glibc's iconv from `from`; nothing where some of it
// does not decode.
std::optional<std::string> Decoded(const std::string& bytes, const char* from) {
  const iconv_t cd = iconv_open("UTF-8", from);
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* source = in.data();
  char* at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  const bool ok = iconv(cd, &source, &in_left, &at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// Shift-JIS as windows-31j reads it: glibc's CP932, and the single bytes
// 0x80, 0xA0 and 0xFD-0xFF that windows-31j gives characters of their own.
std::optional<std::string> DecodedWindows31j(const std::string& bytes) {
  std::string out, run;
  const auto flush = [&]() -> bool {
    const std::optional<std::string> part = Decoded(run, "CP932");
    if (!part) return false;
    out += *part;
    run.clear();
    return true;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      run += bytes.substr(i, 2);
      ++i;
    } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      if (!flush()) return std::nullopt;
      out += b == 0x80 ? "\u0080" : b == 0xA0 ? "\uF8F0" : b == 0xFD ? "\uF8F1" : b == 0xFE ? "\uF8F2" : "\uF8F3";
    } else {
      run.push_back(static_cast<char>(b));
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

std::optional<std::string> DecodedIn(const std::string& bytes, const std::string& encoding) {
  if (encoding == "CP932") return DecodedWindows31j(bytes);
  std::string body = bytes;
  if (encoding == "UTF-8" && body.starts_with("\xEF\xBB\xBF")) body.erase(0, 3);
  return Decoded(body, encoding.c_str());
}

// The characters of a text, without what a run adds or takes away: blanks,
// full-width spaces, quote marks and line ends.
std::u32string Carried(const std::string& utf8) {
  std::u32string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t len = text_detail::ReadUtf8(s, utf8.size(), i, &cp);
    i += len == 0 ? 1 : len;
    if (cp != ' ' && cp != '\t' && cp != U'\u3000' && cp != '>' && cp != '\r' && cp != '\n') out.push_back(cp);
  }
  return out;
}

// Where the characters of `bytes` (in `encoding`, as the iconv names it)
// start, and how long each is.
std::vector<std::pair<std::size_t, std::size_t>> Characters(const std::string& bytes, const std::string& encoding) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  bool wide = false;  // ISO-2022-JP: inside a double-byte set
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t len = 1;
    if (encoding == "UTF-8") {
      len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    } else if (encoding == "CP932") {
      len = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    } else if (encoding == "EUC-JP") {
      len = b == 0x8F ? 3 : b >= 0x80 ? 2 : 1;
    } else if (b == 0x1B) {
      len = 3;  // ESC $ B, ESC ( B
      wide = bytes.compare(i + 1, 1, "$") == 0;
      out.emplace_back(i, len);  // an escape sequence: a "character" of its own
      i += len;
      continue;
    } else {
      len = wide ? 2 : 1;
    }
    out.emplace_back(i, std::min(len, bytes.size() - i));
    i += len;
  }
  return out;
}

// Replies in every encoding with one random fault through the filter, which
// writes its result over the reply: either it refuses with one line and
// the reply stays as it was, or its result decodes and carries every
// character the reply has (in the encoding it decodes in) in order.
TEST(FilterProperties, ADamagedReplyIsRefusedOrCarriedWhole) {
  const char* const words[] = {"お世話になっております",
                               "明日の会議は十時からです",
                               "了解しました",
                               "資料を添付します",
                               "よろしくお願いします",
                               "東京都港区",
                               "ABC株式会社",
                               "mail@example.jp",
                               "第３四半期の売上",
                               "「確認」",
                               "（仮）",
                               "来週の火曜日",
                               "承知いたしました。",
                               "Thanks",
                               "価格表"};
  const char* const quotes[] = {"", "", "> ", ">> ", "> > "};
  const char* const encodings[] = {"UTF-8", "CP932", "EUC-JP", "ISO-2022-JP"};
  enum Damage { Stray, CutCharacter, CutAtTheEnd, kDamages };
  std::mt19937 rng(20241213);
  const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("reply.txt"));
  int refused = 0, written = 0;
  for (int round = 0; round < 25; ++round) {
    for (const char* encoding : encodings) {
      for (int damage = 0; damage < kDamages; ++damage) {
        std::string utf8;
        const bool crlf = pick(2) == 0;
        for (std::size_t line = 0, lines = 2 + pick(6); line < lines; ++line) {
          utf8 += quotes[pick(std::size(quotes))];
          for (std::size_t w = 0, n = 1 + pick(3); w < n; ++w)
            utf8 += std::string(w ? " " : "") + words[pick(std::size(words))];
          utf8 += crlf ? "\r\n" : "\n";
        }
        std::string bytes = test::In(encoding, utf8);
        const auto characters = Characters(bytes, encoding);
        std::vector<std::pair<std::size_t, std::size_t>> wide;
        for (const auto& c : characters)
          if (c.second > 1 && bytes[c.first] != '\x1B') wide.push_back(c);
        std::vector<std::pair<std::size_t, std::size_t>> escapes;
        for (const auto& c : characters)
          if (bytes[c.first] == '\x1B') escapes.push_back(c);
        const bool jis = std::string(encoding) == "ISO-2022-JP";
        if (damage == Stray) {
          // A byte of 0x80 or above between two characters.
          const auto& at = characters[pick(characters.size())];
          bytes.insert(at.first, 1, static_cast<char>(0x80 + pick(0x80)));
        } else if (damage == CutCharacter && !wide.empty()) {
          const auto& at = wide[pick(wide.size())];
          bytes.erase(at.first + at.second - 1, 1);
        } else if (jis && !escapes.empty()) {
          const auto& at = escapes[pick(escapes.size())];  // an escape sequence cut short
          bytes.erase(at.first + at.second - 1, 1);
        } else if (!wide.empty()) {
          bytes.resize(wide.back().first + 1);  // the text ends inside its last character
        }
        const std::string limit = std::to_string(pick(2) ? 0 : 20 + pick(50));
        QStringList args = {QString::fromStdString("--limit=" + limit), "-o", path, path};
        if (pick(3) == 0) args << "--smart";
        WriteFile(path, bytes);
        const Outcome o = RunFilter(args);
        const std::string after = ReadFile(path);
        SCOPED_TRACE(::testing::Message() << encoding << " damage " << damage << " round " << round << "\n"
                                          << testing::PrintToString(bytes) << "\n"
                                          << o.err);
        if (o.code != 0) {
          ++refused;
          EXPECT_EQ(o.code, 1);
          EXPECT_TRUE(o.err.starts_with("quibel-format: ")) << o.err;
          EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
          EXPECT_EQ(after, bytes);
          continue;
        }
        ++written;
        // The encoding the result decodes in, with the reply's characters.
        bool carried = false;
        for (const std::string& candidate : {std::string(encoding), std::string("UTF-8"), std::string("CP932"),
                                             std::string("EUC-JP"), std::string("ISO-2022-JP-2")}) {
          const std::optional<std::string> in = DecodedIn(bytes, candidate);
          const std::optional<std::string> out = DecodedIn(after, candidate);
          if (in && out && Carried(*in) == Carried(*out)) carried = true;
        }
        EXPECT_TRUE(carried) << testing::PrintToString(after);
      }
    }
  }
  // Both ways are taken.
  EXPECT_GT(refused, 0);
  EXPECT_GT(written, 0);
  std::printf("refused %d, written %d\n", refused, written);
}

}  // namespace
}  // namespace quibel

namespace quibel {
namespace {

// A mark, a joiner or a variation selector may open a line's body: it
// stands as itself, once, and the line keeps its quote level, in both ways
// of formatting.
TEST(FilterCharacters, AMarkOrJoinerOpeningABodyStandsAsItselfOnce) {
  struct Case {
    int line;
    std::string input;
    std::string expected;
  } cases[] = {
      {__LINE__, "> abc\n> \u0301xyz\n", ">>abc\u0301xyz\n"},
      {__LINE__, "> abc\n>\u0301xyz\n", ">>abc\u0301xyz\n"},  // after a bare mark: still quoted
      {__LINE__, "> abc\n> \u200Dxyz\n", ">>abc\u200Dxyz\n"},
      {__LINE__, "\u0301abc\n", ">\u0301abc\n"},
      {__LINE__, ">> a\n> \uFE0Fb\n", ">>>a\n>> \uFE0Fb\n"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"--no-smart", "--smart"}) {
      SCOPED_TRACE(std::to_string(c.line) + " " + mode);
      const Outcome o = RunFilter({mode, "--limit=30", "--no-paragraph", "--no-indent"}, c.input);
      ASSERT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(o.out, c.expected);
    }
  }
}

// The output bound holds for every formatter and mode: quote marks that end
// the text without a line end widen no prefix.
TEST(FilterBounds, MarksThatEndTheTextWidenNothing) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "> 引用の行です\n";
  text += std::string(120000, '>');
  for (const char* formatter : {"--no-smart", "--smart"}) {
    for (const char* mode : {"--mode=file", "--mode=preview", "--mode=clipboard"}) {
      SCOPED_TRACE(std::string(formatter) + " " + mode);
      const Outcome o = RunFilter({formatter, mode}, text);
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_LT(o.out.size(), 4 * text.size());
    }
  }
}

// Characters of every kind at every place, line starts included: a run
// line for line gives the text back, and a re-flowing run keeps every
// character but blanks and quote marks, once and in order, in every mode,
// in both ways of formatting.
TEST(FilterProperties, EveryCharacterAtEveryPlaceComesOutOnceInOrder) {
  const std::vector<std::string> unusual = {
      "\U00020BB7",  // CJK extension B
      "👨\u200D👩\u200D👧",
      "👍🏽",
      "🇯🇵",  // emoji sequences
      "\u0301",
      "e\u0301",
      "か\u3099",  // combining marks
      "\uFE0F",
      "\u200D",
      "\u200C",  // selectors and joiners
      "שלום",
      "مرحبا",
      "\u202Eabc\u202C",  // right to left
      "한국어",
      "\u1100\u1161",  // Hangul, syllables and jamo
  };
  const std::vector<std::string> plain = {"日本語の文", "です。", "word", " ", "　", "、", "ｶﾅ", "123"};
  const std::vector<std::string> starts = {"", "> ", ">", ">> ", "> > "};
  std::mt19937 random(1213);
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  // What must come through: every code point but line ends, blanks,
  // full-width spaces and quote marks.
  const auto kept = [](const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
      char32_t c = 0;
      i += text_detail::ReadUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), i, &c);
      if (c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != U'\u3000' && c != '>') out.push_back(c);
    }
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    std::string unquoted;  // the same lines without quote marks and blanks before them
    const int lines = std::uniform_int_distribution<int>(1, 12)(random);
    for (int l = 0; l < lines; ++l) {
      std::string body = pick(unusual);  // a line start too
      for (int k = std::uniform_int_distribution<int>(0, 6)(random); k > 0; --k)
        body += random() % 2 ? pick(unusual) : pick(plain);
      text += pick(starts) + body + "\n";
      unquoted += body + "\n";
    }
    // Line for line, without quote marks, the text comes back byte for byte.
    const QStringList bare = {"--limit=0", "--no-marker", "--no-paragraph", "--no-indent"};
    EXPECT_EQ(RunFilter(bare, unquoted).out, unquoted + "\n");
    EXPECT_EQ(RunFilter(bare + QStringList{"--smart"}, unquoted).out, unquoted);
    for (const char* formatter : {"--no-smart", "--smart"}) {
      for (const char* mode : {"--mode=file", "--mode=preview", "--mode=clipboard"}) {
        const int limit = std::uniform_int_distribution<int>(20, 50)(random);
        QStringList args = {formatter, mode, QStringLiteral("--limit=%1").arg(limit)};
        if (random() % 2) args << "--unwrap";
        SCOPED_TRACE(args.join(' ').toStdString() + "\n" + text);
        const Outcome o = RunFilter(args, text);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(kept(o.out), kept(text));
      }
    }
  }
}

}  // namespace
}  // namespace quibel
