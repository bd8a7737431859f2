// The windows as a user drives them, on the offscreen platform.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "settings/settings_file.h"
#include "text/shift_jis.h"
#include "ui/app_state.h"
#include "ui/dialogs.h"
#include "ui/display_paths.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form_edit_sgn.h"
#include "ui/widgets.h"

namespace quibel {

// The widget of `window` named `name`; the test fails where there is none.
template <typename W, typename Window>
W* Find(const std::unique_ptr<Window>& window, const char* name) {
  // The `template` keyword is needed because Window is a dependent type. A missing widget stops
  // the whole run with qFatal instead of failing only one case.
  W* widget = window->template findChild<W*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no widget %s", name);
  return widget;
}

// Answers the boxes as a test says, and notes what was asked.
class FakeDialogs : public Dialogs {
 public:
  // What OpenFileName returns to the window, in place of a file the user picked.
  QString open_answer;
  // The answer given to every AskYesNo.
  bool yes = true;
  // One entry per box, in order: "open <filter>", "ask <caption>: <text>" or "error <caption>:
  // <text>". Tests check how many boxes were shown and what they said.
  QStringList seen;
  QString OpenFileName(QWidget*, const QString& filter) override {
    seen << "open " + filter;
    return open_answer;
  }
  bool AskYesNo(QWidget*, const QString& text, const QString& caption) override {
    seen << "ask " + caption + ": " + text;
    return yes;
  }
  void ShowError(QWidget*, const QString& caption, const QString& text) override {
    seen << "error " + caption + ": " + text;
  }
};

// The three windows, created as the program entry creates them.
struct Program {
  // The windows hold references to state and dialogs. Members are destroyed in reverse order, so
  // these two are declared first and outlive the windows.
  AppState state;
  FakeDialogs dialogs;
  std::unique_ptr<TForm1> form1;
  std::unique_ptr<TForm2> form2;
  std::unique_ptr<TForm_edit_sgn> editor;
  // An empty list means no source, so the start-up looks at the clipboard. Otherwise only the
  // first argument is used, turned into native bytes; any later ones are ignored, as
  // startsWithAFileArgument shows.
  explicit Program(const QStringList& args)
      : Program(args.isEmpty() ? std::nullopt : std::optional<std::string>(NativePath(args.first()))) {}
  // A source named by its bytes, as the command line gives them.
  explicit Program(const std::optional<std::string>& source) {
    // TForm1 does its start-up in the constructor, so the source is loaded before any preview
    // window or editor is handed to it.
    form1 = std::make_unique<TForm1>(state, dialogs, source);
    form2 = std::make_unique<TForm2>();
    editor = std::make_unique<TForm_edit_sgn>(state, dialogs, form1.get());
    form1->setPreviewWindow(form2.get());
    form1->setSignatureEditor(editor.get());
    form1->show();
  }
  // Opens the signature editor and lets `act` work in it while it is modal.
  void InEditor(const std::function<void()>& act) {
    // The zero-delay timer fires inside the editor's modal loop, which Button_edit_sgnClick
    // enters. Rejecting a still-visible editor ends that loop, so the click returns even when a
    // check in `act` failed early.
    QTimer::singleShot(0, [this, act] {
      act();
      if (editor->isVisible()) editor->reject();  // a failed check must not leave it open
    });
    form1->Button_edit_sgnClick();
  }
};

// A file that cannot be opened reads as empty bytes, so comparisons here cannot tell a missing
// file from an empty one.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY in this void helper returns only from the helper; the calling test carries on.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// value() throws when the text has no Shift-JIS form, which would stop the test at once.
QByteArray Sj(const char* utf8) { return QByteArray::fromStdString(ShiftJisOf(utf8).value()); }

// Opens `path` as a file dropped on the window.
void OpenByDrop(Program& p, const QString& path) {
  // The MIME data can live on the stack because sendEvent delivers both events before it returns.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  // The enter event comes first, as in a real drag; the drop follows it.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p.form1.get(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p.form1.get(), &drop);
}

class WindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  QTemporaryDir data_;
  QTemporaryDir work_;
  // Config("X") is <config>/quibel/X, the folder where the program keeps its files.
  QString Config(const char* name) const { return config_.filePath(QStringLiteral("quibel/") + name); }
  QString Work(const char* name) const { return work_.filePath(QString::fromLatin1(name)); }

