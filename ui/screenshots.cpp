// Saves pictures of the three windows, as a user sees them with a reply
// loaded: quibel-screenshots OUTPUT_FOLDER REPLY_FILE
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

#include "ui/app_state.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form_edit_sgn.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
  // The application is made before the arguments are checked, as every widget below needs it.
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: quibel-screenshots OUTPUT_FOLDER REPLY_FILE\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  quibel::AppState state;
  quibel::QtDialogs dialogs;
  // The reply path goes in as the command line's bytes, the same way the program entry passes a
  // file.
  quibel::TForm1 form1(state, dialogs, std::optional<std::string>(argv[2]));
  quibel::TForm2 form2;
  quibel::TForm_edit_sgn editor(state, dialogs, &form1);
  form1.setPreviewWindow(&form2);
  form1.setSignatureEditor(&editor);
  form1.show();
  // Runs the preview with the loaded reply, so the preview window has text to show.
  form1.Button_prevClick();
  editor.show();
  // The sample text is set after show(), because showing the editor reloads its memo from the
  // slot's file.
  editor.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
      ->setPlainText(QStringLiteral("-- \n　山田　太郎\n　yamada@example.jp"));
  bool ok = true;
  // The delay lets the windows lay out and paint before they are grabbed. The && chain stops at
  // the first picture that fails to save, and ok then makes the exit status 1.
  QTimer::singleShot(500, [&] {
    ok = form1.grab().save(out.filePath(QStringLiteral("main-window.png"))) &&
         form2.grab().save(out.filePath(QStringLiteral("preview-window.png"))) &&
         editor.grab().save(out.filePath(QStringLiteral("signature-editor.png")));
    editor.hide();
    QCoreApplication::quit();
  });
  QApplication::exec();
  return ok ? 0 : 1;
}
