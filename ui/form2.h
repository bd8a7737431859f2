// The preview window: a read-only, fixed-pitch view of the preview's lines.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <string>
#include <vector>

namespace quibel {

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Shows `text` in place of what was shown.
  void ShowText(const QString& text);
  // Widens the window to the longest line shown, as far as the screen allows.
  void FitWidthToText();
  // Loads the text font and the shapes of the common characters ahead of
  // the first text, so that showing it lays out only what it adds.
  void WarmUp();

 private:
  QPlainTextEdit* Memo1;
  int widest_columns_ = 0;  // of the lines shown, in columns
};

}  // namespace quibel
