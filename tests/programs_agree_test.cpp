// The window and the filter run one engine the same way: for generated
// replies in every encoding, with several option sets, in every output mode,
// the window driven through its controls (offscreen) and quibel-format with
// the matching flags give the same result, or both refuse.
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "iconv_helper.h"
#include "ui/app_state.h"
#include "ui/dialogs.h"
#include "ui/display_paths.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/widgets.h"

namespace quibel {
namespace {

// `text` converted from one iconv encoding to another; nothing when some
// character does not convert.
std::optional<std::string> Convert(const std::string& text, const char* from, const char* to) {
  return test::Iconv(to, from, text);
}

// An encoding a reply comes in: its iconv name and the flag's name.
struct ReplyEncoding {
  const char* iconv_name;
  const char* flag;
  bool takes_emoji;      // characters outside JIS X 0208 (carried through the run)
  bool takes_halfwidth;  // half-width katakana
};
constexpr ReplyEncoding kEncodings[] = {
    {"UTF-8", "utf-8", true, true},
    {"CP932", "sjis", false, true},
    {"EUC-JP", "euc-jp", false, true},
    {"ISO-2022-JP", "iso-2022-jp", false, false},
};

// Pieces of a line's body; the last ones only where the encoding takes them.
const std::vector<std::string> kCommon = {
    "日本語の文章です。",  "引用",   "テスト",  "hello", "world ", "、", "。",      "（括弧）", "１２３", "abc def",
    "http://example.jp/a", "・項目", "1. 手順", "  ",    "　",     "は", "かな漢字"};
const std::vector<std::string> kHalfwidth = {"ｶﾀｶﾅ"};
const std::vector<std::string> kUnicodeOnly = {"🙂", "〜", "é", "👍🏽", "e\u0301"};
const std::vector<std::string> kLineStarts = {"", "", "> ", ">", ">> ", "> > ", " >", "【見出し】"};

// A generated reply in UTF-8 for `encoding`.
std::string GenerateReply(std::mt19937& random, const ReplyEncoding& encoding) {
  std::vector<std::string> pool = kCommon;
  if (encoding.takes_halfwidth) pool.insert(pool.end(), kHalfwidth.begin(), kHalfwidth.end());
  if (encoding.takes_emoji) pool.insert(pool.end(), kUnicodeOnly.begin(), kUnicodeOnly.end());
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const std::string line_end = random() % 2 == 0 ? "\r\n" : "\n";
  const int lines = std::uniform_int_distribution<int>(2, 20)(random);
  std::string reply;
  for (int i = 0; i < lines; ++i) {
    if (random() % 6 != 0) {
      reply += pick(kLineStarts);
      const int pieces = std::uniform_int_distribution<int>(1, 8)(random);
      for (int k = 0; k < pieces; ++k) reply += pick(pool);
    }
    reply += line_end;
  }
  return reply;
}

// One fault of the kind a reply meets: a stray byte, a character cut off at
// the end, or an escape sequence cut short.
void Damage(std::mt19937& random, std::string& bytes) {
  const auto at = std::uniform_int_distribution<std::size_t>(0, bytes.size())(random);
  switch (random() % 3) {
    case 0:
      bytes.insert(at, 1, static_cast<char>(0x80 + random() % 0x80));
      break;
    case 1:
      if (!bytes.empty()) bytes.pop_back();  // the last line end, or a character's last byte
      if (!bytes.empty() && static_cast<unsigned char>(bytes.back()) < 0x80) bytes.pop_back();
      bytes += "\xE3\x81";  // a character cut off
      break;
    default:
      bytes.insert(at, "\x1B$");  // an escape sequence cut short
      break;
  }
}

// One option set, as the window's controls and as the filter's flags.
struct OptionSet {
  const char* name;
  bool presets;  // the window's presets at load; no flags for the filter
  bool marker, paragraph, indent, unwrap, smart;
  int limit;
};
constexpr OptionSet kOptionSets[] = {
    {"presets", true, true, true, false, false, false, 0},
    {"plain unwrap 40", false, false, false, true, true, false, 40},
    {"smart unwrap 30", false, true, true, false, true, true, 30},
    {"smart line for line", false, true, false, true, false, true, 10},
};

QStringList FilterFlags(const OptionSet& set) {
  if (set.presets) return {};
  return {set.marker ? "--marker" : "--no-marker", set.paragraph ? "--paragraph" : "--no-paragraph",
          set.indent ? "--indent" : "--no-indent", set.unwrap ? "--unwrap" : "--no-unwrap",
          set.smart ? "--smart" : "--no-smart",    QStringLiteral("--limit=%1").arg(set.limit)};
}

// The output modes and what each gives in the window.
enum class Mode { File, Clipboard, Preview };
constexpr Mode kModes[] = {Mode::File, Mode::Clipboard, Mode::Preview};
const char* ModeFlag(Mode mode) {
  return mode == Mode::File ? "--mode=file" : mode == Mode::Clipboard ? "--mode=clipboard" : "--mode=preview";
}

// Answers nothing: a refused run only notes its message.
class NotingDialogs : public Dialogs {
 public:
  QStringList errors;
  QString OpenFileName(QWidget*, const QString&) override { return {}; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  void ShowError(QWidget*, const QString&, const QString& text) override { errors << text; }
};

template <typename W>
W* Find(QWidget* window, const char* name) {
  W* widget = window->findChild<W*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no widget %s", name);
  return widget;
}

// What a program gave: nothing when it refused the run.
using Result = std::optional<QByteArray>;

class ProgramsAgreeTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  QTemporaryDir work_;

