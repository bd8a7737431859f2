// Any bytes through detection, decoding, the engine form and back: no crash,
// for valid UTF-8 the way through the engine form comes back exactly, and
// engine bytes come out in EUC-JP and ISO-2022-JP as glibc converts their
// whole UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "iconv_helper.h"
#include "text/encoding.h"
#include "text/engine_text.h"
#include "text/line_ends.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using quibel::Encoding;

  // The input as a file of any encoding.
  for (bool locale_is_utf8 : {false, true}) {
    quibel::CarryTable table;
    auto decoded = quibel::DecodeText(bytes, std::nullopt, locale_is_utf8);
    if (!decoded) continue;
    Check(table.Note(*decoded));
    auto engine = table.ToEngine(*decoded);
    if (!engine) continue;
    auto back = quibel::EncodeLike(table, *engine, *decoded);
    if (decoded->encoding == Encoding::ShiftJis || decoded->encoding == Encoding::Utf8) {
      Check(back.has_value() && *back == bytes);
    }
    (void)table.ToUtf8Lossy(*engine);
  }

  // The input as UTF-8 text and as engine bytes in one run.
  quibel::CarryTable table;
  Check(table.NoteShiftJis(bytes));
  if (auto engine = table.ToEngine(bytes)) {
    // Valid UTF-8 (short inputs hold too few clusters to run out of codes).
    Check(table.FromEngine(*engine, Encoding::Utf8) == std::string(bytes));
    Check(table.ToUtf8Lossy(*engine) == bytes);
    // Every carried cluster is one two-byte code; the engine form is never
    // longer than the UTF-8.
    Check(engine->size() <= bytes.size());
    for (Encoding target : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Iso2022Jp})
      (void)table.FromEngine(*engine, target);
  }
  const std::string lossy = table.ToUtf8Lossy(bytes);
  auto strict = table.FromEngine(bytes, Encoding::Utf8);
  if (strict) {
    Check(*strict == lossy);
    // The ways out that go character by character write what glibc writes
    // for the whole text, in every form, and refuse what it refuses.
    const struct {
      Encoding target;
      const char* forms[2];
    } targets[] = {{Encoding::EucJp, {"EUC-JP", "EUC-JP-MS"}}, {Encoding::Iso2022Jp, {"ISO-2022-JP", "ISO-2022-JP-2"}}};
    for (const auto& t : targets) {
      for (std::uint8_t form = 0; form < 2; ++form) {
        const std::optional<std::string> expected = quibel::test::Iconv(t.forms[form], "UTF-8", *strict);
        const std::optional<std::string> written = table.FromEngine(bytes, t.target, nullptr, form);
        Check(written.has_value() == expected.has_value());
        if (written) Check(*written == *expected);
      }
    }
  }
  Check(table.FromEngine(bytes, Encoding::ShiftJis) == std::string(bytes));
  for (Encoding target : {Encoding::EucJp, Encoding::Iso2022Jp}) (void)table.FromEngine(bytes, target);

  Check(quibel::CrLfToLf(quibel::AddCarriageReturns(bytes)) == quibel::CrLfToLf(bytes));
  (void)quibel::FindLineEnds(bytes);
  return 0;
}
