// The floor the window's start is measured against: a Qt Widgets program
// that shows one label and stays up until it is ended.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Quibel"));
  label.show();
  return QApplication::exec();
}
