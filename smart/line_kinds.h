// What a line of a reply is, told from its text: the classifiers of the
// structure-keeping formatter. They read UTF-8 (the body of a line after its
// quote marks, blanks at both ends trimmed) or, for heading prefixes, the
// engine's bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/headings.h"

namespace quibel::smart {

// A blank, as the formatter trims and joins: a blank, a tab or a full-width space.
constexpr bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// `utf8` without blanks at either end.
std::string_view TrimBlanks(std::string_view utf8);

// First code point of UTF-8 `s` (0 when empty); its length in `*len`.
char32_t FirstCode(std::string_view s, std::size_t* len = nullptr);

// A bullet (・ ※ ● - * + …), a number or letter that counts items (1. 1) (1)
// ① a)), half- or full-width; `1.` only when no digit follows; the ASCII
// bullets - * + only with a blank after them (-old is a diff line, *x prose).
bool IsListItem(std::string_view trimmed);

// UTF-8 bytes of the item mark that starts `trimmed` (0 when it is no item).
std::size_t ListMarkLength(std::string_view trimmed);

// One URL token (a scheme or www.) of ASCII only, angle brackets allowed around it.
bool IsUrlOnly(std::string_view trimmed);

// A mail header: the usual names, any X-…:, and the Japanese ones mailers write.
bool IsHeader(std::string_view trimmed);

// A header field of any name: `Field-Name:` (ASCII letters, digits and '-',
// starting with a letter) followed by a blank or nothing, or a Japanese name
// mailers write. Alone it is no header ("Note: …"); in a run of two it is.
bool IsHeaderField(std::string_view trimmed);

// Ends as an attribution does: wrote: writes: said: 書きました: のメッセージ:
// (the colon doubled too, as one mailer writes it), or `<…@…>:`.
bool IsAttribution(std::string_view trimmed);

// `% ` `$ ` or `# ` followed by a command: ASCII only, starting with a letter,
// `.`, `/` or `~`.
bool IsShellPrompt(std::string_view trimmed);

// The comment leader that starts `trimmed` (;; // -- # %), followed by a
// blank, the end or itself; empty when there is none. Code only when repeated.
std::string_view CommentLeader(std::string_view trimmed);

// Every byte is ASCII.
bool IsAsciiOnly(std::string_view text);

// A sign that code has and prose rarely does: = ( ) { } [ ] ; < > $ \ |.
bool HasCodeSign(std::string_view text);

// A line that closes a letter before the writer's name: Thanks, Regards,
// Best regards, Cheers, Sincerely, … or よろしく….
bool IsSignOff(std::string_view trimmed);

// Diff lines the `+` and `-` bullets do not already keep: @@, diff, index.
bool IsDiffLine(std::string_view trimmed);

// A table or ASCII art: a box-drawing character, two or more '|', or one
// symbol three times in a row (signs prose repeats, like ... or !!!, excepted).
bool IsTableOrArt(std::string_view trimmed);

// True when the two engine bytes at `pos` of `bytes` (0x00 for a byte past
// its end) are one of the heading prefixes.
bool HeadingAt(const HeadingPrefixTable& headings, std::string_view bytes, std::size_t pos);

}  // namespace quibel::smart
