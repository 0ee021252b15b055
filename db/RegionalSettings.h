#pragma once
// The user's regional settings that reading and writing values depend on. The window fills them in
// from the system's locale at start-up and whenever the system announces a change; tests set them.

#include <string>

namespace db {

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

// The settings in force. One user-interface thread reads and changes them.
const RegionalSettings& regionalSettings();
void setRegionalSettings(const RegionalSettings& settings);

}  // namespace db
