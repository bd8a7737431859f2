#include "engine/trailer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/byte_classes.h"

namespace quibel {
namespace {

// A signature line of up to this many bytes, its line feed counted, goes out
// whole; a longer one in pieces of this many bytes, cut by count (between the
// two bytes of a character too), each measured and written as a line of its
// own. Signature files laid out for that cut, and the right-aligned date
// line measured against the pieces, keep their look.
constexpr std::size_t kSignaturePiece = 1023;

// The text of a stored signature: every CR dropped, and nothing from the
// first 0x1A (an end-of-file mark) on.
std::string AsReadInTextMode(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  for (char c : stored) {
    if (c == static_cast<char>(kEndOfText)) break;
    if (c != static_cast<char>(kCarriageReturn)) text.push_back(c);
  }
  return text;
}

// Splits text into pieces, each up to and including a line feed and at most
// kSignaturePiece bytes.
std::vector<std::string_view> SignaturePieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    std::size_t n = text.find(static_cast<char>(kLineFeed));
    n = (n == std::string_view::npos) ? text.size() : n + 1;
    if (n > kSignaturePiece) n = kSignaturePiece;
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

// Leading blanks of a piece: 1 per blank, 2 per full-width space.
std::int32_t LeadingBlankRun(std::string_view piece) {
  std::int32_t run = 0;
  for (std::size_t i = 0; i < piece.size();) {
    if (piece[i] == static_cast<char>(kBlank)) {
      run += 1;
      i += 1;
    } else if (i + 1 < piece.size() &&
               IsWideSpace(static_cast<std::uint8_t>(piece[i]), static_cast<std::uint8_t>(piece[i + 1]))) {
      run += 2;
      i += 2;
    } else {
      break;
    }
  }
  return run;
}

}  // namespace

void AppendTrailer(const TrailerOptions& options, const TrailerInput& trailer, OutputSink& sink) {
  std::int32_t max_indent = 0;
  std::int32_t max_length = 0;
  if (options.AddSignature && trailer.SignatureFile.has_value()) {
    const std::string text = AsReadInTextMode(*trailer.SignatureFile);
    for (std::string_view piece : SignaturePieces(text)) {
      max_indent = std::max(max_indent, LeadingBlankRun(piece));
      max_length = std::max(max_length, static_cast<std::int32_t>(piece.size()));
      EmitSignaturePiece(sink, piece);
    }
  }
  if (options.AddDate) {
    const auto date_length = static_cast<std::int32_t>(trailer.DateText.size());
    std::int32_t blanks = options.DatePosition == 0 ? max_indent : max_length - date_length;
    if (blanks < 0) blanks = 0;
    std::string line(static_cast<std::size_t>(blanks), static_cast<char>(kBlank));
    line.append(trailer.DateText);
    EmitDateLine(sink, line);
  }
  FinishRun(sink);
}

}  // namespace quibel
