// The date line's text, made with the C library's locale.
#pragma once

#include <string>

namespace quibel {

// A day of the calendar.
struct CalendarDay {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// Today in the local time zone.
CalendarDay Today();

// "2024年3月3日（日曜日）" in UTF-8: the year in four digits, month and day
// without leading zeros, the weekday's full name as strftime's %A gives it
// under the user's LC_TIME (converted from the locale's character set), or,
// with `english`, as the C locale gives it ("Sunday"). Nothing of the date
// text is written by hand but the three characters around the numbers.
std::string DateText(const CalendarDay& day, bool english = false);

}  // namespace quibel
