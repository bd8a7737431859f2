#include "ui/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>
#include <filesystem>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "fileio/atomic_file.h"
#include "fileio/file_identity.h"
#include "fileio/read_file.h"
#include "fileio/shared_folder.h"
#include "run/run.h"
#include "settings/extra_options.h"
#include "settings/run_options.h"
#include "settings/signature_file.h"
#include "settings/user_paths.h"
#include "text/line_ends.h"
#include "text/shift_jis.h"
#include "ui/clipboard_keeper.h"
#include "ui/dialogs.h"
#include "ui/display_paths.h"
#include "ui/form2.h"
#include "ui/form_edit_sgn.h"
#include "ui/messages.h"
#include "ui/widgets.h"

namespace quibel {
namespace {

// The output targets, in the order of RadioGroup_out_sel's items.
constexpr int kToFixedFile = 0;
constexpr int kToClipboard = 2;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* ColouredLabel(const QString& text, const char* colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
  return label;
}

// Names a widget after its member, so that tests and style sheets find it.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TForm1::TForm1(AppState& state, Dialogs& dialogs, const std::optional<std::string>& source, QWidget* parent)
    : QWidget(parent), state_(state), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Text("Quibel自動編集 Ver" QUIBEL_VERSION_SHORT));
  setFont(WindowFont());
  setAcceptDrops(true);
  CreateControls();
  CreateLayout();
  SetKeyboardOrder();
  CreateConnections();
  StartUp(source);
}

TForm1::~TForm1() = default;

TForm2* TForm1::PreparePreviewWindow() {
  if (preview_ == nullptr) {
    own_preview_ = std::make_unique<TForm2>();
    preview_ = own_preview_.get();
    preview_->WarmUp();
  }
  return preview_;
}

