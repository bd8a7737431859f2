// The signature files' format as the signature editor writes them: every
// line, the last one included, followed by CR LF; an empty signature is an
// empty file. Works on bytes: Shift-JIS and UTF-8 alike never hold CR or LF
// inside a character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quibel {

// The largest signature file that is read: far beyond any real signature,
// small enough that a wrong file (a device, a log) is refused before it
// fills memory.
inline constexpr std::size_t kSignatureFileMax = 1 << 20;

// A signature file's text split into lines at CR LF, CR and LF; a line break
// at the very end opens no further line.
std::vector<std::string> SplitSignatureLines(std::string_view text);

// The file's text for an editor's lines separated by LF: each line followed
// by CR LF, a last empty line not written.
std::string SignatureFileText(std::string_view editor_text);

}  // namespace quibel
