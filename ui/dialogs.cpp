/*
 * Implements Dialogs with Qt's standard file dialog and message boxes, and loads the translation
 * Qt uses for its own texts.
 */
#include "ui/dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <QFileDialog>
#include <QMessageBox>

namespace quibel {

bool LoadQtTranslation(QTranslator& translator) {
  // Looks for a qtbase file named with "_" and a language of the locale, in Qt's translations
  // directory.
  return translator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString QtDialogs::OpenFileName(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  // Any answer but Yes counts as No, including closing the box.
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::critical(parent, caption, text);
}

}  // namespace quibel
