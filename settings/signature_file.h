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

// The bytes the signature editor writes for its text (UTF-8, lines
// separated by LF), which ReadSignatureFile reads back as they were meant:
// the file's text (SignatureFileText) in Shift-JIS, so that files shared
// with other installations keep working, where Shift-JIS holds every
// character and its bytes read back as Shift-JIS (pure ASCII does too);
// where they would not (half-width katakana such as "ﾅｶﾆｼ", 0xC5 0xB6 0xC6
// 0xBC, read as the UTF-8 "ŶƼ"), in UTF-8 behind a byte-order mark; where
// Shift-JIS cannot hold the text, in UTF-8, which is never read as anything
// else.
std::string SignatureFileBytes(std::string_view editor_text);

// A signature file as a run takes it: read within kSignatureFileMax and
// decoded in its own encoding, whatever the reply's.
struct SignatureRead {
  std::optional<DecodedText> text;  // nothing when missing or unreadable
  bool missing = false;             // no file at all at the path
  std::string error;                // why there is no text, else empty
};
// A byte-order mark makes it UTF-8; otherwise its encoding is told from
// the bytes (DecodeText), as for files written before the mark.
SignatureRead ReadSignatureFile(const std::string& path);

}  // namespace quibel
