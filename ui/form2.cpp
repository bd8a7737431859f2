#include "ui/form2.h"

#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringView>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/widgets.h"

namespace quibel {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window), Memo1(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("自動編集結果のプレビュー"));
  setFont(WindowFont());
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setFont(FixedPitchFont());

  // Escape hides the window, as its close box does.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
  resize(617, 360);
}

namespace {

// Columns a line takes in a fixed-pitch Japanese font: two for a wide
// character, one for the rest (ASCII, half-width katakana).
int Columns(QStringView line) {
  int columns = 0;
  for (QChar c : line) {
    if (c.isLowSurrogate()) continue;  // counted with its high half
    const char16_t u = c.unicode();
    const bool narrow = u < 0x1100 || (u >= 0xFF61 && u <= 0xFF9F);
    columns += narrow ? 1 : 2;
  }
  return columns;
}

// The most columns any line of `text` takes.
int WidestColumns(QStringView text) {
  int widest = 0;
  for (qsizetype begin = 0; begin <= text.size();) {
    qsizetype end = text.indexOf(u'\n', begin);
    if (end < 0) end = text.size();
    widest = std::max(widest, Columns(text.sliced(begin, end - begin)));
    begin = end + 1;
  }
  return widest;
}

// What most replies are written in: ASCII, the Japanese marks, kana and
// the full-width forms (only characters the Japanese fonts hold, so that
// no fallback font is loaded for them).
QString CommonCharacters() {
  QString common;
  auto add = [&common](char16_t first, char16_t last) {
    for (char16_t c = first; c <= last; ++c) common.append(QChar(c));
  };
  add(0x20, 0x7E);
  add(0x3001, 0x3015);  // marks and brackets
  add(0x3041, 0x3093);  // hiragana
  add(0x30A1, 0x30F6);  // katakana
  add(0x30FB, 0x30FE);
  add(0xFF01, 0xFF5E);  // full-width forms
  add(0xFF61, 0xFF9F);  // half-width katakana
  return common;
}

}  // namespace

void TForm2::ShowText(const QString& text) {
  widest_columns_ = WidestColumns(text);
  Memo1->setPlainText(text);
}

void TForm2::WarmUp() { Memo1->fontMetrics().horizontalAdvance(CommonCharacters()); }

void TForm2::FitWidthToText() {
  const int text = widest_columns_ * Memo1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int chrome = Memo1->verticalScrollBar()->sizeHint().width() + 2 * Memo1->frameWidth() +
                     static_cast<int>(2 * Memo1->document()->documentMargin()) + 4;
  int wanted = std::max(width(), text + chrome);
  if (const QScreen* shown_on = screen()) wanted = std::min(wanted, shown_on->availableGeometry().width());
  resize(wanted, height());
}

}  // namespace quibel
