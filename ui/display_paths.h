// Paths as the window shows them and as the file functions take them.
#pragma once

#include <QString>
#include <string>

namespace quibel {

// A path as the file functions take it (the locale's bytes), and back.
std::string NativePath(const QString& path);
QString DisplayPath(const std::string& path);

}  // namespace quibel
