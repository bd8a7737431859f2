// libFuzzer target: a whole run in the structure-keeping mode. The first two
// bytes give the options (marker, paragraph, indent, unwrap, how the text is
// read) and the limit; the rest is a reply in any encoding, read and turned
// into the engine's bytes by the text library as the filter does, then
// formatted by ReformatSmart into every output mode. Checks that nothing
// crashes, that File mode writes exactly SmartLines' lines with CR LF, that
// each Preview line is its line without the bytes the preview drops, that
// the Preview lines joined with CR LF are the Clipboard text the clipboard
// receives, that no run passes the bound the filter and the window refuse
// runs by, and that a Shift-JIS or UTF-8 reply's result converts back to
// its encoding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/output_bound.h"
#include "engine/reformat.h"
#include "smart/smart_run.h"
#include "text/engine_text.h"
#include "text/reply_texts.h"

namespace {

// Longer inputs add nothing the fuzzer can reach but time: a quote a few
// thousand levels deep already makes every prefix that wide.
constexpr std::size_t kMaxText = 16 * 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}

// `line` without the bytes below 0x20, as Preview and Clipboard mode keep it.
std::string Shown(std::string_view line) {
  std::string shown;
  for (char c : line)
    if (static_cast<std::uint8_t>(c) >= 0x20) shown.push_back(c);
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxText + 2) return 0;
  const std::uint8_t flags = data[0];
  const auto limit = static_cast<std::int32_t>(static_cast<std::int8_t>(data[1]));
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const bool locale_is_utf8 = (flags & 16) != 0;
  std::optional<quibel::DecodedText> decoded = quibel::DecodeText(bytes, std::nullopt, locale_is_utf8);
  if (!decoded) return 0;
  const quibel::Encoding encoding = decoded->encoding;
  quibel::ReplyTexts texts(std::move(*decoded));
  texts.AddHeadingsShiftJis(std::string(quibel::kDefaultHeadingText));
  if (!texts.Convert()) return 0;
  quibel::SourceText source;
  quibel::LoadSourceBytes(source, texts.source());
  quibel::HeadingPrefixTable headings;
  quibel::ParseHeadingPrefixes(headings, texts.headings());
  const quibel::TrailerInput trailer;
  const quibel::RunInput input{source, headings, trailer};
  const quibel::FormatOptions options{.AddMarker = (flags & 1) != 0,
                                      .AutoParagraph = (flags & 2) != 0,
                                      .IndentOne = (flags & 4) != 0,
                                      .Unwrap = (flags & 8) != 0,
                                      .LineLimit = limit};

  const std::vector<std::string> lines = quibel::SmartLines(options, source, headings, texts.table());
  Check(!lines.empty());

  quibel::StringSink file;
  quibel::OutputSink file_sink;
  file_sink.file = &file;
  quibel::ReformatSmart(options, input, texts.table(), file_sink);
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  Check(file.text() == expected);
  Check(file.text().size() <= quibel::MaxOutputBytes(source, options, trailer));

  quibel::OutputSink preview;
  preview.mode = quibel::OutputMode::Preview;
  quibel::ReformatSmart(options, input, texts.table(), preview);
  const quibel::TextLines preview_lines = preview.PreviewLines();
  Check(preview_lines.size() == lines.size());
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Check(preview_lines[i] == Shown(lines[i]));
    (joined += preview_lines[i]) += "\r\n";
  }

  quibel::OutputSink clipboard;
  clipboard.mode = quibel::OutputMode::Clipboard;
  std::string handed;
  clipboard.SetClipboardText = [&handed](const std::string& text) { handed = text; };
  quibel::ReformatSmart(options, input, texts.table(), clipboard);
  Check(clipboard.OutputText == joined);
  Check(handed == joined);

  if (encoding == quibel::Encoding::ShiftJis || encoding == quibel::Encoding::Utf8)
    Check(texts.Output(file.text(), true).has_value());
  return 0;
}
