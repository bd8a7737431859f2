/*
 * Builds the small Qt pieces the windows share: font and icon helpers, a one-shot hook run after a
 * window's first paint, a radio group addressed by item index, a validator that refuses text
 * Shift-JIS cannot hold, and a label that shortens the leading name in its text. RadioGroup gives
 * each button an id equal to its position, and its index methods rely on that. ElidedLabel builds
 * its shown string in one place, Shown, so the size hints and the painting measure the same text.
 */
#include "ui/widgets.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QRadioButton>
#include <QTimer>

#include "text/shift_jis.h"

namespace quibel {
namespace {

// The family is used only if it is installed. Otherwise the system font for the given role stands
// in, and the pixel size is set on either path.
QFont FontOrFallback(const QString& family, QFontDatabase::SystemFont fallback, int pixel_size) {
  QFont font = QFontDatabase::families().contains(family) ? QFont(family) : QFontDatabase::systemFont(fallback);
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace

QFont FixedPitchFont(int pixel_size) {
  return FontOrFallback(QStringLiteral("IPAゴシック"), QFontDatabase::FixedFont, pixel_size);
}

QFont WindowFont(int pixel_size) {
  return FontOrFallback(QStringLiteral("IPA Pゴシック"), QFontDatabase::GeneralFont, pixel_size);
}

QPixmap ProgramIcon() {
  // Loaded from the Qt resource once, on the first call; later calls return the same pixmap.
  static const QPixmap icon(QStringLiteral(":/quibel/quibel-32.png"));
  return icon;
}

namespace {

// Watches one window for its first paint, then queues the call and goes.
class FirstFrameWatch final : public QObject {
 public:
  // The window becomes the parent, so if it is destroyed before any paint, the watcher goes with
  // it and `then` never runs.
  FirstFrameWatch(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter is removed and queued_ is set at once, so at most one call is scheduled.
    if (event->type() == QEvent::Paint && !queued_) {
      queued_ = true;
      watched->removeEventFilter(this);
      // Queued: the frame is painted and flushed before the call runs.
      QTimer::singleShot(0, parent(), [this] {
        then_();
        deleteLater();
      });
    }
    // Returning false lets the window handle its paint event as usual.
    return false;
  }

 private:
  std::function<void()> then_;
  bool queued_ = false;
};

}  // namespace

// The window owns the watcher through its parent, so no pointer needs keeping.
void AfterFirstFrame(QWidget* window, std::function<void()> then) { new FirstFrameWatch(window, std::move(then)); }

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  // Items fill rows left to right; with 3 columns, item 4 goes to row 1, column 1.
  auto* layout = new QGridLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    group_->addButton(button, i);
    layout->addWidget(button, i / columns, i % columns);
  }
  // idClicked comes from user clicks only; setChecked in setItemIndex does not emit it.
  connect(group_, &QButtonGroup::idClicked, this, &RadioGroup::clicked);
}

// Gives -1 when no button is checked.
int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  // With 3 items, 7 becomes 2; with no items, any index becomes -1 and takes the clearing branch.
  if (index >= count()) index = count() - 1;
  if (index < 0) {
    // An exclusive group never lets go of its last checked button by itself.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  group_->button(index)->setChecked(true);
}

QRadioButton* RadioGroup::item(int index) const { return static_cast<QRadioButton*>(group_->button(index)); }

int RadioGroup::count() const { return static_cast<int>(group_->buttons().size()); }

ShiftJisValidator::ShiftJisValidator(RefusalHandler on_refused, QObject* parent)
    : QValidator(parent), on_refused_(std::move(on_refused)) {}

// The check runs on the UTF-8 form of the whole text, and the cursor position is unused. Each
// refused edit calls the handler, and returning Invalid keeps the previous text.
QValidator::State ShiftJisValidator::validate(QString& input, int&) const {
  if (ShiftJisOf(input.toStdString())) return Acceptable;
  if (on_refused_) on_refused_(input);
  return Invalid;
}

QString RefusalMessage(const QString& refused) {
  Unholdable bad;
  // Only the character filled into `bad` is used; the return value is ignored.
  ShiftJisOf(refused.toStdString(), &bad);
  // The code point is upper-case hex padded to four digits, so 233 gives 00E9.
  return QStringLiteral("「%1」(U+%2) はShift-JISで表せないため入力できません")
      .arg(QString::fromStdString(bad.character),
           QString::number(static_cast<unsigned>(bad.code), 16).toUpper().rightJustified(4, u'0'));
}

// The height for a width depends on the split, so the layout must ask again.
void ElidedLabel::setNameLength(qsizetype length) {
  name_length_ = length;
  updateGeometry();
  update();
}

// At width 200, a rest 60 wide (at most half) leaves 140 for the name on the same line. A rest 120
// wide gets no room, so the name may take all 200 and the rest wraps below.
QString ElidedLabel::Shown(int width) const {
  const QString name = text().left(name_length_);
  const QString rest = text().mid(name_length_);
  // A short rest (the encoding and line ends) stays on the name's line.
  const int rest_width = fontMetrics().horizontalAdvance(rest);
  const int name_room = rest_width <= width / 2 ? width - rest_width : width;
  return fontMetrics().elidedText(name, Qt::ElideMiddle, name_room) + rest;
}

QRect ElidedLabel::TextRect(int width, const QString& shown) const {
  // Unbounded height with wrap-anywhere makes the rectangle's height the full wrapped height.
  return fontMetrics().boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWrapAnywhere, shown);
}

QSize ElidedLabel::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()}; }

QSize ElidedLabel::sizeHint() const { return {minimumSizeHint().width(), heightForWidth(width())}; }

int ElidedLabel::heightForWidth(int width) const {
  // Below eight average characters, the text is measured as if that wide, matching
  // minimumSizeHint.
  const int room = std::max(width - 2 * margin(), fontMetrics().averageCharWidth() * 8);
  return TextRect(room, Shown(room)).height() + 2 * margin();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  painter.setPen(palette().color(foregroundRole()));
  // The text is built for the contents width, as heightForWidth measured it, so the painted lines
  // fit the height the layout gave.
  painter.drawText(room, Qt::TextWrapAnywhere | static_cast<int>(alignment()), Shown(room.width()));
}

}  // namespace quibel