// The controls, with their design defaults.
void TForm1::CreateControls() {
  Button_open = Named(new QPushButton(Text("ファイルを開く"), this), "Button_open");
  Label_lines = Named(ColouredLabel(Text("ファイルの行数"), "navy", this), "Label_lines");
  Label_max_ref = Named(ColouredLabel(Text("Ｒｅｓの深さ"), "green", this), "Label_max_ref");
  CheckBox_add = Named(new QCheckBox(Text("[＞]を追加する"), this), "CheckBox_add");
  CheckBox_dan = Named(new QCheckBox(Text("自動段落を使う"), this), "CheckBox_dan");
  CheckBox_gyoutou = Named(new QCheckBox(Text("行頭１文字空ける"), this), "CheckBox_gyoutou");
  CheckBox_cr = Named(new QCheckBox(Text("回り込みの解除"), this), "CheckBox_cr");
  CheckBox_add_sgn = Named(new QCheckBox(Text("ｼｸﾞﾈﾁｬを付ける"), this), "CheckBox_add_sgn");
  CheckBox_add_date = Named(new QCheckBox(Text("日付の自動挿入"), this), "CheckBox_add_date");
  CheckBox_smart = Named(new QCheckBox(Text("禁則処理・構造を保つ"), this), "CheckBox_smart");
  Label_sgn_note = Named(ColouredLabel(QString(), "maroon", this), "Label_sgn_note");
  for (QCheckBox* box : {CheckBox_add, CheckBox_dan, CheckBox_gyoutou}) box->setChecked(true);
  Label1 = Named(new QLabel(Text("改行の位置"), this), "Label1");
  Label1->setFont(WindowFont(16));
  SpinEdit_limit = Named(new QSpinBox(this), "SpinEdit_limit");
  SpinEdit_limit->setRange(INT_MIN, INT_MAX);
  SpinEdit_limit->setValue(0);
  Label4 = Named(ColouredLabel(Text("２０未満に設定すると１行の桁数を"), "dimgray", this), "Label4");
  Label5 = Named(ColouredLabel(Text("揃える自動編集は行いません"), "dimgray", this), "Label5");
  for (QLabel* note : {Label4, Label5}) note->setFont(WindowFont(11));
  Button_edit_sgn = Named(new QPushButton(Text("シグネチャの編集"), this), "Button_edit_sgn");
  RadioGroup_date_sel =
      Named(new RadioGroup(Text("日付位置"), {Text("空白揃"), Text("行末揃")}, 2, this), "RadioGroup_date_sel");
  RadioGroup_date_sel->setItemIndex(0);
  Label2 = Named(ColouredLabel(Text("見出し部の先頭文字（全角１文字or半角２文字）"), "maroon", this), "Label2");
  Edit_inhibit = Named(new QLineEdit(this), "Edit_inhibit");
  Edit_inhibit->setFont(FixedPitchFont());
  // What the box cannot take (the settings file keeps Shift-JIS) is said
  // beside it, never in a box that would take the keys typed next.
  Label_heading_note = Named(ColouredLabel(QString(), "red", this), "Label_heading_note");
  Edit_inhibit->setValidator(new ShiftJisValidator(
      [this](const QString& refused) { Label_heading_note->setText(RefusalMessage(refused)); }, Edit_inhibit));
  loaded_heading_bytes_ = std::string(kDefaultHeadingText);
  loaded_heading_text_ = QString::fromStdString(Utf8OfShiftJis(loaded_heading_bytes_));
  Edit_inhibit->setText(loaded_heading_text_);
  RadioGroup_out_sel =
      Named(new RadioGroup(Text("出力先の指定"),
                           {Text("固定(Res_out.txt)"), Text("上書き保存する"), Text("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存")}, 1, this),
            "RadioGroup_out_sel");
  RadioGroup_out_sel->setItemIndex(kToFixedFile);
  Button_save = Named(new QPushButton(Text("実行→保存→閉じる"), this), "Button_save");
  QFont bold = WindowFont(16);
  bold.setBold(true);
  Button_save->setFont(bold);
  Button_prev = Named(new QPushButton(Text("お試し確認表示"), this), "Button_prev");
  Image1 = Named(new QLabel(this), "Image1");
  Image1->setPixmap(ProgramIcon());
  Label_fname = Named(new ElidedLabel(this), "Label_fname");
  Label_fname->setStyleSheet(QStringLiteral("color: blue;"));
  ComboBox_encoding = Named(new QComboBox(this), "ComboBox_encoding");
  ComboBox_encoding->addItem(Text("自動"));
  for (const EncodingNames& names : kEncodingNames) ComboBox_encoding->addItem(QString::fromUtf8(names.display));
  ComboBox_encoding->setToolTip(Text("文字コード：自動で判別できなかったときに選び直すと、ファイルを読み直します"));
  Label_fname->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Enter presses the focused button, as Space does.
  for (QPushButton* button : {Button_open, Button_save, Button_prev, Button_edit_sgn}) button->setAutoDefault(true);
}

void TForm1::CreateLayout() {
  auto* statistics = new QVBoxLayout;
  statistics->addWidget(Label_lines);
  statistics->addWidget(Label_max_ref);
  auto* top = new QHBoxLayout;
  top->addWidget(Button_open);
  top->addSpacing(12);
  top->addLayout(statistics, 1);
  auto* encoding = new QVBoxLayout;
  encoding->addWidget(new QLabel(Text("文字コード"), this));
  encoding->addWidget(ComboBox_encoding);
  top->addLayout(encoding);

  auto* options = new QVBoxLayout;
  for (QCheckBox* box : {CheckBox_add, CheckBox_dan, CheckBox_gyoutou, CheckBox_cr}) options->addWidget(box);
  auto* signature = new QHBoxLayout;
  signature->addWidget(CheckBox_add_sgn);
  signature->addWidget(Label_sgn_note);
  signature->addStretch();
  options->addLayout(signature);
  options->addWidget(CheckBox_add_date);
  options->addWidget(CheckBox_smart);
  options->addStretch();
  auto* limit = new QVBoxLayout;
  limit->addWidget(Label1);
  limit->addWidget(SpinEdit_limit);
  limit->addWidget(Label4);
  limit->addWidget(Label5);
  limit->addSpacing(4);
  limit->addWidget(Button_edit_sgn);
  limit->addWidget(RadioGroup_date_sel);
  limit->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addLayout(options);
  middle->addSpacing(8);
  middle->addLayout(limit, 1);

  auto* commands = new QVBoxLayout;
  commands->addStretch();
  commands->addWidget(Button_save);
  commands->addWidget(Button_prev);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(RadioGroup_out_sel, 1);
  bottom->addLayout(commands);

  auto* last = new QHBoxLayout;
  last->addWidget(Image1);
  last->addWidget(Label_fname, 1);

  // The form keeps its own proportions in a larger (maximised) window: it
  // grows to twice its width at most, never in height, and stays centred.
  auto* form = new QWidget(this);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addLayout(middle);
  layout->addWidget(Label2);
  layout->addWidget(Edit_inhibit);
  layout->addWidget(Label_heading_note);
  layout->addLayout(bottom);
  layout->addLayout(last);
  form->setMaximumSize(form->sizeHint().width() * 2, form->sizeHint().height());
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(form, 0, Qt::AlignCenter);
  resize(326, 322);
}

