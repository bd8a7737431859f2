// The main window: takes the source, shows its numbers, holds the options,
// and runs the engine to a file, the clipboard or the preview.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "run/run.h"
#include "settings/settings_file.h"
#include "text/reply_texts.h"
#include "ui/app_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quibel {

class AtomicFileSink;
class Dialogs;
class ElidedLabel;
class RadioGroup;
class TForm2;
class TForm_edit_sgn;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and runs the start-up: settings, then the source from
  // `source` (the file named on the command line, as its bytes) or the
  // clipboard.
  TForm1(AppState& state, Dialogs& dialogs, const std::optional<std::string>& source, QWidget* parent = nullptr);
  ~TForm1() override;

  // The other two windows, each made on first use unless one is given.
  void setPreviewWindow(TForm2* preview) { preview_ = preview; }
  // The preview window, made now when none was given or made yet.
  TForm2* PreparePreviewWindow();
  TForm2* previewWindow() const { return preview_; }
  void setSignatureEditor(TForm_edit_sgn* editor);

  // Loads the source (file or clipboard) and shows its numbers.
  void ShowSourceInfo(bool from_clipboard);

  // True once a run has put its result on the clipboard.
  bool clipboardWasSet() const { return clipboard_set_; }

 signals:
  // The window has closed and saved the settings: the program ends.
  void closed();

 public slots:
  void Button_openClick();
  void Button_saveClick();
  void Button_prevClick();
  void Button_edit_sgnClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void SignatureSlotChanged(int slot);
  void ComboBox_encodingChange(int index);
  void CheckBox_smartClick();
  void ClipboardSourceArrived();

 private:
  // Where a run command writes, once chosen.
  struct Target {
    OutputMode mode = OutputMode::File;
    std::string path;  // File mode
  };

  void CreateControls();
  void CreateLayout();
  void SetKeyboardOrder();
  void CreateConnections();
  void StartUp(const std::optional<std::string>& source);
  bool TakeClipboardSource();

  std::optional<Target> ChooseTarget(QString& refusal) const;
  bool KeepOutOfSharedFolder(Target& target);
  static QString WriteFailureText(const AtomicFileSink& file, const std::string& failure);
  bool FormCloseQuery();
  void ApplySettings(const StoredSettings& record, bool file_was_read);
  StoredSettings CollectSettings() const;
  std::int32_t LineLimit() const;
  std::string HeadingBytes() const;
  std::optional<std::string> ReadSource(QString& note);
  std::optional<DecodedText> DecodeSource(bool from_clipboard, QString& note);
  std::int32_t ShownLineCount() const;
  bool CanRun();
  bool SourceStillAsLoaded();
  void SetSourceLabel(const QString& text);
  RunChoices CollectChoices(OutputMode mode) const;
  QString Describe(const RunError& error) const;
  std::optional<PreparedRun> Prepare(OutputMode mode);
  bool WriteResult(const PreparedRun& run, const std::string& path);
  void SetSourceName(const QString& name);
  std::int32_t PresetLimit() const;
  void OpenSource(const QString& path);
  void ShowSignatureSlotState();
  void ShowError(const QString& text);

  AppState& state_;
  Dialogs& dialogs_;
  TForm2* preview_ = nullptr;
  std::unique_ptr<TForm2> own_preview_;  // the preview made here when none was given
  TForm_edit_sgn* editor_ = nullptr;
  QString source_name_;               // what Label_fname names
  QString not_runnable_;              // why the loaded source cannot be run; empty when it can
  std::string loaded_heading_bytes_;  // the heading text as the settings file gave it
  QString loaded_heading_text_;
  bool clipboard_set_ = false;
  QMetaObject::Connection clipboard_awaited_;  // the clipboard start, until its text is seen

  QPushButton* Button_open = nullptr;
  QLabel* Label_lines = nullptr;
  QLabel* Label_max_ref = nullptr;
  QCheckBox* CheckBox_add = nullptr;
  QCheckBox* CheckBox_dan = nullptr;
  QCheckBox* CheckBox_gyoutou = nullptr;
  QCheckBox* CheckBox_cr = nullptr;
  QCheckBox* CheckBox_add_sgn = nullptr;
  QCheckBox* CheckBox_add_date = nullptr;
  QLabel* Label_sgn_note = nullptr;     // says when the slot's file does not exist
  QCheckBox* CheckBox_smart = nullptr;  // keep the structure, break lines by kinsoku
  QLabel* Label1 = nullptr;
  QSpinBox* SpinEdit_limit = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QPushButton* Button_edit_sgn = nullptr;
  RadioGroup* RadioGroup_date_sel = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_inhibit = nullptr;
  RadioGroup* RadioGroup_out_sel = nullptr;
  QPushButton* Button_save = nullptr;
  QPushButton* Button_prev = nullptr;
  QLabel* Image1 = nullptr;
  ElidedLabel* Label_fname = nullptr;      // the source and what its load found
  QComboBox* ComboBox_encoding = nullptr;  // 自動, Shift-JIS, UTF-8, EUC-JP, JIS
  QLabel* Label_heading_note = nullptr;    // says what the heading box refused
};

}  // namespace quibel
