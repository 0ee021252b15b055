#pragma once
// The user's regional settings that reading and writing values depend on. Whoever owns the database
// objects fills them in from the system's locale (at start-up and whenever the system announces a
// change) and hands them to what reads and writes values; nothing reads them from a global.

#include <string>

namespace values {

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

struct RegionalSettings {
    std::string decimalSymbol = ",";
    // Patterns in the classic letters: d dd m mm yy yyyy for dates, h hh n nn s ss for times;
    // "/" and ":" in a pattern stand for the date and time separators below.
    std::string shortDateFormat = "dd/mm/yyyy";
    std::string longTimeFormat = "hh:nn:ss";
    DateOrder dateOrder = DateOrder::DayMonthYear;
    std::string dateSeparator = "/";
    std::string timeSeparator = ":";
};

// Settings from a decimal symbol and the two patterns as a locale writes them, with their own
// separators ("dd.MM.yyyy", "HH:mm:ss", "M/d/yy", "h:mm:ss AP"). Letters may be of either case; "m"
// after an hour is minutes; "a"/"ap" become am/pm; a time-zone part ("t") is dropped. The date
// order is the order of day, month and year in the date pattern; each separator is the first
// character between its pattern's fields. A year of fewer than four letters becomes "yyyy".
RegionalSettings makeRegionalSettings(const std::string& decimalSymbol, const std::string& shortDatePattern,
                                      const std::string& longTimePattern);

}  // namespace values
