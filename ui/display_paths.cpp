/*
 * Converts paths between Qt strings and the locale-encoded bytes that file functions take, using
 * QFile's name encoding.
 */
#include "ui/display_paths.h"

#include <QFile>

namespace quibel {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString DisplayPath(const std::string& path) {
  // The explicit length keeps every byte, including embedded zero bytes, in the decoded name.
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace quibel
