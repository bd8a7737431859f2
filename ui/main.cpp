// The program entry: the main window, the preview window and the signature
// editor, and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "fileio/atomic_file.h"
#include "ui/app_state.h"
#include "ui/clipboard_keeper.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/widgets.h"
#include "ui/window_start.h"

namespace {

// No exception may leave an event handler through Qt's own code: one that
// reaches the event loop is shown here, and the program goes on.
class Application final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      QMessageBox::critical(activeWindow(), QString::fromUtf8(quibel::kApplicationTitle),
                            QString::fromLocal8Bit(error.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The command line and the display are settled before Qt starts: Qt
  // aborts where no display answers, and would take words after `--` for
  // its own options.
  const quibel::WindowCommand command = quibel::ParseWindowCommandLine(argc, argv);
  switch (command.action) {
    case quibel::WindowCommand::Action::Help:
      return quibel::PrintToStandardOutput(quibel::WindowHelpText());
    case quibel::WindowCommand::Action::Version:
      return quibel::PrintToStandardOutput(quibel::WindowVersionText());
    case quibel::WindowCommand::Action::Usage:
      std::fprintf(stderr, "quibel: %s\n", command.message.c_str());
      return quibel::kWindowExitUsage;
    case quibel::WindowCommand::Action::Open:
      break;
  }
  const quibel::DisplayEnvironment environment = quibel::DisplayEnvironment::OfProcess();
  quibel::DisplayReach reach = quibel::ReachDisplays(environment);
  if (!reach.Any()) {
    std::fprintf(stderr, "quibel: %s\n", quibel::NoDisplayMessage(environment, reach).c_str());
    return quibel::kWindowExitFailure;
  }
  // Qt's own choice follows XDG_SESSION_TYPE, which may name the server
  // that did not answer.
  if (const auto platform = quibel::PlatformToChoose(environment, reach))
    setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  Application app(qt_argc, qt_argv);
  reach.x11_connection.reset();  // Qt holds its own now
  QTranslator qt_translation;
  if (quibel::LoadQtTranslation(qt_translation)) QCoreApplication::installTranslator(&qt_translation);
  quibel::RemoveTemporaryFilesOnSignals();
  const QString title = QString::fromUtf8(quibel::kApplicationTitle);
  QApplication::setApplicationName(QStringLiteral("quibel"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quibel"));
  QApplication::setQuitOnLastWindowClosed(false);  // the main window alone ends the program
  try {
    QApplication::setWindowIcon(QIcon(quibel::ProgramIcon()));
    quibel::AppState state;
    quibel::QtDialogs dialogs;
    // Form1 first: its construction does the start-up work.
    // The file named, as its bytes: a name in any encoding opens.
    quibel::TForm1 form1(state, dialogs, command.file);
    QObject::connect(&form1, &quibel::TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The preview window is made once the main window is on screen, before
    // it is asked for; the signature editor on first use.
    quibel::AfterFirstFrame(&form1, [&form1] { form1.PreparePreviewWindow(); });
    // For benchmarks only: the program ends at its first frame, so that a
    // profile of the start stops there (watched last, so called first, and
    // ended at once, before the work queued after that frame).
    if (qEnvironmentVariableIsSet("QUIBEL_EXIT_AFTER_FIRST_FRAME"))
      quibel::AfterFirstFrame(&form1, [] { std::_Exit(0); });
    form1.show();
    QApplication::exec();
    if (quibel::TForm2* preview = form1.previewWindow()) preview->hide();
    if (form1.clipboardWasSet() && quibel::MustServeClipboard()) quibel::ServeClipboardUntilTaken();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, title, QString::fromLocal8Bit(error.what()));
  }
  // Qt 6.4's Wayland connection, torn down with the application, can wait
  // forever for its event thread (seen now and then on a busy machine).
  // Everything is written by now: the process ends here, and the compositor
  // lets the connection go.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