void TForm1::SetKeyboardOrder() {
  QList<QWidget*> order = {Button_open, CheckBox_add, SpinEdit_limit, Button_save, Edit_inhibit};
  for (int i = 0; i < RadioGroup_out_sel->count(); ++i) order.append(RadioGroup_out_sel->item(i));
  order += {CheckBox_dan,     Button_prev,     CheckBox_gyoutou,  CheckBox_cr,
            CheckBox_add_sgn, Button_edit_sgn, CheckBox_add_date, CheckBox_smart};
  for (int i = 0; i < RadioGroup_date_sel->count(); ++i) order.append(RadioGroup_date_sel->item(i));
  for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  Button_open->setFocus();
}

void TForm1::CreateConnections() {
  connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, &TForm1::Button_openClick);
  connect(Button_open, &QPushButton::clicked, this, &TForm1::Button_openClick);
  connect(Button_save, &QPushButton::clicked, this, &TForm1::Button_saveClick);
  connect(Button_prev, &QPushButton::clicked, this, &TForm1::Button_prevClick);
  connect(Button_edit_sgn, &QPushButton::clicked, this, &TForm1::Button_edit_sgnClick);
  connect(ComboBox_encoding, &QComboBox::activated, this, &TForm1::ComboBox_encodingChange);
  connect(CheckBox_smart, &QCheckBox::clicked, this, &TForm1::CheckBox_smartClick);
  connect(Edit_inhibit, &QLineEdit::textChanged, Label_heading_note, &QLabel::clear);
}

// The settings, then the source: the file named first on the command line,
// else the clipboard's text, which then also becomes the output target.
void TForm1::StartUp(const std::optional<std::string>& source) {
  state_.paths = SidePathsForExecutable(RunningExecutable());
  StoredSettings record = CollectSettings();
  const bool read = LoadSettings(state_.paths.SettingsPath, record);
  ApplySettings(record, read);
  ExtraOptions extra;
  LoadExtraOptions(state_.paths.OptionsPath, extra);
  CheckBox_smart->setChecked(extra.Smart);
  ShowSignatureSlotState();
  LoadSourceBytes(state_.source, {});
  not_runnable_ = Text("テキストがありません。「ファイルを開く」で開くか、テキストをコピーしてから起動してください。");
  state_.SourceIsClipboard = false;
  state_.SourcePath = state_.paths.DummyPath;
  if (source) {
    // Held whole and absolute, so that RES_OUT.TXT lands beside it; the
    // bytes as given, so that a name in any encoding opens.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(*source, ec);
    state_.SourcePath = ec ? *source : absolute.string();
    SetSourceName(DisplayPath(state_.SourcePath));
    ShowSourceInfo(false);
  } else if (!TakeClipboardSource() && ClipboardComesWithFocus()) {
    clipboard_awaited_ =
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TForm1::ClipboardSourceArrived);
  }
}

// The clipboard's text as the source, and the clipboard as the output
// target; false when the clipboard holds no text.
bool TForm1::TakeClipboardSource() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return false;
  SetSourceName(Text("クリップボードにコピーされたテキストを編集中"));
  ShowSourceInfo(true);
  RadioGroup_out_sel->setItemIndex(kToClipboard);
  state_.SourceIsClipboard = true;
  return true;
}

