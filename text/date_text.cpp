/*
 * Builds the date line's text. Today reads the local calendar day. DateText works out the weekday
 * with std::chrono, gets its full name from strftime_l in the C locale or the user's LC_TIME,
 * turns that name into UTF-8 with iconv from the locale's codeset, and joins it to the numbers.
 */
#include "text/date_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace quibel {
namespace {

// Converts `text` from the character set `from` to UTF-8; nothing changes
// where the conversion cannot be made.
std::string ToUtf8(std::string text, const char* from) {
  // These two codesets (ASCII being glibc's name for the C locale's) are already valid UTF-8, so
  // no converter is opened.
  if (std::string_view(from) == "UTF-8" || std::string_view(from) == "ANSI_X3.4-1968") return text;
  const iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // Room for four output bytes per input byte plus four; a conversion that fails, including one
  // running out of room, returns the text unchanged.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = text.data();
  std::size_t in_left = text.size();
  char* at = out.data();
  std::size_t out_left = out.size();
  const bool ok = ::iconv(cd, &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return text;
  // out_left counts the bytes iconv left unwritten.
  out.resize(out.size() - out_left);
  return out;
}

// The weekday's full name, as strftime's %A gives it in `locale`.
std::string WeekdayName(int weekday, locale_t locale) {
  std::tm tm{};
  tm.tm_wday = weekday;
  char name[128];
  const std::size_t n = ::strftime_l(name, sizeof name, "%A", &tm, locale);
  return std::string(name, n);
}

}  // namespace

CalendarDay Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string DateText(const CalendarDay& day, bool english) {
  using namespace std::chrono;
  const year_month_day date{year(day.year), month(static_cast<unsigned>(day.month)),
                            std::chrono::day(static_cast<unsigned>(day.day))};
  // c_encoding numbers Sunday 0 to Saturday 6, as tm_wday does; 2024-03-03 gives 0.
  const int weekday = static_cast<int>(std::chrono::weekday(sys_days(date)).c_encoding());
  std::string name;
  if (english) {
    const locale_t c = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    name = WeekdayName(weekday, c);
    ::freelocale(c);
  } else {
    // The user's LC_TIME, and the character set its names are written in.
    const locale_t user = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    // Without the user's locale, the C locale still gives WeekdayName a usable locale.
    const locale_t used = user != static_cast<locale_t>(nullptr) ? user : ::newlocale(LC_TIME_MASK, "C", nullptr);
    name = ToUtf8(WeekdayName(weekday, used), ::nl_langinfo_l(CODESET, used));
    ::freelocale(used);
  }
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%04d年%d月%d日（", day.year, day.month, day.day);
  return numbers + name + "）";
}

}  // namespace quibel
