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

void TForm2::ShowText(const QString& text) { Memo1->setPlainText(text); }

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

}  // namespace

void TForm2::FitWidthToText() {
  const QString shown = Memo1->toPlainText();  // the views below look into it
  int widest = 0;
  for (QStringView line : QStringView(shown).split(u'\n')) widest = std::max(widest, Columns(line));
  const int text = widest * Memo1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int chrome = Memo1->verticalScrollBar()->sizeHint().width() + 2 * Memo1->frameWidth() +
                     static_cast<int>(2 * Memo1->document()->documentMargin()) + 4;
  int wanted = std::max(width(), text + chrome);
  if (const QScreen* shown_on = screen()) wanted = std::min(wanted, shown_on->availableGeometry().width());
  resize(wanted, height());
}

}  // namespace quibel
