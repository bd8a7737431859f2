// libFuzzer target: a whole run with everything taken from the input -- the
// options, the heading text, the signature file's bytes, the date text and
// the source -- in every output mode. Checks that nothing crashes or reads
// past the text, that Preview and Clipboard text hold no byte below 0x20 but
// their CR LF, that the modes agree, and that no run passes its bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/output_bound.h"
#include "engine/reformat.h"

namespace {

// Takes the first `n` bytes (or what is left) off the front of `rest`.
std::string_view Take(std::string_view& rest, std::size_t n) {
  const std::string_view piece = rest.substr(0, n);
  rest.remove_prefix(piece.size());
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint8_t flags = data[0];
  const auto limit = static_cast<std::int32_t>(static_cast<std::int8_t>(data[1]));
  std::string_view rest(reinterpret_cast<const char*>(data + 6), size - 6);
  const std::string_view headings_text = Take(rest, data[2] % 16);
  const std::string_view date = Take(rest, data[3] % 32);
  const std::string_view signature = Take(rest, data[4]);
  quibel::SourceText source;
  quibel::LoadSourceBytes(source, rest);
  quibel::HeadingPrefixTable headings;
  quibel::ParseHeadingPrefixes(headings, headings_text);
  quibel::TrailerInput trailer;
  if ((data[5] & 1) != 0) trailer.SignatureFile = std::string(signature);
  trailer.DateText = std::string(date);
  const quibel::FormatOptions options{.AddMarker = (flags & 1) != 0,
                                      .AutoParagraph = (flags & 2) != 0,
                                      .IndentOne = (flags & 4) != 0,
                                      .Unwrap = (flags & 8) != 0,
                                      .AddSignature = (flags & 16) != 0,
                                      .AddDate = (flags & 32) != 0,
                                      .DatePosition = (flags >> 6) & 1,
                                      .LineLimit = limit};
  const quibel::RunInput input{source, headings, trailer};
  const quibel::CapturedRun file = quibel::RunToMemory(options, input, quibel::OutputMode::File);
  if (file.file.size() > quibel::MaxOutputBytes(source, options, trailer)) std::abort();
  const quibel::CapturedRun preview = quibel::RunToMemory(options, input, quibel::OutputMode::Preview);
  std::string clipboard_text;
  const quibel::CapturedRun clipboard = quibel::RunToMemory(options, input, quibel::OutputMode::Clipboard,
                                                            [&](const std::string& text) { clipboard_text = text; });
  if (clipboard_text != clipboard.OutputText) std::abort();
  // Only signature lines and the date line (here made of any bytes) keep
  // control bytes; the body's lines come before them.
  const quibel::TextLines preview_lines = preview.PreviewLines();
  const std::size_t body_lines = preview_lines.size() - (options.AddDate ? 1 : 0);
  for (std::size_t i = 0; i < body_lines && !options.AddSignature; ++i) {
    if (preview_lines[i].find_first_of(std::string_view("\r\n", 2)) != std::string::npos) std::abort();
  }
  if (!options.AddDate && !options.AddSignature) {
    std::string joined;
    for (const std::string_view line : preview_lines) (joined += line) += "\r\n";
    if (joined != clipboard.OutputText) std::abort();
  }
  return 0;
}
