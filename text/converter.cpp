#include "text/converter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace quibel::text_detail {

struct ConverterList {
  std::vector<std::unique_ptr<Converter>> open;
  std::vector<std::pair<const char*, const char*>> refused;  // names iconv_open refused

  Converter* Find(const char* to, const char* from) {
    for (auto& c : open)
      if (std::strcmp(c->to_, to) == 0 && std::strcmp(c->from_, from) == 0) return c.get();
    for (auto& [t, f] : refused)
      if (std::strcmp(t, to) == 0 && std::strcmp(f, from) == 0) return nullptr;
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) {
      refused.emplace_back(to, from);
      return nullptr;
    }
    open.push_back(std::unique_ptr<Converter>(new Converter(to, from, handle)));
    return open.back().get();
  }
};

Converter* Converter::For(const char* to, const char* from) {
  thread_local ConverterList list;
  return list.Find(to, from);
}

Converter::~Converter() { iconv_close(static_cast<iconv_t>(handle_)); }

ConvertOutcome Converter::Convert(std::string_view in, std::string& out) {
  iconv_t cd = static_cast<iconv_t>(handle_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::size_t out_start = out.size();
  out.resize(out_start + in.size() * 2 + 16);
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  std::size_t used = out_start;
  ConvertOutcome outcome;
  bool flushing = false;
  for (;;) {
    char* out_ptr = out.data() + used;
    std::size_t out_left = out.size() - used;
    const std::size_t result =
        flushing ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left) : iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    const int err = result == static_cast<std::size_t>(-1) ? errno : 0;
    used = static_cast<std::size_t>(out_ptr - out.data());
    if (err == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    if (err != 0) {
      outcome.error = err;
      break;
    }
    if (flushing) break;
    flushing = true;  // closes the shift state (ISO-2022-JP's ESC ( B)
  }
  outcome.consumed = in.size() - in_left;
  out.resize(used);
  return outcome;
}

std::vector<const char*> ReadNames(Encoding encoding) {
  switch (encoding) {
    case Encoding::EucJp:
      return {"EUC-JP", "EUC-JP-MS"};
    case Encoding::Iso2022Jp:
      // Reads everything plain ISO-2022-JP holds the same way, and also the
      // designations of JIS X 0212 and half-width katakana, which the plain
      // one copies into the text as they are.
      return {"ISO-2022-JP-2"};
    case Encoding::ShiftJis:
      return {"CP932"};
    case Encoding::Utf8:
      break;
  }
  return {"UTF-8"};
}

std::vector<const char*> WriteNames(Encoding encoding) {
  switch (encoding) {
    case Encoding::EucJp:
      return {"EUC-JP", "EUC-JP-MS"};
    case Encoding::Iso2022Jp:
      return {"ISO-2022-JP", "ISO-2022-JP-2"};
    case Encoding::ShiftJis:
      return {"CP932"};
    case Encoding::Utf8:
      break;
  }
  return {"UTF-8"};
}

bool DesignatesBeyondPlainIso2022Jp(std::string_view bytes) {
  constexpr char kEscape = 0x1B;
  // The designations plain ISO-2022-JP has: ASCII, JIS X 0201 Roman, JIS C
  // 6226 and JIS X 0208.
  constexpr std::string_view kPlain[] = {"\x1B(B", "\x1B(J", "\x1B$@", "\x1B$B"};
  for (std::size_t at = bytes.find(kEscape); at != std::string_view::npos; at = bytes.find(kEscape, at + 1)) {
    const std::string_view rest = bytes.substr(at);
    if (std::none_of(std::begin(kPlain), std::end(kPlain), [&](std::string_view p) { return rest.starts_with(p); }))
      return true;
  }
  return false;
}

namespace {

ChainOutcome Chain(std::string_view in, const std::vector<const char*>& names, bool to_utf8) {
  ChainOutcome chain;
  for (const char* name : names) {
    Converter* converter = to_utf8 ? Converter::For("UTF-8", name) : Converter::For(name, "UTF-8");
    if (converter == nullptr) {
      ++chain.used;
      continue;
    }
    chain.any_converter = true;
    chain.out.clear();
    chain.failure = converter->Convert(in, chain.out);
    if (chain.failure.error == 0) {
      chain.converted = true;
      break;
    }
    ++chain.used;
  }
  if (!chain.converted) chain.out.clear();
  return chain;
}

}  // namespace

ChainOutcome ChainToUtf8(std::string_view in, const std::vector<const char*>& names) { return Chain(in, names, true); }

ChainOutcome ChainFromUtf8(std::string_view in, const std::vector<const char*>& names) {
  return Chain(in, names, false);
}

}  // namespace quibel::text_detail