// The clipboard shown late (Wayland: once the window has the focus) is
// taken as a start would have taken it, unless a file was opened meanwhile.
void TForm1::ClipboardSourceArrived() {
  const bool chosen = state_.SourceIsClipboard || state_.SourcePath != state_.paths.DummyPath;
  if (chosen || TakeClipboardSource()) disconnect(clipboard_awaited_);
}

void TForm1::setSignatureEditor(TForm_edit_sgn* editor) {
  editor_ = editor;
  connect(editor_, &TForm_edit_sgn::slotChanged, this, &TForm1::SignatureSlotChanged);
}

void TForm1::SetSourceName(const QString& name) {
  source_name_ = name;
  SetSourceLabel(name);
}

// The source's name and what its load found; a long name is shown elided in
// the middle, what was found wraps below it, and the whole is the tool tip.
void TForm1::SetSourceLabel(const QString& text) {
  Label_fname->setText(text);
  Label_fname->setNameLength(text.startsWith(source_name_) ? source_name_.size() : 0);
  Label_fname->setToolTip(text);
}

void TForm1::ShowError(const QString& text) { dialogs_.ShowError(this, Text(kApplicationTitle), text); }

// Reads the source file: a regular file only (a pipe would never end, a
// folder holds no text), whole. A note says what went wrong.
std::optional<std::string> TForm1::ReadSource(QString& note) {
  const std::string& path = state_.SourcePath;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    state_.last_load.error = std::strerror(errno);
    note = QStringLiteral("（開けません：%1）").arg(QString::fromLocal8Bit(state_.last_load.error.c_str()));
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    state_.last_load.error = "not a regular file";
    note = S_ISDIR(st.st_mode) ? Text("（フォルダです）") : Text("（通常のファイルではありません）");
    return std::nullopt;
  }
  FileRead read = ReadWholeFile(path, kMaxSourceBytes, ReadCount::CrLfTwin);
  state_.last_load.opened = read.opened;
  state_.last_load.error = read.error;
  if (!read.opened) {
    note = QStringLiteral("（開けません：%1）").arg(QString::fromLocal8Bit(read.error.c_str()));
    return std::nullopt;
  }
  if (!read.bytes) {
    // What came before a failed read is shown, and never written over.
    note = QStringLiteral("（読み込みが途中で失敗しました：%1）").arg(QString::fromLocal8Bit(read.error.c_str()));
    return std::move(read.partial);
  }
  state_.loaded_file = IdentifyFile(path, *read.bytes);
  return std::move(read.bytes);
}

// Decodes the source: the clipboard's text as it is, a file's bytes in the
// chosen encoding or the one its bytes tell. A note says what went wrong.
std::optional<DecodedText> TForm1::DecodeSource(bool from_clipboard, QString& note) {
  if (from_clipboard) {
    DecodedText text;
    text.encoding = Encoding::Utf8;
    text.text = QGuiApplication::clipboard()->text().toStdString();
    state_.last_load.opened = true;
    return text;
  }
  std::optional<std::string> bytes = ReadSource(note);
  if (!bytes) return std::nullopt;
  TextError why;
  std::optional<DecodedText> text = DecodeOwnedText(std::move(*bytes), state_.chosen_encoding, LocaleEncoding(), &why);
  if (!text) {
    state_.last_load.error = why.message;
    note = QStringLiteral("（%1 として読めません：%2）").arg(ComboBox_encoding->currentText(), JapaneseReason(why));
  }
  return text;
}

namespace {

// Control bytes no text holds in numbers: a file with more of them than
// this share is taken for something other than text.
constexpr std::size_t kNotTextShare = 8;

bool LooksLikeText(std::string_view bytes) {
  std::size_t controls = 0;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B && b != 0x1A) ++controls;
  }
  return controls * kNotTextShare <= bytes.size();
}

bool HasNonBlank(std::string_view bytes) { return bytes.find_first_not_of(" \t\r\n") != std::string_view::npos; }

