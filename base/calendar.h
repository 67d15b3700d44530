#pragma once
// The Gregorian calendar, for the dates of labels and files.

constexpr bool is_day_of_calendar(int year, int month, int day) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && leap ? 29 : days[month - 1]);
}

static_assert(is_day_of_calendar(2000, 2, 29) && !is_day_of_calendar(1900, 2, 29) && !is_day_of_calendar(1991, 4, 31));

// A date and a time of day as a clock shows them: month and day from 1, hours 0 to 23.
struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
