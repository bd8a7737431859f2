// The floor the window's start is measured against: a Qt Widgets program
// that shows one label and stays up until it is ended.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

namespace {

// QUIBEL_EXIT_AFTER_FIRST_FRAME, as in the window: the program ends once its
// first frame is painted, so that a profile of the start stops there.
class ExitAfterFirstFrame final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::_Exit(0); });
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Quibel"));
  ExitAfterFirstFrame exit_after_first_frame;
  if (qEnvironmentVariableIsSet("QUIBEL_EXIT_AFTER_FIRST_FRAME")) label.installEventFilter(&exit_after_first_frame);
  label.show();
  return QApplication::exec();
}