// The line ends as the window names them.
QString LineEndsName(LineEnds ends) {
  switch (ends) {
    case LineEnds::None:
      return Text("改行なし");
    case LineEnds::Mixed:
      return Text("改行混在");
    case LineEnds::Lf:
    case LineEnds::CrLf:
      break;
  }
  const std::string_view name = DisplayName(ends);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

// The lines a user counts: a last line without a line end is one too.
std::int32_t TForm1::ShownLineCount() const {
  const SourceText& source = state_.source;
  const bool open_end = source.SourceLength > 0 && source.SourceBuffer[source.SourceLength - 1] != '\n';
  return source.LineCount + (open_end ? 1 : 0);
}

void TForm1::ShowSourceInfo(bool from_clipboard) {
  QString note;
  state_.last_load = SourceLoadResult{};
  state_.loaded_file.reset();
  ClearSource(state_.source);
  state_.decoded = DecodeSource(from_clipboard, note);
  not_runnable_.clear();
  QString format;
  if (state_.decoded) {
    ReplyTexts texts(*state_.decoded);
    TextError why;
    if (!texts.Convert(&why)) {
      note = QStringLiteral("（読み込めません：%1）").arg(JapaneseReason(why));
      state_.decoded.reset();
    } else {
      // The whole text: a run is bounded by what it would write.
      LoadSourceBytes(state_.source, texts.source());
      const std::string_view encoding = DisplayName(state_.decoded->encoding);
      format = QStringLiteral("［%1・%2］")
                   .arg(QString::fromUtf8(encoding.data(), static_cast<qsizetype>(encoding.size())),
                        LineEndsName(FindLineEnds(state_.decoded->text)));
    }
  }
  const std::string_view text(state_.source.SourceBuffer.data(), static_cast<std::size_t>(state_.source.SourceLength));
  if (!state_.decoded) {
    not_runnable_ = Text("読み込めなかったため実行できません。") + note;
  } else if (text.empty()) {
    note = from_clipboard ? Text("（テキストが空です）") : Text("（空のファイルです）");
    not_runnable_ = Text("整形するテキストがありません。");
  } else if (!LooksLikeText(text)) {
    note = Text("（テキストではないようです）");
    not_runnable_ = Text("テキストではないようなので実行しません。");
  } else if (!HasNonBlank(text)) {
    note = Text("（文字がありません）");
    not_runnable_ = Text("整形するテキストがありません。");
  }
  SetSourceLabel(source_name_ + (from_clipboard ? QString() : format) + note);

  Label_lines->setText(QStringLiteral("ファイルの行数 : %1行").arg(ShownLineCount()));
  Label_max_ref->setText(QStringLiteral("Ｒｅｓの深さ : %1階層").arg(state_.source.MaxQuoteDepth));
  SpinEdit_limit->setValue(PresetLimit());
  CheckBox_gyoutou->setChecked(state_.source.MaxQuoteDepth % 2 == 0);
}

void TForm1::ApplySettings(const StoredSettings& record, bool file_was_read) {
  RadioGroup_date_sel->setItemIndex(record.DatePosition);
  state_.SignatureSlot = record.SignatureSlot;
  CheckBox_add->setChecked(record.AddMarker);
  CheckBox_dan->setChecked(record.AutoParagraph);
  CheckBox_gyoutou->setChecked(record.IndentOne);
  CheckBox_cr->setChecked(record.Unwrap);
  CheckBox_add_sgn->setChecked(record.AddSignature);
  CheckBox_add_date->setChecked(record.AddDate);
  loaded_heading_bytes_ = record.HeadingPrefixText;
  loaded_heading_text_ = QString::fromStdString(Utf8OfShiftJis(loaded_heading_bytes_));
  Edit_inhibit->setText(loaded_heading_text_);
  if (file_was_read) CheckBox_add_sgn->setText(SignatureCaption(state_.SignatureSlot));
}

std::string TForm1::HeadingBytes() const {
  // Bytes that came from the settings file are kept as they were while the
  // text is not edited, even where they do not decode.
  const QString text = Edit_inhibit->text();
  if (text == loaded_heading_text_) return loaded_heading_bytes_;
  return ShiftJisOf(text.toStdString()).value_or(loaded_heading_bytes_);
}

StoredSettings TForm1::CollectSettings() const {
  StoredSettings record;
  record.DatePosition = RadioGroup_date_sel->itemIndex();
  record.SignatureSlot = state_.SignatureSlot;
  record.AddMarker = CheckBox_add->isChecked();
  record.AutoParagraph = CheckBox_dan->isChecked();
  record.IndentOne = CheckBox_gyoutou->isChecked();
  record.Unwrap = CheckBox_cr->isChecked();
  record.AddSignature = CheckBox_add_sgn->isChecked();
  record.AddDate = CheckBox_add_date->isChecked();
  record.HeadingPrefixText = HeadingBytes();
  return record;
}

// The spin box's text as a whole number; text that is none counts as 0.
std::int32_t TForm1::LineLimit() const {
  bool whole = false;
  const int limit = SpinEdit_limit->cleanText().toInt(&whole);
  return whole ? limit : 0;
}

// The choices of a run in `mode`, from the controls.
RunChoices TForm1::CollectChoices(OutputMode mode) const {
  RunChoices choices;
  choices.options = RunOptions(CollectSettings(), LineLimit());
  choices.smart = CheckBox_smart->isChecked();
  // The edit box's text is used up to the 399 bytes the settings file keeps.
  choices.headings = {HeadingBytes().substr(0, kStoredTextWriteMax), Encoding::ShiftJis};
  choices.signature = {SignaturePathFor(state_.paths, state_.SignatureSlot), true};
  choices.day = Today();
  choices.mode = mode;
  choices.bound_file_output = true;
  return choices;
}

// A refused or failed run in the window's words.
QString TForm1::Describe(const RunError& error) const {
  switch (error.kind) {
    case RunError::Kind::Signature:
      return QStringLiteral("シグネチャのファイル %1 を読めません：%2")
          .arg(DisplayPath(error.path), QString::fromLocal8Bit(error.reason.c_str()));
    case RunError::Kind::Conversion:
      return QStringLiteral("実行できません：%1").arg(JapaneseReason(error.place));
    case RunError::Kind::SourceTooLarge:
      return QStringLiteral("テキストが大きすぎるため実行しません。");
    case RunError::Kind::OutputTooLarge:
      return QStringLiteral("結果が%1 MiBを超えるおそれがあるため実行しません（引用の深さ %2 階層）。")
          .arg(error.bound >> 20)
          .arg(error.depth);
    case RunError::Kind::Encoding:
      return QStringLiteral("結果を書き込めませんでした。\n%1").arg(JapaneseReason(error.place));
    case RunError::Kind::Write:
      break;
  }
  return QStringLiteral("結果を書き込めませんでした。\n%1").arg(QString::fromLocal8Bit(error.reason.c_str()));
}

// The run of the loaded source in `mode`, prepared; nothing, with the
// reason shown, when it must not start.
std::optional<PreparedRun> TForm1::Prepare(OutputMode mode) {
  ShowSignatureSlotState();
  RunError error;
  std::optional<PreparedRun> run = PrepareRun(*state_.decoded, CollectChoices(mode), &error);
  if (!run) ShowError(Describe(error));
  return run;
}

// The target the output selector and the source call for; nothing, with the
// reason in `refusal`, when a run must not write there.
std::optional<TForm1::Target> TForm1::ChooseTarget(QString& refusal) const {
  const int chosen = RadioGroup_out_sel->itemIndex();
  if (chosen == kToFixedFile) return Target{OutputMode::File, MakeFixedOutputPath(state_.SourcePath, kPathSeparator)};
  if (state_.SourceIsClipboard || chosen == kToClipboard) return Target{OutputMode::Clipboard, {}};
  if (!state_.last_load.error.empty()) {
    refusal = QStringLiteral(
                  "%1 は最後まで読み込めなかったため、上書き保存すると残りが失われます。"
                  "上書き保存は行いませんでした。")
                  .arg(DisplayPath(state_.SourcePath));
    return std::nullopt;
  }
  return Target{OutputMode::File, state_.SourcePath};
}

// RES_OUT.TXT beside a source in a folder every user may write in (/tmp) is
// a name another user may have taken first: the result goes to the user's
// own data folder instead, once the user agrees. False: no run.
bool TForm1::KeepOutOfSharedFolder(Target& target) {
  if (target.mode != OutputMode::File || RadioGroup_out_sel->itemIndex() != kToFixedFile) return true;
  const std::optional<std::string> shared = SharedFolderRisk(target.path);
  if (!shared) return true;
  const std::string own = UserDataFolder() + std::string(kFixedOutputName);
  const QString question =
      QStringLiteral(
          "%1 は他のユーザーも書き込める共有フォルダのため、RES_OUT.TXT をそこには書き込みません。\n"
          "結果をあなた専用のフォルダに書き込みますか？\n%2")
          .arg(DisplayPath(*shared), DisplayPath(own));
  if (!dialogs_.AskYesNo(this, question, Text(kApplicationTitle))) return false;
  target.path = own;
  return true;
}

// Why a write failed, for the window: another user's link or file in a
// shared folder in the window's words, else the writer's reason.
QString TForm1::WriteFailureText(const AtomicFileSink& file, const std::string& failure) {
  if (!file.foreign()) return QString::fromLocal8Bit(failure.c_str());
  const ForeignEntry& entry = *file.foreign();
  const QString text = entry.link ? QStringLiteral(
                                        "%1 は共有フォルダ %2 に他のユーザー（%3）が置いたシンボリックリンクのため、"
                                        "たどりませんでした。何も書き込んでいません。")
                                  : QStringLiteral(
                                        "%1 は共有フォルダ %2 にある他のユーザー（%3）のファイルのため、"
                                        "置き換えませんでした。何も書き込んでいません。");
  return text.arg(DisplayPath(entry.path), DisplayPath(entry.folder), QString::fromLocal8Bit(entry.owner.c_str()));
}

// The limit a load presets: the longest line; in the structure-keeping
// mode never more than a mail line.
std::int32_t TForm1::PresetLimit() const { return quibel::PresetLimit(state_.source, CheckBox_smart->isChecked()); }

// The mode changes the preset; a limit the user typed stays.
void TForm1::CheckBox_smartClick() {
  const std::int32_t before = quibel::PresetLimit(state_.source, !CheckBox_smart->isChecked());
  if (SpinEdit_limit->value() == before) SpinEdit_limit->setValue(PresetLimit());
}

void TForm1::Button_openClick() {
  const QString chosen = dialogs_.OpenFileName(this, Text("ﾃｷｽﾄﾌｧｲﾙ (*.txt);;全てのﾌｧｲﾙ (*)"));
  if (!chosen.isEmpty()) OpenSource(chosen);
}

// Takes `path` as the source, as the open command does.
void TForm1::OpenSource(const QString& path) {
  // Each file is read as what it is: the choice made for the last one goes.
  state_.chosen_encoding.reset();
  ComboBox_encoding->setCurrentIndex(0);
  state_.SourcePath = NativePath(QFileInfo(path).absoluteFilePath());
  SetSourceName(DisplayPath(state_.SourcePath));
  ShowSourceInfo(false);
}

// A file dragged over the window may be dropped: the first local file.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  OpenSource(urls.first().toLocalFile());
}

