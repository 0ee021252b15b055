/*
 * Converts between calendar dates and the day-count numbers described in DateTime.h, and writes
 * parts in the server's fixed forms. Dates go to days since 1970 with the civil calendar
 * arithmetic, and kEpoch shifts that count so that 30 December 1899 is 0. decodeDateTime splits a
 * number into whole days and a fraction it reads as milliseconds, rounds, then rebuilds the
 * calendar date and the clock.
 */
#include "values/DateTime.h"

#include <cmath>

namespace values {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil calendar algorithms).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day falls last. Era counts 400-year cycles of
    // 146097 days, with floor division for negative years.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of a March-based year: 1 March is 0 and 1 January is 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& year, int& month, int& day) {
    // This is the inverse of daysFromCivil: it shifts to the March-based count, splits off whole
    // eras, and finds the year, then the month and day within the era.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// The shift between the 1970 count and the day numbers. It is negative, because 1899 comes before
// 1970.
constexpr long long kEpoch = daysFromCivil(1899, 12, 30);
constexpr long long kMillisecondsPerDay = 86400000;

}  // namespace

bool isValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The leap-year rule: 1900 has no 29 February because it divides by 100 and not by 400; 2000
    // does.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : lengths[month - 1];
    return day <= length;
}

double encodeDate(int year, int month, int day) {
    // 30 December 1899 gives 0 and 1 January 1900 gives 2.
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch);
}

double encodeTime(int hour, int minute, int second, int millisecond) {
    // 06:00 gives 21600000 / 86400000 = 0.25.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMillisecondsPerDay;
}

double combineDateAndTime(double date, double time) {
    // Before the epoch the fraction is subtracted: date -1 with time 0.25 gives -1.25, which
    // decodes back to 06:00.
    return date >= 0 ? date + time : date - time;
}

DateTimeParts decodeDateTime(double value) {
    long long days = static_cast<long long>(std::trunc(value));
    // The fraction is taken as a magnitude: -1.25 truncates to -1 days with 0.25 × 86400000 =
    // 21600000 ms, which is 29 December 1899 06:00.
    long long milliseconds = std::llround(std::fabs(value - static_cast<double>(days)) * kMillisecondsPerDay);
    if (milliseconds >= kMillisecondsPerDay) {
        // rounded up to the next midnight: the next calendar day, whichever side of the epoch
        milliseconds -= kMillisecondsPerDay;
        days += 1;
    }
    DateTimeParts parts;
    civilFromDays(days + kEpoch, parts.year, parts.month, parts.day);
    parts.millisecond = static_cast<int>(milliseconds % 1000);
    const long long seconds = milliseconds / 1000;
    parts.second = static_cast<int>(seconds % 60);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    // The hour comes from the milliseconds of a single day, so it stays within 0 to 23.
    parts.hour = static_cast<int>(seconds / 3600);
    return parts;
}

namespace {

void appendDigits(std::string& out, int value, int width) {
    const std::string digits = std::to_string(value);
    // Zero padding to at least width digits; wider numbers are kept whole.
    if (digits.size() < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

void appendServerDate(std::string& out, const DateTimeParts& parts) {
    appendDigits(out, parts.year, 4);
    out += '-';
    appendDigits(out, parts.month, 2);
    out += '-';
    appendDigits(out, parts.day, 2);
}

void appendServerClock(std::string& out, const DateTimeParts& parts) {
    appendDigits(out, parts.hour, 2);
    out += ':';
    appendDigits(out, parts.minute, 2);
    out += ':';
    appendDigits(out, parts.second, 2);
}

void appendServerDateTime(std::string& out, const DateTimeParts& parts) {
    appendServerDate(out, parts);
    out += ' ';
    appendServerClock(out, parts);
}

}  // namespace values
