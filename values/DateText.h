#pragma once
// Dates and times as the user writes and reads them: the patterns and separators of the regional
// settings. Patterns use the classic letters, any letter case: d dd, m mm (minutes when they follow
// an hour), yy yyyy, h hh, n nn, s ss, z zzz (milliseconds), am/pm or a/p for a 12-hour clock;
// "/" and ":" stand for the date and time separators; text in quotes and every other character are
// copied as they are. There is never a time-zone part.

#include <string>
#include <string_view>

#include "values/DateTime.h"
#include "values/RegionalSettings.h"

namespace values {

// The parts written by the pattern. The hour may exceed 23 (a duration); without am/pm it is
// written as it is.
std::string formatDateTimeParts(std::string_view pattern, const DateTimeParts& parts,
                                const RegionalSettings& settings);

// A date-time number written as the short date, a blank and the long time; the time is left out
// at midnight.
std::string dateTimeToText(double value, const RegionalSettings& settings);

// A date, a time, or a date, blanks and a time, in the user's date order with the user's
// separators ("01/05/2010", "01/05/2010 08:30", "8:30:15"; blanks around the text are allowed,
// a two-digit year is taken as 1950 to 2049). False for anything else or a day that does not exist.
bool tryParseDateTimeText(std::string_view text, double& value,
                          const RegionalSettings& settings);

}  // namespace values