 private slots:
  // Set once, before any window exists, so every path the program looks up falls inside the
  // temporary folders.
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
  }
  // Each test starts with no settings folder, an empty clipboard, no RES_OUT.TXT and a fresh
  // three-line Shift-JIS reply with CR+LF line ends.
  void init() {
    QDir(config_.filePath(QStringLiteral("quibel"))).removeRecursively();
    QGuiApplication::clipboard()->clear();
    QFile::remove(Work("RES_OUT.TXT"));
    WriteAll(Work("reply.txt"), Sj("> 引用です\r\n>> 深い引用\r\n本文です\r\n"));
  }

  // Two arguments are given and only the first is opened. With the defaults, Save writes
  // RES_OUT.TXT beside the source and hides the window. Each prefix gains one '>' and is padded so
  // every line's text starts in column 6: ">" gives ">>    " and ">>" gives ">>>   ". A blank line
  // is added at the end.
  void startsWithAFileArgument() {
    Program p({Work("reply.txt"), Work("second.txt")});
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(), Work("reply.txt") + QStringLiteral("［Shift-JIS・CR+LF］"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 3行"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_max_ref")->text(), QStringLiteral("Ｒｅｓの深さ : 2階層"));
    QCOMPARE(Find<QSpinBox>(p.form1, "SpinEdit_limit")->value(), 12);
    QVERIFY(Find<QCheckBox>(p.form1, "CheckBox_gyoutou")->isChecked());
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->itemIndex(), 0);
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(!p.form1->isVisible());
    QCOMPARE(ReadAll(Work("RES_OUT.TXT")), Sj(">>    引用です\r\n>>>   深い引用\r\n>     本文です\r\n\r\n"));
  }

  // A missing source counts 0 lines. Save then leaves the window open and writes nothing, and the
  // label gives the system's reason beside the name.
  void startsWithAMissingFile() {
    Program p({Work("none.txt")});
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 0行"));
    QCOMPARE(Find<QSpinBox>(p.form1, "SpinEdit_limit")->value(), 0);
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QVERIFY(!QFile::exists(Work("RES_OUT.TXT")));
    // The reason stands beside the name.
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().contains(QStringLiteral("開けません")));
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().contains(QStringLiteral("No such file")));
  }

  // A source quoted a million levels deep would make every prefix a megabyte
  // wide: the run is refused with a reason and the window stays.
  void aDeepQuoteIsRefusedAndTheWindowStays() {
    WriteAll(Work("deep.txt"), "> a\n" + QByteArray(1000000, '>') + "x\n");
    Program p({Work("deep.txt")});
    Find<QPushButton>(p.form1, "Button_prev")->click();
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QVERIFY(!p.form2->isVisible());
    QVERIFY(!QFile::exists(Work("RES_OUT.TXT")));
    // One box for each command. The first gives the size limit and the depth that passed it.
    QCOMPARE(p.dialogs.seen.size(), 2);
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("64 MiB")));
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("1000000")));
  }

  // XDG_CONFIG_HOME points below a regular file, so the settings folder cannot be made. The close
  // question gets the default answer, yes, so the window closes after one box, which names the
  // blocking path.
  void settingsThatCannotBeSavedAreSaidAtClose() {
    WriteAll(Work("blocker"), "a file where the configuration folder should be");
    qputenv("XDG_CONFIG_HOME", Work("blocker/config").toLocal8Bit());
    {
      Program p(QStringList{});
      p.form1->close();
      QVERIFY(!p.form1->isVisible());
      QCOMPARE(p.dialogs.seen.size(), 1);
      QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("設定を保存できませんでした")));
      QVERIFY(p.dialogs.seen[0].contains(Work("blocker")));
    }
    // Puts the settings back in the test's own folder for the tests that follow.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  }

  void aSignatureThatCannotBeReadStopsTheRun() {
    // A folder where the slot-1 file goes: it exists, so there is no "not created" note, but
    // reading it fails. The run stops with one box naming the file and the system's reason.
    QDir().mkpath(Config("QUIBEL.SGN"));  // a folder where the first slot's file goes
    Program p({Work("reply.txt")});
    QVERIFY(Find<QLabel>(p.form1, "Label_sgn_note")->text().isEmpty());  // it exists
    Find<QCheckBox>(p.form1, "CheckBox_add_sgn")->setChecked(true);
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QVERIFY(!QFile::exists(Work("RES_OUT.TXT")));
    QCOMPARE(p.dialogs.seen.size(), 1);
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("QUIBEL.SGN")));
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("Is a directory")));
  }

  void aSlotWithoutFileIsNotedAndGivesNoSignature() {
    Program p({Work("reply.txt")});
    // A slot with no file is noted and adds no signature to the preview. Saving a signature in the
    // editor creates the file and clears the note, without any box.
    QCOMPARE(Find<QLabel>(p.form1, "Label_sgn_note")->text(), QStringLiteral("（未作成）"));
    Find<QCheckBox>(p.form1, "CheckBox_add_sgn")->setChecked(true);
    Find<QPushButton>(p.form1, "Button_prev")->click();
    QCOMPARE(p.form2->findChild<QPlainTextEdit*>()->toPlainText(),
             QStringLiteral(">>    引用です\n>>>   深い引用\n>     本文です\n"));
    p.InEditor([&] {
      Find<QPlainTextEdit>(p.editor, "Memo1")->setPlainText(QStringLiteral("-- \n山田"));
      Find<QPushButton>(p.editor, "BitBtn1")->click();
    });
    QVERIFY(Find<QLabel>(p.form1, "Label_sgn_note")->text().isEmpty());
    QVERIFY(p.dialogs.seen.isEmpty());
  }

  // Run under strace by the test suite, which makes the second read of the
  // file named in QUIBEL_INJECTED_SOURCE fail.
  void aReadErrorPartWayIsSaidAndNeverWrittenOver() {
    // The read error comes from outside the program. Without that setup the test is skipped.
    const QString path = qEnvironmentVariable("QUIBEL_INJECTED_SOURCE");
    if (path.isEmpty()) QSKIP("needs a read error injected on QUIBEL_INJECTED_SOURCE");
    QByteArray text;
    // Lines are added until there are at least 100000 bytes, so that more than one read is needed.
    for (int i = 0; text.size() < 100000; ++i) text += Sj("> 引用の行です\r\n");
    WriteAll(path, text);
    Program p({path});
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().contains(QStringLiteral("読み込みが途中で失敗しました")));
    // Mode 1 writes over the source. A source that was not read to the end is refused, and its
    // bytes stay as they were.
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);  // over the source
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QCOMPARE(p.dialogs.seen.size(), 1);
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("最後まで読み込めなかった")));
    QCOMPARE(ReadAll(path), text);
  }

  // A disk that fills up under a run, an overwrite and the settings at close:
  // each said, no file changed, nothing left behind.
  void aFullDiskIsSaidAndChangesNothing() {
    // Mounting needs root, so the test is skipped for anyone else.
    if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir mount_point;
    const QByteArray where = mount_point.path().toLocal8Bit();
    // A 64 KiB tmpfs fills up quickly. If it cannot be mounted, the test is skipped.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0) QSKIP("tmpfs cannot be mounted here");
    const QString disk = mount_point.path();
    QByteArray reply;
    while (reply.size() < 20000) reply += Sj("> 引用です。引用です。\r\n");
    WriteAll(disk + "/reply.txt", reply);
    {
      QFile filler(disk + "/filler");
      QVERIFY(filler.open(QIODevice::WriteOnly));
      const QByteArray block(4096, 'x');
      // Blocks are written until a write or a flush fails, which leaves the disk full.
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    }
    // Settings go to the full disk too, so the save at close also fails.
    qputenv("XDG_CONFIG_HOME", disk.toLocal8Bit());
    {
      Program p({disk + "/reply.txt"});
      Find<QPushButton>(p.form1, "Button_save")->click();  // RES_OUT.TXT
      Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
      Find<QPushButton>(p.form1, "Button_save")->click();  // over the source
      QVERIFY(p.form1->isVisible());
      p.form1->close();  // the settings
      // Three boxes, in order: RES_OUT.TXT, the overwrite of reply.txt, then QUIBEL.CFG. Each
      // carries the system's no-space reason.
      QCOMPARE(p.dialogs.seen.size(), 3);
      QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("RES_OUT.TXT")));
      QVERIFY(p.dialogs.seen[1].contains(QStringLiteral("reply.txt")));
      QVERIFY(p.dialogs.seen[2].contains(QStringLiteral("QUIBEL.CFG")));
      for (const QString& seen : p.dialogs.seen) QVERIFY(seen.contains(QStringLiteral("No space left on device")));
    }
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    QCOMPARE(ReadAll(disk + "/reply.txt"), reply);
    // No temporary files are left, hidden ones included: only the filler, the settings folder and
    // the untouched reply remain, and the settings folder is empty.
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"filler", "quibel", "reply.txt"}));
    QVERIFY(QDir(disk + "/quibel").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QCOMPARE(::umount(where.constData()), 0);
  }

  void startsWithNothing() {
    Program p(QStringList{});
    // With no source, the labels show their titles without counts.
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_max_ref")->text(), QStringLiteral("Ｒｅｓの深さ"));
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().isEmpty());
    // Both commands say why they cannot run.
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    Find<QPushButton>(p.form1, "Button_prev")->click();
    QVERIFY(!p.form2->isVisible());
    QCOMPARE(p.dialogs.seen.size(), 2);
    for (const QString& seen : p.dialogs.seen) QVERIFY(seen.contains(QStringLiteral("テキストがありません")));
    // Closing at once writes the design defaults: 46 bytes.
    p.form1->close();
    // Closing at once writes exactly what SerializeSettings makes of default settings.
    QCOMPARE(ReadAll(Config("QUIBEL.CFG")), QByteArray::fromStdString(SerializeSettings(StoredSettings{})));
    QCOMPARE(ReadAll(Config("QUIBEL.CFG")).size(), 46);
  }

  void clipboardStartRunsBackToTheClipboard() {
    // The clipboard is set before the windows exist, so the start-up takes it as the source.
    QGuiApplication::clipboard()->setText(QStringLiteral("> 引用\n本文\n"));
    Program p(QStringList{});
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(),
             QStringLiteral("クリップボードにコピーされたテキストを編集中"));
    // A clipboard start chooses output mode 2.
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->itemIndex(), 2);
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);  // over the source: still the clipboard
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(!p.form1->isVisible());
    QVERIFY(p.form1->clipboardWasSet());
    // LF text comes back with LF line ends.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(">>  引用\n>   本文\n\n"));
  }

  // Where the clipboard is seen only once the window has the focus, its
  // text arrives after the start and is taken as the start takes it.
  void aClipboardSeenLateIsTakenAsAtStart() {
    // init emptied the clipboard, so the start-up found no text. The private slot is then called
    // by name, as the clipboard's own signal would call it.
    Program p(QStringList{});
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数"));
    QGuiApplication::clipboard()->setText(QStringLiteral("> 引用\n>> 深い\n本文\n"));
    QVERIFY(QMetaObject::invokeMethod(p.form1.get(), "ClipboardSourceArrived"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(),
             QStringLiteral("クリップボードにコピーされたテキストを編集中"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 3行"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_max_ref")->text(), QStringLiteral("Ｒｅｓの深さ : 2階層"));
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->itemIndex(), 2);
    // A later change of the clipboard is not a new source.
    QGuiApplication::clipboard()->setText(QStringLiteral("別の\n"));
    QVERIFY(QMetaObject::invokeMethod(p.form1.get(), "ClipboardSourceArrived"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 3行"));
    QGuiApplication::clipboard()->setText(QStringLiteral("> 引用\n>> 深い\n本文\n"));
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(!p.form1->isVisible());
    QVERIFY(p.form1->clipboardWasSet());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(">>    引用\n>>>   深い\n>     本文\n\n"));
  }

  // A file opened by drop is the source, so clipboard text seen later is ignored, and the label,
  // count and output mode stay those of the file.
  void aClipboardSeenAfterAFileWasOpenedIsLeft() {
    Program p(QStringList{});
    OpenByDrop(p, Work("reply.txt"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 3行"));
    QGuiApplication::clipboard()->setText(QStringLiteral("> 引用\n"));
    QVERIFY(QMetaObject::invokeMethod(p.form1.get(), "ClipboardSourceArrived"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(), Work("reply.txt") + QStringLiteral("［Shift-JIS・CR+LF］"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 3行"));
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->itemIndex(), 0);
  }

  // A clipboard without text loads nothing and keeps mode 0, but the window keeps waiting: text
  // that comes later is taken and sets mode 2.
  void aClipboardWithoutTextLeavesTheStartEmpty() {
    Program p(QStringList{});
    QVERIFY(QMetaObject::invokeMethod(p.form1.get(), "ClipboardSourceArrived"));
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().isEmpty());
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->itemIndex(), 0);
    // Text that comes after that is still taken.
    QGuiApplication::clipboard()->setText(QStringLiteral("本文\n"));
    QVERIFY(QMetaObject::invokeMethod(p.form1.get(), "ClipboardSourceArrived"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 1行"));
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->itemIndex(), 2);
  }

  // With CheckBox_add cleared, no '>' is added: the prefixes stay as they were, padded so the text
  // starts in column 5. The result replaces the source file.
  void runsOverTheSource() {
    Program p({Work("reply.txt")});
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
    Find<QCheckBox>(p.form1, "CheckBox_add")->setChecked(false);
    Find<QPushButton>(p.form1, "Button_save")->click();
    QCOMPARE(ReadAll(Work("reply.txt")), Sj(">    引用です\r\n>>   深い引用\r\n     本文です\r\n\r\n"));
  }

  // The second preview replaces the first one's text and shows the hidden preview window again.
  void previewTwiceShowsOnlyTheLastRun() {
    Program p({Work("reply.txt")});
    Find<QPushButton>(p.form1, "Button_prev")->click();
    p.form2->close();
    QVERIFY(!p.form2->isVisible());
    Find<QCheckBox>(p.form1, "CheckBox_add")->setChecked(false);
    Find<QCheckBox>(p.form1, "CheckBox_dan")->setChecked(false);
    Find<QPushButton>(p.form1, "Button_prev")->click();
    QVERIFY(p.form2->isVisible());
    QCOMPARE(Find<QPlainTextEdit>(p.form2, "Memo1")->toPlainText(),
             QStringLiteral(">  引用です\n>> 深い引用\n   本文です\n"));
    QCOMPARE(Find<QPlainTextEdit>(p.form2, "Memo1")->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(Find<QPlainTextEdit>(p.form2, "Memo1")->isReadOnly());
  }

  // Here no preview window is given: the first preview makes one and shows it, and
  // PreparePreviewWindow afterwards returns that same window.
  void previewWindowIsMadeOnFirstUseWhenNoneWasGiven() {
    AppState state;
    FakeDialogs dialogs;
    auto form1 = std::make_unique<TForm1>(state, dialogs, NativePath(Work("reply.txt")));
    form1->show();
    QVERIFY(form1->previewWindow() == nullptr);
    Find<QCheckBox>(form1, "CheckBox_add")->setChecked(false);
    Find<QCheckBox>(form1, "CheckBox_dan")->setChecked(false);
    Find<QPushButton>(form1, "Button_prev")->click();
    TForm2* preview = form1->previewWindow();
    QVERIFY(preview != nullptr);
    QVERIFY(preview->isVisible());
    const auto* memo = preview->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(memo != nullptr);
    QCOMPARE(memo->toPlainText(), QStringLiteral(">  引用です\n>> 深い引用\n   本文です\n"));
    QCOMPARE(form1->PreparePreviewWindow(), preview);  // made once
  }

  // The work must wait for the window to be painted, and must run once only, even after later
  // repaints.
  void workAfterTheFirstFrameWaitsForThatFrame() {
    QWidget window;
    int calls = 0;
    AfterFirstFrame(&window, [&calls] { ++calls; });
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);  // nothing painted yet
    window.show();
    QTRY_COMPARE(calls, 1);
    window.update();
    QTest::qWait(50);
    QCOMPARE(calls, 1);  // once only
  }

  // Settings changed in one run are saved at close and restored at the next start. The signature
  // caption shows slot 0 as "1".
  void settingsComeBackAtTheNextStart() {
    {
      Program p(QStringList{});
      Find<QCheckBox>(p.form1, "CheckBox_cr")->setChecked(true);
      Find<RadioGroup>(p.form1, "RadioGroup_date_sel")->setItemIndex(1);
      Find<QLineEdit>(p.form1, "Edit_inhibit")->setText(QStringLiteral("■"));
      p.form1->close();
    }
    Program p(QStringList{});
    QVERIFY(Find<QCheckBox>(p.form1, "CheckBox_cr")->isChecked());
    QCOMPARE(Find<RadioGroup>(p.form1, "RadioGroup_date_sel")->itemIndex(), 1);
    QCOMPARE(Find<QLineEdit>(p.form1, "Edit_inhibit")->text(), QStringLiteral("■"));
    QCOMPARE(Find<QCheckBox>(p.form1, "CheckBox_add_sgn")->text(), QStringLiteral("ｼｸﾞﾈﾁｬ1を付ける"));
  }

  // A folder where RES_OUT.TXT goes makes the write fail. One box names the file and the window
  // stays open, so the settings, saved only at close, are not written.
  void failedWriteKeepsTheWindowOpen() {
    QDir(work_.path()).mkdir(QStringLiteral("RES_OUT.TXT"));  // a folder where the file goes
    Program p({Work("reply.txt")});
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QCOMPARE(p.dialogs.seen.size(), 1);
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("RES_OUT.TXT")));
    QVERIFY(!QFile::exists(Config("QUIBEL.CFG")));
    // init removes only a file named RES_OUT.TXT, so the folder is removed here.
    QDir(work_.path()).rmdir(QStringLiteral("RES_OUT.TXT"));
  }

  void resOutBesideASourceInASharedFolderGoesToTheUsersOwnFolder_data() {
    // The shared-folder question is run once answered yes and once answered no.
    QTest::addColumn<bool>("agreed");
    QTest::newRow("agreed") << true;
    QTest::newRow("declined") << false;
  }
  void resOutBesideASourceInASharedFolderGoesToTheUsersOwnFolder() {
    QFETCH(bool, agreed);
    // A folder every user may write in and that is not the test's own: one
    // made for another user where the test runs as root, else /tmp itself.
    QString shared = work_.filePath(QStringLiteral("shared"));
    std::unique_ptr<QTemporaryFile> in_tmp;
    QString source;
    // Root makes a world-writable folder with the sticky bit (mode 01777) and gives it to another
    // user. Anyone else uses /tmp when it has the same bits and belongs to someone else.
    if (::geteuid() == 0) {
      QDir().mkpath(shared);
      QVERIFY(::chown(shared.toLocal8Bit().constData(), 65534, 65534) == 0);
      QVERIFY(::chmod(shared.toLocal8Bit().constData(), 01777) == 0);
      source = shared + QStringLiteral("/reply.txt");
      WriteAll(source, Sj("> 引用です\r\n本文です\r\n"));
    } else {
      struct stat tmp {};
      // 01002 picks out the sticky bit and the write bit for others; both must be set.
      if (::stat("/tmp", &tmp) != 0 || (tmp.st_mode & 01002) != 01002 || tmp.st_uid == ::geteuid())
        QSKIP("no folder of another user that every user may write in (as /tmp)");
      shared = QStringLiteral("/tmp");
      in_tmp = std::make_unique<QTemporaryFile>(QStringLiteral("/tmp/quibel-ui-XXXXXX.txt"));
      QVERIFY(in_tmp->open());
      in_tmp->write(Sj("> 引用です\r\n本文です\r\n"));
      in_tmp->close();
      source = in_tmp->fileName();
    }
    const QString beside = shared + QStringLiteral("/RES_OUT.TXT");
    // Whatever RES_OUT.TXT already holds in the shared folder, possibly nothing, must be the same
    // after the run.
    const QByteArray beside_before = ReadAll(beside);
    const QString own = data_.filePath(QStringLiteral("quibel/RES_OUT.TXT"));
    QFile::remove(own);
    Program p({source});
    p.dialogs.yes = agreed;
    Find<QCheckBox>(p.form1, "CheckBox_add")->setChecked(false);
    Find<QPushButton>(p.form1, "Button_save")->click();
    // Exactly one question, naming the shared folder and the path of the user's own folder under
    // XDG_DATA_HOME.
    QCOMPARE(p.dialogs.seen,
             QStringList{QStringLiteral("ask Quibel自動編集: %1 は他のユーザーも書き込める共有フォルダのため、"
                                        "RES_OUT.TXT をそこには書き込みません。\n"
                                        "結果をあなた専用のフォルダに書き込みますか？\n%2")
                             .arg(shared, own)});
    QCOMPARE(ReadAll(beside), beside_before);  // never written there
    // Yes writes to the user's own folder and closes the window. No writes nothing and leaves the
    // window open.
    QCOMPARE(p.form1->isVisible(), !agreed);
    QCOMPARE(ReadAll(own), agreed ? Sj(">  引用です\r\n   本文です\r\n\r\n") : QByteArray());
  }

  // Only root can make a link owned by another user, so the test is skipped for anyone else.
  void overwritingThroughAnotherUsersLinkInASharedFolderIsRefused() {
    if (::geteuid() != 0) QSKIP("a link of another user can only be made by root");
    const QString shared = work_.filePath(QStringLiteral("sticky"));
    QDir().mkpath(shared);
    QVERIFY(::chmod(shared.toLocal8Bit().constData(), 01777) == 0);
    const QString link = shared + QStringLiteral("/reply.txt");
    QFile::remove(link);
    // QFile::link(target, name): the link in the shared folder points at the test's reply.txt.
    QVERIFY(QFile::link(Work("reply.txt"), link));
    // lchown changes the owner of the link itself, not of the file it points at.
    QVERIFY(::lchown(link.toLocal8Bit().constData(), 65534, 65534) == 0);
    const QByteArray before = ReadAll(Work("reply.txt"));
    Program p({link});
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);  // over the source
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    // The refusal names the link, the folder and the link's owner. The file behind the link is
    // unchanged, and the link is still a link.
    QCOMPARE(p.dialogs.seen,
             QStringList{QStringLiteral("error Quibel自動編集: 結果を書き込めませんでした。\n%1 は共有フォルダ %2 に"
                                        "他のユーザー（nobody）が置いたシンボリックリンクのため、たどりませんでした。"
                                        "何も書き込んでいません。")
                             .arg(link, shared)});
    QCOMPARE(ReadAll(Work("reply.txt")), before);
    QVERIFY(QFileInfo(link).isSymLink());
  }

  // A reply of any length is formatted whole, as the filter formats it: to
  // RES_OUT.TXT, over the source, and on the clipboard.
  void aLongReplyIsFormattedWhole() {
    QByteArray big;
    int last = 0;
    // At the end, `last` is the number of lines, so the last line carries the number last - 1.
    for (; big.size() < 200000; ++last) big += Sj("> 長い返信の引用行です。") + QByteArray::number(last) + "\r\n";
    WriteAll(Work("big.txt"), big);
    QProcess filter;
    // The build supplies QUIBEL_FORMAT_PATH, the path of the command-line filter, whose output is
    // the expected result.
    filter.start(QStringLiteral(QUIBEL_FORMAT_PATH), {Work("big.txt")});
    QVERIFY(filter.waitForFinished());
    const QByteArray expected = filter.readAllStandardOutput();
    // Checks that the filter's output reaches the last line before it is used as the expected
    // result.
    QVERIFY(expected.contains(Sj("行です。") + QByteArray::number(last - 1)));
    {
      Program p({Work("big.txt")});
      // No parenthesised note after the name: the large file loaded without a complaint.
      QVERIFY(!Find<QLabel>(p.form1, "Label_fname")->text().contains(QStringLiteral("（")));
      Find<QPushButton>(p.form1, "Button_save")->click();
      QVERIFY(!p.form1->isVisible());
      QCOMPARE(ReadAll(Work("RES_OUT.TXT")), expected);
    }
    {
      Program p({Work("big.txt")});
      Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
      Find<QPushButton>(p.form1, "Button_save")->click();
      QVERIFY(p.dialogs.seen.isEmpty());
      QCOMPARE(ReadAll(Work("big.txt")), expected);
    }
    // A single line of 130000 characters on the clipboard must come back whole.
    QGuiApplication::clipboard()->setText(QString(130000, u'a'));
    Program p(QStringList{});
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 1行"));
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(QGuiApplication::clipboard()->text().contains(QString(130000, u'a')));
    QFile::remove(Work("big.txt"));
  }

  // The heading box keeps Shift-JIS (the settings file does): what it cannot
  // take is said beside it, without a box that would take the next keys.
  void theHeadingBoxSaysWhatItRefuses() {
    // An emoji insertion has no Shift-JIS form and is refused: the text stays "--" and the note
    // gives the code point. The next accepted insertion clears the note, and no box is ever shown.
    Program p(QStringList{});
    Find<QLineEdit>(p.form1, "Edit_inhibit")->setText(QStringLiteral("--"));
    Find<QLineEdit>(p.form1, "Edit_inhibit")->setCursorPosition(2);
    Find<QLineEdit>(p.form1, "Edit_inhibit")->insert(QStringLiteral("😀"));
    QCOMPARE(Find<QLineEdit>(p.form1, "Edit_inhibit")->text(), QStringLiteral("--"));
    QVERIFY(Find<QLabel>(p.form1, "Label_heading_note")->text().contains(QStringLiteral("U+1F600")));
    Find<QLineEdit>(p.form1, "Edit_inhibit")->insert(QStringLiteral("【"));
    QVERIFY(Find<QLabel>(p.form1, "Label_heading_note")->text().isEmpty());
    QVERIFY(p.dialogs.seen.isEmpty());
  }

  // The signature editor takes any character and writes Shift-JIS where
  // Shift-JIS holds every one, else UTF-8; both read back as they were.
  void theSignatureEditorTakesEveryCharacter() {
    // Text that Shift-JIS can hold is written as Shift-JIS with CR+LF line ends.
    Program p(QStringList{});
    p.InEditor([&] {
      Find<QPlainTextEdit>(p.editor, "Memo1")->insertPlainText(QStringLiteral("山田"));
      Find<QPushButton>(p.editor, "BitBtn1")->click();
    });
    QCOMPARE(ReadAll(Config("QUIBEL.SGN")), Sj("山田\r\n"));
    p.InEditor([&] {
      // After setMimeData the clipboard owns the MIME data, so it is not deleted here.
      auto* mime = new QMimeData;
      mime->setText(QStringLiteral("〜😀"));
      QGuiApplication::clipboard()->setMimeData(mime);
      Find<QPlainTextEdit>(p.editor, "Memo1")->moveCursor(QTextCursor::End);
      Find<QPlainTextEdit>(p.editor, "Memo1")->paste();
      Find<QPushButton>(p.editor, "BitBtn1")->click();
    });
    // Once the text holds characters Shift-JIS lacks, the file is written as UTF-8. This literal
    // is in UTF-8 and has no byte-order mark.
    QCOMPARE(ReadAll(Config("QUIBEL.SGN")), QByteArray("山田〜😀\r\n"));
    p.InEditor([&] {
      // The next opening shows the same characters again.
      QCOMPARE(Find<QPlainTextEdit>(p.editor, "Memo1")->toPlainText(), QStringLiteral("山田〜😀"));
      p.editor->reject();
    });
    QVERIFY(p.dialogs.seen.isEmpty());
  }

  void signatureEditorSwitchesAndSaves() {
    QDir().mkpath(config_.filePath(QStringLiteral("quibel")));
    WriteAll(Config("QUIBEL.SGN"), Sj("一つ目\r\n"));
    WriteAll(Config("QUIBEL.SG2"), Sj("二つ目\r\n"));
    Program p(QStringList{});
    // Switch with Yes: the edit goes to the first file, the second shows.
    p.dialogs.yes = true;
    p.InEditor([&] {
      QCOMPARE(Find<QPlainTextEdit>(p.editor, "Memo1")->toPlainText(), QStringLiteral("一つ目"));
      Find<QPlainTextEdit>(p.editor, "Memo1")->appendPlainText(QStringLiteral("追加"));
      // Switching with an edited memo asks first. Answered yes, the edit goes to the first file,
      // and the second file's text is shown.
      Find<RadioGroup>(p.editor, "RadioGroup_sgn_sel")->item(1)->click();
      QCOMPARE(Find<QPlainTextEdit>(p.editor, "Memo1")->toPlainText(), QStringLiteral("二つ目"));
      Find<QPushButton>(p.editor, "BitBtn2")->click();  // Cancel after a switch keeps the slot
    });
    QCOMPARE(ReadAll(Config("QUIBEL.SGN")), Sj("一つ目\r\n追加\r\n"));
    // Cancel after a switch keeps the new slot, and the main window's caption has followed it
    // through slotChanged.
    QCOMPARE(p.state.SignatureSlot, 1);
    QCOMPARE(Find<QCheckBox>(p.form1, "CheckBox_add_sgn")->text(), QStringLiteral("ｼｸﾞﾈﾁｬ2を付ける"));
    QVERIFY(p.dialogs.seen.last().contains(QStringLiteral("保存しておきますか？")));
    // Switch with No: nothing is written.
    p.dialogs.yes = false;
    p.InEditor([&] {
      // The editor opens on the slot kept in the state.
      QCOMPARE(Find<RadioGroup>(p.editor, "RadioGroup_sgn_sel")->itemIndex(), 1);
      Find<QPlainTextEdit>(p.editor, "Memo1")->appendPlainText(QStringLiteral("捨てる"));
      Find<RadioGroup>(p.editor, "RadioGroup_sgn_sel")->item(0)->click();
      Find<QPushButton>(p.editor, "BitBtn2")->click();
    });
    // Answered no, the switch drops the edit, and the second file keeps its bytes.
    QCOMPARE(ReadAll(Config("QUIBEL.SG2")), Sj("二つ目\r\n"));
    // OK on an empty memo writes 0 bytes.
    p.InEditor([&] {
      // An empty memo is saved as an empty file, with no line end.
      Find<QPlainTextEdit>(p.editor, "Memo1")->clear();
      Find<QPushButton>(p.editor, "BitBtn1")->click();
    });
    QVERIFY(QFile::exists(Config("QUIBEL.SGN")));
    QCOMPARE(ReadAll(Config("QUIBEL.SGN")).size(), 0);
  }

  void signatureThatCannotBeLoadedIsNeverWrittenOver() {
    QDir().mkpath(config_.filePath(QStringLiteral("quibel")));
    // The last byte starts a double-byte character that never ends, so the file cannot be shown
    // whole.
    const QByteArray broken("ok\r\n\x82", 5);  // ends inside a double-byte character
    WriteAll(Config("QUIBEL.SGN"), broken);
    Program p(QStringList{});
    p.InEditor([&] {
      // OK is disabled, the error has been shown, and the file keeps its bytes after Cancel.
      QVERIFY(!Find<QPushButton>(p.editor, "BitBtn1")->isEnabled());
      Find<QPushButton>(p.editor, "BitBtn2")->click();
    });
    QVERIFY(p.dialogs.seen.last().contains(QStringLiteral("は開けません")));
    QCOMPARE(ReadAll(Config("QUIBEL.SGN")), broken);
  }

  void aDroppedFileIsOpened() {
    Program p(QStringList{});
    // Here the MIME data is on the heap and deleted at the end, after both events were handled.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(Work("reply.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.form1.get(), &enter);
    // The window accepts a drag carrying file URLs.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.form1.get(), &drop);
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(), Work("reply.txt") + QStringLiteral("［Shift-JIS・CR+LF］"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 3行"));
    delete mime;
  }

  void keysDoWhatUsersExpect() {
    Program p({Work("reply.txt")});
    // Makes the main window active so that its keyboard shortcuts get the key events.
    QApplication::setActiveWindow(p.form1.get());
    // Ctrl+O asks for a file to open.
    QTest::keyClick(p.form1.get(), Qt::Key_O, Qt::ControlModifier);
    // value(0) gives an empty string when no box was shown, so the check fails cleanly instead of
    // indexing past the end.
    QCOMPARE(p.dialogs.seen.value(0).left(4), QStringLiteral("open"));
    // Enter presses the focused button.
    auto* preview = Find<QPushButton>(p.form1, "Button_prev");
    preview->setFocus();
    QTest::keyClick(preview, Qt::Key_Return);
    QVERIFY(p.form2->isVisible());
    // Escape hides the preview.
    QApplication::setActiveWindow(p.form2.get());
    // Escape in the preview's memo reaches the window's shortcut, which hides the preview.
    QTest::keyClick(p.form2->findChild<QPlainTextEdit*>(), Qt::Key_Escape);
    QVERIFY(!p.form2->isVisible());
    // Escape in the signature editor is Cancel: nothing is written.
    p.InEditor([&] {
      Find<QPlainTextEdit>(p.editor, "Memo1")->setPlainText(QStringLiteral("捨てる"));
      // Escape rejects the editor. The slot had no file, and none is made.
      QTest::keyClick(Find<QPlainTextEdit>(p.editor, "Memo1"), Qt::Key_Escape);
      QVERIFY(!p.editor->isVisible());
    });
    QVERIFY(!QFile::exists(Config("QUIBEL.SGN")));
  }

  void qtsOwnTextsFollowTheLocale() {
    QTranslator translator;
    const QLocale before = QLocale();
    // The Japanese locale is set only while the translation loads, and the old default is restored
    // before any check, even when the test is then skipped.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const bool loaded = LoadQtTranslation(translator);
    QLocale::setDefault(before);
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
      QSKIP("qt6-translations-l10n is not installed");
    QVERIFY(loaded);
    QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  }

  // A UTF-8 reply with LF line ends, `> >` nesting, 〜 and an emoji: shown
  // as such, run in its own encoding and line ends, every character kept.
  void aUtf8LfReplyKeepsItsEncodingAndLineEnds() {
    // A UTF-8 reply with LF line ends, where "> >" counts as two levels.
    WriteAll(Work("utf8.txt"), QByteArray("> > 二重の〜引用\n> 一重😀\n\n本文です\n"));
    Program p({Work("utf8.txt")});
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(), Work("utf8.txt") + QStringLiteral("［UTF-8・LF］"));
    QCOMPARE(Find<QLabel>(p.form1, "Label_max_ref")->text(), QStringLiteral("Ｒｅｓの深さ : 2階層"));
    Find<QPushButton>(p.form1, "Button_prev")->click();
    QCOMPARE(Find<QPlainTextEdit>(p.form2, "Memo1")->toPlainText(),
             QStringLiteral(">>>   二重の〜引用\n>>    一重😀\n\n>     本文です\n"));
    Find<QPushButton>(p.form1, "Button_save")->click();
    // The file is written in the source's own encoding and line ends, with every character kept.
    QCOMPARE(ReadAll(Work("RES_OUT.TXT")), QByteArray(">>>   二重の〜引用\n>>    一重😀\n\n>     本文です\n\n"));
    QFile::remove(Work("utf8.txt"));
  }

  void aClipboardStartKeepsEveryCharacter() {
    // CR+LF line ends and an emoji with a skin-tone modifier, on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("> 引用👍🏽\r\n本文〜\r\n"));
    Program p(QStringList{});
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->clipboardWasSet());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(">>  引用👍🏽\r\n>   本文〜\r\n\r\n"));
  }

  // Where detection guesses wrong the user chooses; bytes that do not decode
  // in the chosen encoding are said, and the file is never written over.
  void theEncodingChoiceReadsTheFileAgain() {
    WriteAll(Work("utf8.txt"), QByteArray("> 引用です\r\n"));
    Program p({Work("utf8.txt")});
    auto* choice = Find<QComboBox>(p.form1, "ComboBox_encoding");
    QCOMPARE(choice->count(), 5);
    // activated is emitted by hand because setCurrentIndex emits only currentIndexChanged. The
    // UTF-8 bytes do not decode as EUC-JP, so 0 lines are loaded.
    choice->setCurrentIndex(3);  // EUC-JP
    emit choice->activated(3);
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().contains(QStringLiteral("EUC-JP として読めません")));
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 0行"));
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
    Find<QPushButton>(p.form1, "Button_save")->click();
    // The failed load blocks the overwrite, so the file keeps its bytes.
    QCOMPARE(ReadAll(Work("utf8.txt")), QByteArray("> 引用です\r\n"));
    // The same bytes read as Shift-JIS without an error.
    choice->setCurrentIndex(1);  // Shift-JIS: the UTF-8 bytes as Shift-JIS
    emit choice->activated(1);
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().endsWith(QStringLiteral("［Shift-JIS・CR+LF］")));
    choice->setCurrentIndex(0);  // back to telling it from the bytes
    emit choice->activated(0);
    // Index 0 goes back to detection, which finds UTF-8.
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().endsWith(QStringLiteral("［UTF-8・CR+LF］")));
    QFile::remove(Work("utf8.txt"));
  }

  // The signature editor is made when it is first asked for, and then tells
  // the main window of a slot switch.
  void theSignatureEditorIsMadeOnFirstUse() {
    AppState state;
    FakeDialogs dialogs;
    // No editor is given, so none exists until it is first asked for.
    TForm1 form1(state, dialogs, {});
    QVERIFY(form1.findChild<TForm_edit_sgn*>() == nullptr);
    // Runs inside the editor's modal loop. The editor was made as a child of form1, which is why
    // findChild finds it.
    QTimer::singleShot(0, [&] {
      auto* editor = form1.findChild<TForm_edit_sgn*>();
      QVERIFY(editor != nullptr);
      editor->findChild<RadioGroup*>(QStringLiteral("RadioGroup_sgn_sel"))->item(1)->click();
      editor->reject();
    });
    form1.Button_edit_sgnClick();
    // The caption follows the switch even though the editor was cancelled.
    QCOMPARE(form1.findChild<QCheckBox*>(QStringLiteral("CheckBox_add_sgn"))->text(),
             QStringLiteral("ｼｸﾞﾈﾁｬ2を付ける"));
  }

  // The structure-keeping mode: a check box after the date's, cleared at
  // first, kept in a side file of its own (QUIBEL.CFG stays as it was), and
  // used by the preview.
  void theStructureKeepingModeIsKeptAndUsed() {
    WriteAll(Work("list.txt"), QByteArray("> 手順です。\n> 1. 静的なページを作る\n> 2. Railsで動かす\n"));
    {
      Program p({Work("list.txt")});
      auto* smart = Find<QCheckBox>(p.form1, "CheckBox_smart");
      QCOMPARE(smart->text(), QStringLiteral("禁則処理・構造を保つ"));
      QVERIFY(!smart->isChecked());
      // The new check box comes right after the date's in the focus chain.
      QCOMPARE(Find<QCheckBox>(p.form1, "CheckBox_add_date")->nextInFocusChain(), smart);
      Find<QPushButton>(p.form1, "Button_prev")->click();
      // Without the mode, list items run into the line before them: "作る2. Rails".
      QVERIFY(Find<QPlainTextEdit>(p.form2, "Memo1")->toPlainText().contains(QStringLiteral("作る2. Rails")));
      smart->click();
      Find<QPushButton>(p.form1, "Button_prev")->click();
      QCOMPARE(Find<QPlainTextEdit>(p.form2, "Memo1")->toPlainText(),
               QStringLiteral(">>  手順です。\n>>1. 静的なページを作る\n>>2. Railsで動かす"));
      p.form1->close();
    }
    // QUIBEL.CFG keeps its 46 bytes; the mode goes to QUIBEL.OPT as "smart=on" and is checked
    // again at the next start.
    QCOMPARE(ReadAll(Config("QUIBEL.CFG")).size(), 46);
    QVERIFY(ReadAll(Config("QUIBEL.OPT")).contains("smart=on"));
    Program p(QStringList{});
    QVERIFY(Find<QCheckBox>(p.form1, "CheckBox_smart")->isChecked());
    QFile::remove(Work("list.txt"));
  }

  // Each file is read as what it is: a choice made for one file does not
  // carry over to the next one opened.
  void theEncodingChoiceIsResetForTheNextFile() {
    WriteAll(Work("jis.txt"), QByteArray("> \x1B$B0zMQ\x1B(B\r\n"));  // "> 引用" in ISO-2022-JP
    Program p({Work("reply.txt")});
    auto* choice = Find<QComboBox>(p.form1, "ComboBox_encoding");
    choice->setCurrentIndex(1);  // Shift-JIS
    emit choice->activated(1);
    p.dialogs.open_answer = Work("jis.txt");
    Find<QPushButton>(p.form1, "Button_open")->click();
    // Opening another file resets the choice to 0, detection, and the file is found to be JIS.
    QCOMPARE(choice->currentIndex(), 0);
    QCOMPARE(Find<QLabel>(p.form1, "Label_fname")->text(), Work("jis.txt") + QStringLiteral("［JIS・CR+LF］"));
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
    Find<QPushButton>(p.form1, "Button_save")->click();
    // The overwrite stays in JIS, with its escape sequences and CR+LF line ends.
    QCOMPARE(ReadAll(Work("jis.txt")), QByteArray(">>  \x1B$B0zMQ\x1B(B\r\n\r\n"));
    QFile::remove(Work("jis.txt"));
  }

  // A copied line without a line end is a line, on the clipboard and in a
  // file; a NUL byte is a character like any other.
  void aLastLineWithoutLineEndIsALine_data() {
    // Each row gives the clipboard text, the line count expected, and the clipboard text expected
    // after the run.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("result");
    QTest::newRow("one quoted line") << QStringLiteral("> 引用だけの一行") << QStringLiteral("1")
                                     << QStringLiteral(">>  引用だけの一行\n");
    QTest::newRow("two lines, the last open")
        << QStringLiteral("> 引用\n本文") << QStringLiteral("2") << QStringLiteral(">>  引用\n>   本文\n");
    // QChar(0) puts a NUL inside the first line; the text still counts as two lines.
    QTest::newRow("a NUL inside") << QStringLiteral("> a") + QChar(0) + QStringLiteral("b\n> c\n")
                                  << QStringLiteral("2") << QStringLiteral(">>  ab\n>>  c\n\n");
  }
  void aLastLineWithoutLineEndIsALine() {
    QFETCH(QString, text);
    QFETCH(QString, lines);
    QFETCH(QString, result);
    QGuiApplication::clipboard()->setText(text);
    Program p(QStringList{});
    // The count includes a last line with no line end.
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : %1行").arg(lines));
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.dialogs.seen.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), result);
  }

  // A source with nothing to format is said beside its name, and both
  // commands say why they do not run.
  void nothingToFormatIsSaid_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("（空のファイルです）");
    QTest::newRow("blanks") << QByteArray(" \r\n\t\r\n") << QStringLiteral("（文字がありません）");
    // The length is given because the bytes contain NULs.
    QTest::newRow("binary") << QByteArray(
                                   "\x7F"
                                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
                                   24)
                            << QStringLiteral("（テキストではないようです）");
  }
  void nothingToFormatIsSaid() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    WriteAll(Work("nothing.txt"), bytes);
    Program p({Work("nothing.txt")});
    // QVERIFY2 prints the label's text when the check fails.
    QVERIFY2(Find<QLabel>(p.form1, "Label_fname")->text().endsWith(note),
             qPrintable(Find<QLabel>(p.form1, "Label_fname")->text()));
    Find<QPushButton>(p.form1, "Button_save")->click();
    Find<QPushButton>(p.form1, "Button_prev")->click();
    QVERIFY(p.form1->isVisible());
    QVERIFY(!p.form2->isVisible());
    // One box for each command, and no file is written.
    QCOMPARE(p.dialogs.seen.size(), 2);
    QVERIFY(!QFile::exists(Work("RES_OUT.TXT")));
    QFile::remove(Work("nothing.txt"));
  }

  // An empty reply names no line ends it does not have.
  void aTextWithoutLineEndsSaysSo() {
    WriteAll(Work("one.txt"), QByteArray("> one line"));
    Program p({Work("one.txt")});
    // The encoding detected may be either one, but the label says there are no line ends.
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().endsWith(QStringLiteral("［UTF-8・改行なし］")) ||
            Find<QLabel>(p.form1, "Label_fname")->text().endsWith(QStringLiteral("［Shift-JIS・改行なし］")));
    QFile::remove(Work("one.txt"));
  }

  // Only a regular file is a source: a folder is said as one, and a pipe
  // is never waited on.
  void aFolderOrAPipeIsRefusedAsSource() {
    QDir(work_.path()).mkdir(QStringLiteral("folder"));
    {
      Program p({Work("folder")});
      QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().endsWith(QStringLiteral("（フォルダです）")));
    }
    // A named pipe with no writer: the start-up must note it and go on, not wait on it.
    QCOMPARE(::mkfifo(NativePath(Work("pipe")).c_str(), 0600), 0);
    Program p({Work("pipe")});
    QVERIFY(Find<QLabel>(p.form1, "Label_fname")->text().endsWith(QStringLiteral("（通常のファイルではありません）")));
    QDir(work_.path()).rmdir(QStringLiteral("folder"));
    QFile::remove(Work("pipe"));
  }

  // A file name that is not UTF-8 opens, and the result lands beside it.
  void aFileNameInAnyEncodingOpens() {
    const std::string name = NativePath(work_.path()) + "/r\xE9ply.txt";  // Latin-1, not UTF-8
    const QByteArray text = Sj("> 引用です\r\n");
    // The file is made with POSIX calls from the raw name bytes, and the program gets those same
    // bytes through the optional<string> constructor.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, text.constData(), static_cast<std::size_t>(text.size())), static_cast<ssize_t>(text.size()));
    ::close(fd);
    Program p{std::optional<std::string>(name)};
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 1行"));
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.dialogs.seen.isEmpty());
    // RES_OUT.TXT lands in the same folder, with no box shown.
    QCOMPARE(ReadAll(Work("RES_OUT.TXT")), Sj(">>  引用です\r\n\r\n"));
    ::unlink(name.c_str());
  }

  // What another program wrote to the source since it was loaded is never
  // written over; a source that has gone is not made again.
  void aSourceChangedElsewhereIsNeverWrittenOver() {
    Program p({Work("reply.txt")});
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
    const QByteArray edited = ReadAll(Work("reply.txt")) + Sj("追記した行\r\n");
    // The source is changed after it was loaded.
    WriteAll(Work("reply.txt"), edited);
    p.dialogs.yes = false;
    // Answered no, the change is neither reloaded nor written over, and one box says the file has
    // changed.
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QCOMPARE(ReadAll(Work("reply.txt")), edited);
    QCOMPARE(p.dialogs.seen.size(), 1);
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("変更されています")));
    // Loaded again on the user's word, it runs.
    p.dialogs.yes = true;
    // Answered yes, this Save only reloads the source (now 4 lines); the next Save runs and closes
    // the window.
    Find<QPushButton>(p.form1, "Button_save")->click();
    QCOMPARE(Find<QLabel>(p.form1, "Label_lines")->text(), QStringLiteral("ファイルの行数 : 4行"));
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(!p.form1->isVisible());
    QVERIFY(ReadAll(Work("reply.txt")).contains(Sj("追記した行")));
    QVERIFY(ReadAll(Work("reply.txt")) != edited);
  }

  // A source removed after loading is not made again, and one box says it was removed or moved.
  void aSourceThatHasGoneIsNotMadeAgain() {
    Program p({Work("reply.txt")});
    Find<RadioGroup>(p.form1, "RadioGroup_out_sel")->setItemIndex(1);
    QFile::remove(Work("reply.txt"));
    Find<QPushButton>(p.form1, "Button_save")->click();
    QVERIFY(p.form1->isVisible());
    QVERIFY(!QFile::exists(Work("reply.txt")));
    QCOMPARE(p.dialogs.seen.size(), 1);
    QVERIFY(p.dialogs.seen[0].contains(QStringLiteral("削除または移動されました")));
  }

  // A signature that cannot be saved keeps the editor open with the text
  // typed; settings that cannot be saved keep the window open unless the
  // user chooses to close without them.
  void typedTextStaysWhenItCannotBeSaved() {
    // The settings folder exists but cannot be written: read-only for an
    // ordinary user, a read-only mount for root (who may write anywhere else).
    const QString folder = Config("");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray where = folder.toLocal8Bit();
    // Root ignores file permissions, so root gets a read-only mount; anyone else gets a folder
    // without write permission.
    const bool mounted = ::geteuid() == 0;
    if (mounted && ::mount("tmpfs", where.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
      QSKIP("a read-only tmpfs cannot be mounted here");
    // The owner may read and enter the folder but not write in it.
    if (!mounted) QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
      Program p({Work("reply.txt")});
      p.InEditor([&] {
        Find<QPlainTextEdit>(p.editor, "Memo1")->setPlainText(QStringLiteral("-- \n山田"));
        Find<QPushButton>(p.editor, "BitBtn1")->click();
        // The failed OK leaves the editor open with the typed text.
        QVERIFY(p.editor->isVisible());
        QCOMPARE(Find<QPlainTextEdit>(p.editor, "Memo1")->toPlainText(), QStringLiteral("-- \n山田"));
      });
      QCOMPARE(p.dialogs.seen.size(), 1);
      QVERIFY2(p.dialogs.seen[0].contains(QStringLiteral("作成できません")), qPrintable(p.dialogs.seen[0]));
      // Answered no, the close question keeps the window open. Answered yes, it closes without
      // saving. That makes three boxes in all: the signature error and two close questions.
      p.dialogs.yes = false;
      p.form1->close();
      QVERIFY(p.form1->isVisible());
      p.dialogs.yes = true;
      p.form1->close();
      QVERIFY(!p.form1->isVisible());
      QCOMPARE(p.dialogs.seen.size(), 3);
      QVERIFY(p.dialogs.seen[1].contains(QStringLiteral("設定を保存できませんでした")));
    }
    if (mounted) QCOMPARE(::umount(where.constData()), 0);
    // Gives back write permission, so later tests can write settings and the temporary folder can
    // be removed.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // A long path never widens the window: it is shown elided, whole in its
  // tool tip; the preview opens as wide as its longest line allows.
  void longTextsFitTheirWindows() {
    const QString folder = Work("a-folder-name-long-enough-to-be-elided-in-the-middle-of-the-label-below");
    QDir().mkpath(folder);
    QByteArray reply = Sj("> ") + QByteArray(200, 'x') + "\r\n";
    WriteAll(folder + "/reply.txt", reply);
    Program p({folder + "/reply.txt"});
    auto* label = Find<QLabel>(p.form1, "Label_fname");
    QVERIFY(label->text().startsWith(folder));
    QCOMPARE(label->toolTip(), label->text());
    // The window's size hint is narrower than the full text, so the label elides it instead of
    // widening the window.
    QVERIFY(p.form1->sizeHint().width() < label->fontMetrics().horizontalAdvance(label->text()));
    Find<QPushButton>(p.form1, "Button_prev")->click();
    const int line = Find<QPlainTextEdit>(p.form2, "Memo1")->fontMetrics().horizontalAdvance(QString(200, u'x'));
    const int screen = p.form2->screen()->availableGeometry().width();
    // The preview is at least as wide as the 200-character line, or as the screen less 40,
    // whichever is smaller, and never wider than the screen.
    QVERIFY2(p.form2->width() >= std::min(line, screen - 40), qPrintable(QString::number(p.form2->width())));
    QVERIFY(p.form2->width() <= screen);
    QDir(folder).removeRecursively();
  }

  // What the window says of a text is wholly Japanese: the line, the
  // character and the encoding in its words.
  void reasonsAreSaidInJapanese() {
    WriteAll(Work("jis.txt"), QByteArray("> \x1B$B0zMQ\x1B(B\r\n"));  // "> 引用" in ISO-2022-JP
    QDir().mkpath(Config(""));
    WriteAll(Config("QUIBEL.SGN"), QByteArray("\xEF\xBB\xBF-- \r\n\xF0\x9F\x93\xA7\r\n"));  // UTF-8: "-- ", 📧
    {
      Program p({Work("jis.txt")});
      Find<QCheckBox>(p.form1, "CheckBox_add_sgn")->setChecked(true);
      Find<QPushButton>(p.form1, "Button_save")->click();
      QCOMPARE(p.dialogs.seen,
               QStringList{QStringLiteral("error Quibel自動編集: 結果を書き込めませんでした。\n"
                                          "シグネチャの2行目の文字「📧」(U+1F4E7) は JIS で書けません")});
      QVERIFY(!QFile::exists(Work("RES_OUT.TXT")));
    }
    WriteAll(Work("stray.txt"), QByteArray("> 引用です\n> 続きです\n> まだ続きます\ncaf\xE9 です\n"));
    Program p({Work("stray.txt")});
    QVERIFY2(Find<QLabel>(p.form1, "Label_fname")
                 ->text()
                 .endsWith(QStringLiteral("（自動 として読めません：4行目のバイト 0xE9 は UTF-8 として読めません"
                                          "（文字コードは自動で判別しました。「文字コード」で選び直せます））")),
             qPrintable(Find<QLabel>(p.form1, "Label_fname")->text()));
    QFile::remove(Config("QUIBEL.SGN"));
    QFile::remove(Work("jis.txt"));
    QFile::remove(Work("stray.txt"));
  }

  void keyboardOrderStartsWithOpenThenMarkerThenLimitThenRun() {
    Program p({Work("reply.txt")});
    QList<QWidget*> order;
    // The focus chain is followed from Button_open, collecting the first three widgets that take
    // Tab focus. Focus proxies and the spin box's inner children are skipped, so each control
    // counts once.
    for (QWidget* w = Find<QPushButton>(p.form1, "Button_open")->nextInFocusChain();
         order.size() < 3 && w != Find<QPushButton>(p.form1, "Button_open"); w = w->nextInFocusChain()) {
      if ((w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr &&
          w->parentWidget() != Find<QSpinBox>(p.form1, "SpinEdit_limit"))
        order << w;
    }
    QCOMPARE(order,
             (QList<QWidget*>{Find<QCheckBox>(p.form1, "CheckBox_add"), Find<QSpinBox>(p.form1, "SpinEdit_limit"),
                              Find<QPushButton>(p.form1, "Button_save")}));
  }
};

}  // namespace quibel

// QTEST_MAIN builds the application and runs each private slot of WindowTest, with init before
// each test.
QTEST_MAIN(quibel::WindowTest)
#include "ui_test.moc"
