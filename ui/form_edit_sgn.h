// The signature editor: writes the two signature files and switches the
// slot in use.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "ui/app_state.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quibel {

class Dialogs;
class RadioGroup;

// "ｼｸﾞﾈﾁｬ" + (slot + 1) + "を付ける": the main window's signature check box.
QString SignatureCaption(std::int32_t slot);

class TForm_edit_sgn : public QDialog {
  Q_OBJECT
 public:
  TForm_edit_sgn(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);

  // OK: writes the memo to the slot's file, then closes.
  void accept() override;

 signals:
  // The signature slot in use is now `slot`.
  void slotChanged(int slot);

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void FormShow();
  void RadioGroup_sgn_selClick(int index);

 private:
  void CreateControls();
  void CreateLayout();
  // Fills Memo1 from the file of the current slot.
  void LoadSignatureText();
  // Writes Memo1's lines to `path`; false after the error was shown.
  bool SaveSignatureText(const std::string& path);
  void ShowError(const QString& text);

  AppState& state_;
  Dialogs& dialogs_;
  bool loaded_ = true;  // false while the slot's file could not be loaded

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // OK
  QPushButton* BitBtn2 = nullptr;  // Cancel
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  RadioGroup* RadioGroup_sgn_sel = nullptr;
};

}  // namespace quibel
