// The line ends of a text: LF alone, or CR LF.
#pragma once

#include <string>
#include <string_view>

namespace quibel {

// The CR LF twin of a text: a CR before every LF that has none.
std::string AddCarriageReturns(std::string_view bytes);

// The CR LF twin of a text whose lines end in a bare CR: an LF after every
// CR that has none.
std::string AddLineFeeds(std::string_view bytes);

// Every CR LF becomes a bare LF; a CR elsewhere stays.
std::string CrLfToLf(std::string_view bytes);

// Every CR LF becomes `end` alone (LF or CR); any other byte stays.
std::string CrLfTo(std::string_view bytes, char end);

enum class LineEnds { None, Lf, CrLf, Mixed };

// How the lines of `bytes` end: no line end at all, all LF, all CR LF, or both.
LineEnds FindLineEnds(std::string_view bytes);

// The window's name of line ends: "LF", "CR+LF", "mixed", "none".
std::string_view DisplayName(LineEnds ends);

}  // namespace quibel
