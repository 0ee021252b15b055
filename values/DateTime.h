#pragma once
// Date-times are a count of days from 30 December 1899 00:00, the time of day being the fraction.
// Before that day the whole part counts backwards while the fraction still runs forwards through
// the day: -1.25 is 29 December 1899 06:00.

#include <string>

namespace values {

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// A real calendar date (proleptic Gregorian), year 1 to 9999.
bool isValidDate(int year, int month, int day);

// Days from 30 December 1899 to that date; the date must be valid.
double encodeDate(int year, int month, int day);

// The fraction of a day for that time of day.
double encodeTime(int hour, int minute, int second, int millisecond = 0);

// A date from encodeDate with a time from encodeTime.
double combineDateAndTime(double date, double time);

// The calendar date and time of day, to the nearest millisecond.
DateTimeParts decodeDateTime(double value);

// The server's own forms of the parts: "yyyy-mm-dd", "hh:nn:ss" (whole seconds), both with a blank
// between them.
void appendServerDate(std::string& out, const DateTimeParts& parts);
void appendServerClock(std::string& out, const DateTimeParts& parts);
void appendServerDateTime(std::string& out, const DateTimeParts& parts);

}  // namespace values
