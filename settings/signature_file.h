// The signature files' format as the signature editor writes them: every
// line, the last one included, followed by CR LF; an empty signature is an
// empty file. Works on bytes: Shift-JIS and UTF-8 alike never hold CR or LF
// inside a character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/engine_text.h"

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

// A signature file as a run takes it: read within kSignatureFileMax and
// decoded in its own encoding, whatever the reply's.
struct SignatureRead {
  std::optional<DecodedText> text;  // nothing when missing or unreadable
  bool missing = false;             // no file at all at the path
  std::string error;                // why there is no text, else empty
};
SignatureRead ReadSignatureFile(const std::string& path);

}  // namespace quibel
