/*
 * The signature editor: each time it is shown it loads the current slot's file into Memo1, OK
 * writes the memo back, and the radio group switches slots. Before a switch it offers to save an
 * edited memo. The slot is kept in the shared AppState's SignatureSlot, so LoadSignatureText and
 * the save paths always use the slot in that state, and slotChanged tells the main window of every
 * switch. The flag loaded_ records whether the slot's file could be shown whole. While it is
 * false, OK is disabled and SaveSignatureText writes nothing, so a file the editor could not read
 * is never written over.
 */
#include "ui/form_edit_sgn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "settings/signature_file.h"
#include "text/encoding.h"
#include "text/engine_text.h"
#include "text/shift_jis.h"
#include "ui/dialogs.h"
#include "ui/display_paths.h"
#include "ui/widgets.h"

namespace quibel {

// The slot is zero-based and is shown one-based: slot 0 gives "ｼｸﾞﾈﾁｬ1を付ける". It is widened to
// qint64 before the +1, so even the largest int32 slot cannot overflow.
QString SignatureCaption(std::int32_t slot) {
  return QStringLiteral("ｼｸﾞﾈﾁｬ%1を付ける").arg(static_cast<qint64>(slot) + 1);
}

// CreateControls must run before CreateLayout and the connections below, because both use the
// widget pointers it sets.
TForm_edit_sgn::TForm_edit_sgn(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form_edit_sgn"));
  setWindowTitle(QStringLiteral("文末シグネチャの編集"));
  setFont(WindowFont());
  CreateControls();
  CreateLayout();
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(RadioGroup_sgn_sel, &RadioGroup::clicked, this, &TForm_edit_sgn::RadioGroup_sgn_selClick);
}

void TForm_edit_sgn::CreateControls() {
  Memo1 = new QPlainTextEdit(this);  // any character: the file keeps it
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFont(FixedPitchFont());
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keeps the memo at least this tall when the dialog is made smaller.
  Memo1->setMinimumHeight(201);
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("ｷｬﾝｾﾙ"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  // Enter presses the focused button; Escape is Cancel, as in every dialog.
  BitBtn1->setAutoDefault(true);
  BitBtn2->setAutoDefault(true);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(ProgramIcon());
  Label1 = new QLabel(QStringLiteral("文末に付けるシグネチャを入力して下さい"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setStyleSheet(QStringLiteral("color: maroon;"));
  Label1->setFont(WindowFont(16));
  // Two choices, "1" and "2", matching slots 0 and 1. Index 0 is only the start: FormShow sets the
  // index from the state on every show.
  RadioGroup_sgn_sel = new RadioGroup(QStringLiteral("切り替え"), {QStringLiteral("1"), QStringLiteral("2")}, 2, this);
  RadioGroup_sgn_sel->setObjectName(QStringLiteral("RadioGroup_sgn_sel"));
  RadioGroup_sgn_sel->setItemIndex(0);
}

void TForm_edit_sgn::CreateLayout() {
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Image1);
  bottom->addWidget(Label1);
  bottom->addStretch();
  bottom->addWidget(RadioGroup_sgn_sel);
  bottom->addWidget(BitBtn1);
  bottom->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addLayout(bottom);
  resize(617, 272);

  // Tab runs from the memo to OK and Cancel, then through the two slot buttons in order.
  setTabOrder(Memo1, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, RadioGroup_sgn_sel->item(0));
  setTabOrder(RadioGroup_sgn_sel->item(0), RadioGroup_sgn_sel->item(1));
}

// The base handler runs first, then FormShow. Every show reloads from the file, so an edit left by
// Cancel is gone the next time the editor opens.
void TForm_edit_sgn::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TForm_edit_sgn::FormShow() {
  RadioGroup_sgn_sel->setItemIndex(state_.SignatureSlot);
  LoadSignatureText();
  Memo1->setFocus();
}

void TForm_edit_sgn::ShowError(const QString& text) {
  dialogs_.ShowError(this, QString::fromUtf8(kApplicationTitle), text);
}

void TForm_edit_sgn::LoadSignatureText() {
  // State is reset before the read. For a missing file this leaves an empty memo that counts as
  // unedited, with OK enabled and loaded_ true, so OK creates the file.
  Memo1->clear();
  Memo1->document()->setModified(false);
  loaded_ = true;
  BitBtn1->setEnabled(true);
  const std::string& path = SignaturePathFor(state_.paths, state_.SignatureSlot);
  const SignatureRead read = ReadSignatureFile(path);
  if (read.missing) return;  // not written yet: OK creates it
  // In its own encoding, whatever it is; only a text shown whole may be
  // written back.
  const std::optional<DecodedText>& decoded = read.text;
  // Shift-JIS text is put through CarryTable into UTF-8; that gives no text when a byte does not
  // convert. Any other decoded encoding is used as it is. No decoded text at all also leaves
  // `text` empty.
  std::optional<std::string> text;
  if (decoded && decoded->encoding == Encoding::ShiftJis)
    text = CarryTable().FromEngine(decoded->text, Encoding::Utf8);  // every byte must decode
  else if (decoded)
    text = decoded->text;
  // With no text, OK is disabled and loaded_ is cleared, which also stops the save offered before
  // a slot switch. The memo stays empty and the error names the file.
  if (!text) {
    loaded_ = false;
    BitBtn1->setEnabled(false);
    ShowError(QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(DisplayPath(path)));
    return;
  }
  // The file's lines are joined with '\n' for the memo. QString::fromStdString reads each line as
  // UTF-8.
  QStringList lines;
  for (const std::string& line : SplitSignatureLines(*text)) lines << QString::fromStdString(line);
  Memo1->setPlainText(lines.join(u'\n'));
  // Marks the loaded text as unedited, so switching slots without typing asks nothing.
  Memo1->document()->setModified(false);
}

// Writes the memo in the encoding SignatureFileBytes picks, which reads back
// as it was written.
bool TForm_edit_sgn::SaveSignatureText(const std::string& path) {
  // The && chain stops at the first failure. When loaded_ is false, no folder is made and nothing
  // is written. EnsureFolderOf and WriteFileAtomically each return an empty string on success, and
  // any failure gives the same error naming the path.
  const std::string bytes = SignatureFileBytes(Memo1->toPlainText().toStdString());
  const bool saved = loaded_ && EnsureFolderOf(path).empty() && WriteFileAtomically(path, bytes).empty();
  if (!saved) ShowError(QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(DisplayPath(path)));
  return saved;
}

// Closes only once the text is saved: after a failure it stays, with the
// text typed.
void TForm_edit_sgn::accept() {
  // Saves to the file of the slot in use now, which may have been switched since the dialog
  // opened.
  if (!SaveSignatureText(SignaturePathFor(state_.paths, state_.SignatureSlot))) return;
  QDialog::accept();
}

void TForm_edit_sgn::RadioGroup_sgn_selClick(int index) {
  // A click on the slot already in use changes nothing.
  if (index == state_.SignatureSlot) return;
  // The question is asked only for an edited memo of a file that loaded. An unloaded file cannot
  // be saved, so its edit is dropped without asking.
  if (Memo1->document()->isModified() && loaded_) {
    const bool save = dialogs_.AskYesNo(this, QStringLiteral("シグネチャは編集されています。\n保存しておきますか？"),
                                        QStringLiteral("シグネチャの編集"));
    // When the user chose to save but the write failed, the radio group goes back to the old slot
    // and everything is left as it was, including the typed text. When the user answered No, the
    // edit is dropped.
    if (save && !SaveSignatureText(SignaturePathFor(state_.paths, state_.SignatureSlot))) {
      RadioGroup_sgn_sel->setItemIndex(state_.SignatureSlot);
      return;
    }
  }
  // The state is updated before LoadSignatureText, which reads the slot from it. The signal
  // follows, so the main window's caption changes even if the dialog is cancelled later.
  state_.SignatureSlot = index;
  LoadSignatureText();
  emit slotChanged(state_.SignatureSlot);
}

}  // namespace quibel