  // The window on `path` with `set`, run in `mode`: the bytes of
  // RES_OUT.TXT, or the clipboard's or the preview's text as UTF-8.
  Result RunWindow(const QString& path, const OptionSet& set, Mode mode) {
    // Every start as the first: nothing saved by the run before.
    QDir(config_.filePath(QStringLiteral("quibel"))).removeRecursively();
    QFile::remove(work_.filePath(QStringLiteral("RES_OUT.TXT")));
    QGuiApplication::clipboard()->clear();
    AppState state;
    NotingDialogs dialogs;
    TForm1 form1(state, dialogs, NativePath(path));
    TForm2 form2;
    form1.setPreviewWindow(&form2);
    form1.show();
    if (!set.presets) {
      Find<QCheckBox>(&form1, "CheckBox_add")->setChecked(set.marker);
      Find<QCheckBox>(&form1, "CheckBox_dan")->setChecked(set.paragraph);
      Find<QCheckBox>(&form1, "CheckBox_gyoutou")->setChecked(set.indent);
      Find<QCheckBox>(&form1, "CheckBox_cr")->setChecked(set.unwrap);
      Find<QCheckBox>(&form1, "CheckBox_smart")->setChecked(set.smart);
      Find<QSpinBox>(&form1, "SpinEdit_limit")->setValue(set.limit);
    }
    if (mode == Mode::Preview) {
      Find<QPushButton>(&form1, "Button_prev")->click();
      if (!dialogs.errors.isEmpty()) return std::nullopt;
      return Find<QPlainTextEdit>(&form2, "Memo1")->toPlainText().toUtf8();
    }
    Find<RadioGroup>(&form1, "RadioGroup_out_sel")->setItemIndex(mode == Mode::File ? 0 : 2);
    Find<QPushButton>(&form1, "Button_save")->click();
    if (!dialogs.errors.isEmpty()) return std::nullopt;
    if (mode == Mode::Clipboard) return QGuiApplication::clipboard()->text().toUtf8();
    QFile file(work_.filePath(QStringLiteral("RES_OUT.TXT")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }

  // quibel-format on `path` with `set` in `mode`, its output in the form
  // the window gives it.
  static Result RunFilter(const QString& path, const OptionSet& set, Mode mode, const ReplyEncoding& encoding) {
    QProcess filter;
    filter.start(QStringLiteral(QUIBEL_FORMAT_PATH), FilterFlags(set) << ModeFlag(mode) << path);
    if (!filter.waitForFinished(30000) || filter.exitStatus() != QProcess::NormalExit) return std::nullopt;
    if (filter.exitCode() != 0) return std::nullopt;
    const QByteArray out = filter.readAllStandardOutput();
    if (mode == Mode::File) return out;
    // The screen and the clipboard hold characters: the filter's bytes
    // decoded (a damaged reply may have been read in another encoding); the
    // preview has no line end after its last line.
    std::optional<std::string> utf8;
    for (const char* read_as : {encoding.iconv_name, "UTF-8", "CP932", "EUC-JP"})
      if (!utf8) utf8 = Convert(out.toStdString(), read_as, "UTF-8");
    if (!utf8) return QByteArray("(output does not decode)");
    if (mode == Mode::Preview && !utf8->empty() && utf8->back() == '\n') utf8->pop_back();
    if (utf8->starts_with("\xEF\xBB\xBF")) utf8->erase(0, 3);
    return QByteArray::fromStdString(*utf8);
  }

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit()); }

  void theWindowAndTheFilterGiveTheSameResult() {
    std::mt19937 random(20261213);
    for (const ReplyEncoding& encoding : kEncodings) {
      for (int reply = 0; reply < 10; ++reply) {
        const std::string text = GenerateReply(random, encoding);
        std::optional<std::string> bytes = Convert(text, "UTF-8", encoding.iconv_name);
        QVERIFY2(bytes.has_value(), text.c_str());
        // Every third reply damaged: both programs refuse it alike, or format
        // it alike.
        if (reply % 3 == 2) Damage(random, *bytes);
        const QString path = work_.filePath(QStringLiteral("reply.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(*bytes));
        file.close();
        for (const OptionSet& set : kOptionSets) {
          for (Mode mode : kModes) {
            const Result window = RunWindow(path, set, mode);
            const Result filter = RunFilter(path, set, mode, encoding);
            const QByteArray where = QByteArray(encoding.flag) + " " + set.name + " " + ModeFlag(mode) + "\n" +
                                     QByteArray::fromStdString(text);
            QVERIFY2(window.has_value() == filter.has_value(), where.constData());
            if (window)
              QVERIFY2(*window == *filter, (where + "\nwindow:\n" + *window + "\nfilter:\n" + *filter).constData());
          }
        }
      }
    }
  }
};

}  // namespace
}  // namespace quibel

QTEST_MAIN(quibel::ProgramsAgreeTest)
#include "programs_agree_test.moc"
