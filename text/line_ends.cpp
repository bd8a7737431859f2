/*
 * Converts line ends between bare LF, bare CR and CR LF, and tells which kind a text uses, each by
 * finding the line ends and copying the spans between them into a new string.
 */
#include "text/line_ends.h"

namespace quibel {

std::string AddCarriageReturns(std::string_view bytes) {
  std::string out;
  // Room for one added byte per 16; a text with shorter lines makes the string grow.
  out.reserve(bytes.size() + bytes.size() / 16);
  std::size_t start = 0;
  for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', start)) {
    out.append(bytes.substr(start, lf - start));
    // An LF at the very start has no byte before it to check: "a\nb" becomes "a\r\nb", while
    // "a\r\nb" stays.
    if (lf == 0 || bytes[lf - 1] != '\r') out.push_back('\r');
    out.push_back('\n');
    start = lf + 1;
  }
  out.append(bytes.substr(start));
  return out;
}

std::string AddLineFeeds(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  std::size_t start = 0;
  for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', start)) {
    out.append(bytes.substr(start, cr + 1 - start));
    // The LF already after a CR is copied with the next span.
    if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n') out.push_back('\n');
    start = cr + 1;
  }
  out.append(bytes.substr(start));
  return out;
}

std::string CrLfToLf(std::string_view bytes) { return CrLfTo(bytes, '\n'); }

std::string CrLfTo(std::string_view bytes, char end) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t start = 0;
  // "\r\r\n" becomes "\r" then `end`: only the CR directly before the LF is taken.
  for (std::size_t pair = bytes.find("\r\n"); pair != std::string_view::npos; pair = bytes.find("\r\n", start)) {
    out.append(bytes.substr(start, pair - start));
    out.push_back(end);
    start = pair + 2;
  }
  out.append(bytes.substr(start));
  return out;
}

LineEnds FindLineEnds(std::string_view bytes) {
  bool lf = false;
  bool crlf = false;
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    (i > 0 && bytes[i - 1] == '\r' ? crlf : lf) = true;
    // Once both kinds are seen, no later line can change the answer.
    if (lf && crlf) return LineEnds::Mixed;
  }
  return crlf ? LineEnds::CrLf : lf ? LineEnds::Lf : LineEnds::None;
}

std::string_view DisplayName(LineEnds ends) {
  switch (ends) {
    case LineEnds::Lf:
      return "LF";
    case LineEnds::CrLf:
      return "CR+LF";
    case LineEnds::Mixed:
      return "mixed";
    case LineEnds::None:
      break;
  }
  return "none";
}

}  // namespace quibel
