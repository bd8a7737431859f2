/*
 * Bridges Qt paths and the byte paths the side-file logic works on: paths cross in both directions
 * through QFile's file name encoding, and the executable's side paths are derived with the
 * configuration folder as the fallback root.
 */
#include "platform/desktop_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quibel {

char PathSeparator() { return static_cast<char>(QDir::separator().toLatin1()); }

std::string ConfigFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The folder is joined with forward slashes and only then made native, so the trailing separator
  // is the platform's own.
  return NativePath(QDir::toNativeSeparators(base + QStringLiteral("/quibel/")));
}

SidePaths SidePathsForExecutable(const QString& executable) {
  return DeriveSidePaths(NativePath(QDir::toNativeSeparators(executable)), PathSeparator(), ConfigFolder());
}

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString DisplayPath(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace quibel
