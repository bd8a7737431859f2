// The program entry: the main window, the preview window and the signature
// editor, and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <exception>
#include <memory>

#include "fileio/atomic_file.h"
#include "ui/app_state.h"
#include "ui/clipboard_keeper.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/widgets.h"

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
  Application app(argc, argv);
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
    // The file named first, as its bytes (Qt has taken its own options out).
    const std::optional<std::string> source = argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt;
    quibel::TForm1 form1(state, dialogs, source);
    quibel::TForm2 form2;
    form1.setPreviewWindow(&form2);  // the signature editor is made on first use
    QObject::connect(&form1, &quibel::TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form1.show();
    QApplication::exec();
    form2.hide();
    if (form1.clipboardWasSet() && quibel::MustServeClipboard()) quibel::ServeClipboardUntilTaken();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, title, QString::fromLocal8Bit(error.what()));
  }
  return 0;
}