// Before a run writes over its source: the file must still be what was
// loaded. Otherwise nothing is written, and a changed file may be loaded
// again.
bool TForm1::SourceStillAsLoaded() {
  const QString name = DisplayPath(state_.SourcePath);
  const FileChange change =
      state_.loaded_file ? CheckFileUnchanged(state_.SourcePath, *state_.loaded_file) : FileChange::Changed;
  if (change == FileChange::Same) return true;
  if (change == FileChange::Gone) {
    ShowError(QStringLiteral("%1 は読み込んだ後に削除または移動されました。上書き保存は行いませんでした。").arg(name));
    return false;
  }
  const QString question = QStringLiteral(
                               "%1 は読み込んだ後にほかのプログラムで変更されています。"
                               "上書き保存するとその変更が失われるため、上書き保存は行いませんでした。\n\n"
                               "ファイルを読み直しますか？")
                               .arg(name);
  if (dialogs_.AskYesNo(this, question, Text(kApplicationTitle))) ShowSourceInfo(false);
  return false;
}

// True when the loaded source can be run; otherwise says why.
bool TForm1::CanRun() {
  if (not_runnable_.isEmpty()) return true;
  ShowError(not_runnable_);
  return false;
}

void TForm1::Button_saveClick() {
  if (!CanRun()) return;
  QString refusal;
  std::optional<Target> target = ChooseTarget(refusal);
  if (!target) {
    ShowError(refusal);
    return;
  }
  if (target->mode == OutputMode::File && target->path == state_.SourcePath && !SourceStillAsLoaded()) return;
  const std::optional<PreparedRun> run = Prepare(target->mode);
  if (!run || !KeepOutOfSharedFolder(*target)) return;
  if (target->mode == OutputMode::Clipboard) {
    RunError error;
    const std::optional<std::string> text = RunText(*run, &error);
    if (!text) {
      ShowError(Describe(error));
      return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    clipboard_set_ = true;
  } else if (!WriteResult(*run, target->path)) {
    return;
  }
  close();
}

// Writes the result to `path` in the source's own encoding and line ends,
// replacing the file only once it is whole; false, said, when it fails.
bool TForm1::WriteResult(const PreparedRun& run, const std::string& path) {
  state_.OutputPath = path;
  EnsureFolderOf(state_.OutputPath);
  AtomicFileSink file(state_.OutputPath);
  RunError error;
  if (file.is_open() && WriteRun(run, file, &error)) return true;
  // The writer's own failures in the window's words; a character the
  // encoding cannot hold as the run says it.
  if (!file.error().empty())
    ShowError(QStringLiteral("結果を書き込めませんでした。\n%1").arg(WriteFailureText(file, file.error())));
  else
    ShowError(Describe(error));
  return false;
}

void TForm1::Button_prevClick() {
  if (!CanRun()) return;
  const std::optional<PreparedRun> run = Prepare(OutputMode::Preview);
  if (!run) return;
  PreparePreviewWindow();
  preview_->ShowText(QString::fromStdString(RunText(*run)));
  if (preview_->isHidden()) {
    preview_->FitWidthToText();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
  }
}

void TForm1::Button_edit_sgnClick() {
  // Made on first use: most starts never open it.
  if (editor_ == nullptr) setSignatureEditor(new TForm_edit_sgn(state_, dialogs_, this));
  if (editor_->isVisible()) return;
  editor_->exec();
  ShowSignatureSlotState();
}

// The encoding chosen by hand: the file is read again in it.
void TForm1::ComboBox_encodingChange(int index) {
  // The first item tells the encoding from the bytes; the others follow the
  // text library's list.
  state_.chosen_encoding =
      index == 0 ? std::nullopt : std::optional<Encoding>(kEncodingNames[static_cast<std::size_t>(index - 1)].encoding);
  if (!state_.SourceIsClipboard && state_.SourcePath != state_.paths.DummyPath) ShowSourceInfo(false);
}

void TForm1::SignatureSlotChanged(int slot) {
  CheckBox_add_sgn->setText(SignatureCaption(slot));
  ShowSignatureSlotState();
}

// A slot whose file was never written gives no signature: said beside the
// box, so that a ticked box does not promise one.
void TForm1::ShowSignatureSlotState() {
  std::error_code ec;
  const bool exists = std::filesystem::exists(SignaturePathFor(state_.paths, state_.SignatureSlot), ec) || ec;
  Label_sgn_note->setText(exists ? QString() : Text("（未作成）"));
}

// Saves the settings; true when the window may go: they were saved, or the
// user chose to close without them.
bool TForm1::FormCloseQuery() {
  const std::string& path = state_.paths.SettingsPath;
  std::string error = EnsureFolderOf(path);
  if (error.empty()) error = SaveSettings(path, CollectSettings());
  if (error.empty()) error = SaveExtraOptions(state_.paths.OptionsPath, ExtraOptions{CheckBox_smart->isChecked()});
  if (error.empty()) return true;
  return dialogs_.AskYesNo(this,
                           QStringLiteral("設定を保存できませんでした。\n%1\n\n設定を保存せずに終了しますか？")
                               .arg(QString::fromLocal8Bit(error.c_str())),
                           Text(kApplicationTitle));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

}  // namespace quibel
