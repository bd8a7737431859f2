// Test fixtures made with glibc's iconv directly, apart from the code under
// test.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace quibel::test {

// `in` converted from `from` to `to`; nothing when some of it does not convert.
inline std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_ptr - out.data()));
  return out;
}

// UTF-8 literal in another encoding (the test's own fixtures always convert).
inline std::string In(const char* to, std::string_view utf8) { return Iconv(to, "UTF-8", utf8).value(); }

}  // namespace quibel::test
