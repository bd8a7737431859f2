// Small widgets and helpers the windows are built from.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>
#include <QValidator>
#include <functional>

class QButtonGroup;

namespace quibel {

// "IPAゴシック" (fixed pitch) and "IPA Pゴシック" (proportional), or the
// system's own fixed and general fonts where those are missing.
QFont FixedPitchFont(int pixel_size = 12);
QFont WindowFont(int pixel_size = 12);

// The program's 32 x 32 icon.
QPixmap ProgramIcon();

// Calls `then` once, from the event loop, after `window` has painted its
// first frame: work the first frame need not wait for goes there.
void AfterFirstFrame(QWidget* window, std::function<void()> then);

// A titled group of radio items with a selected index: a value above the
// last item selects the last, one below 0 selects none.
class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);
  int itemIndex() const;
  void setItemIndex(int index);
  QRadioButton* item(int index) const;
  int count() const;

 signals:
  // The user chose an item (not sent for setItemIndex).
  void clicked(int index);

 private:
  QButtonGroup* group_;
};

// A label that never widens its window: a name at the start of its text
// that is longer than the room is shown with its middle left out
// ("/home/…/reply.txt"), and what follows the name wraps onto further lines
// as it needs; text() keeps it all.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // The first `length` characters of the text are the name to shorten.
  void setNameLength(qsizetype length);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The text as shown at `width`.
  QString Shown(int width) const;
  QRect TextRect(int width, const QString& shown) const;
  qsizetype name_length_ = 0;
};

// Called with the text that was refused, to tell the user; set by the window.
using RefusalHandler = std::function<void(const QString& refused)>;

// Accepts only text that Shift-JIS can hold.
class ShiftJisValidator : public QValidator {
 public:
  ShiftJisValidator(RefusalHandler on_refused, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  RefusalHandler on_refused_;
};

// The message for a refused text: names its first unmappable character.
QString RefusalMessage(const QString& refused);

}  // namespace quibel
