/*
 * Writes date-time parts as text through a pattern and reads text back into day-count numbers,
 * both following the regional settings. formatDateTimeParts walks the pattern once: it copies
 * quoted text, puts the settings' separators in place of "/" and ":", and expands each run of one
 * letter into a number. The whole pattern is scanned for an am/pm marker first, because the hour
 * is written on a 12-hour clock even when the marker comes after it. dateTimeToText decodes the
 * number and joins the short-date and long-time patterns. tryParseDateTimeText moves one position
 * through the text with readDate and readTime and accepts only when the whole text is used.
 */
#include "values/DateText.h"

#include <cstdlib>

#include "values/Text.h"

namespace values {

namespace {

// The sign goes before the zero padding, so -5 at width 2 is "-05". The width is a minimum only,
// so 2010 at width 2 stays "2010".
void appendNumber(std::string& out, long long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
    if (value < 0) out += '-';
    out += digits;
}

// Writes an am/pm marker in the letter case the pattern gives it ("AM/PM", "am/pm", "A/P").
void appendDayHalf(std::string& out, std::string_view marker, bool afternoon) {
    // The marker keeps the pattern's own letter case: "AM/PM" gives "PM" in the afternoon, and
    // "a/p" gives "a" in the morning.
    const std::size_t slash = marker.find('/');
    out.append(afternoon ? marker.substr(slash + 1) : marker.substr(0, slash));
}

bool hasDayHalfMarker(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Quoted text is skipped, so a quoted "am/pm" is copied as it is and does not switch the
        // hours to 12. An unclosed quote makes the rest of the pattern literal, so no marker can
        // follow it.
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (startsWithIgnoringCase(pattern, i, "am/pm") || startsWithIgnoringCase(pattern, i, "a/p")) {
            return true;
        }
    }
    return false;
}

// A run of digits at pos; false when there is none or it is too long to be a date or time field.
bool readNumber(std::string_view text, std::size_t& pos, int& value, int& digits) {
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    digits = static_cast<int>(pos - start);
    // Four digits at most keeps the value within an int and rejects runs such as "20100".
    if (digits == 0 || digits > 4) return false;
    value = std::atoi(std::string(text.substr(start, digits)).c_str());
    return true;
}

bool readSeparator(std::string_view text, std::size_t& pos, std::string_view separator) {
    // An empty separator never matches, so with no separator set no date or time can be read.
    if (separator.empty() || text.substr(pos, separator.size()) != separator) return false;
    pos += separator.size();
    return true;
}

bool readDate(std::string_view text, std::size_t& pos, const RegionalSettings& settings, double& date) {
    int n[3];
    int digits[3];
    for (int k = 0; k < 3; ++k) {
        // Exactly three numbers, with the date separator between them and nothing else.
        if (k > 0 && !readSeparator(text, pos, settings.dateSeparator)) return false;
        if (!readNumber(text, pos, n[k], digits[k])) return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int yearDigits = 0;
    switch (settings.dateOrder) {
    case DateOrder::DayMonthYear: day = n[0], month = n[1], year = n[2], yearDigits = digits[2]; break;
    case DateOrder::MonthDayYear: month = n[0], day = n[1], year = n[2], yearDigits = digits[2]; break;
    case DateOrder::YearMonthDay: year = n[0], month = n[1], day = n[2], yearDigits = digits[0]; break;
    }
    // One or two year digits are moved into 1950 to 2049: "49" becomes 2049, "50" becomes 1950 and
    // "5" becomes 2005. Three or four digits are kept as written, so "010" is the year 10.
    if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
    // Month 13 and 31 April are refused here, even though readNumber accepts up to four digits for
    // any field.
    if (!isValidDate(year, month, day)) return false;
    date = encodeDate(year, month, day);
    return true;
}

bool readTime(std::string_view text, std::size_t& pos, const RegionalSettings& settings, double& time) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int digits = 0;
    if (!readNumber(text, pos, hour, digits) || digits > 2) return false;
    if (!readSeparator(text, pos, settings.timeSeparator)) return false;
    if (!readNumber(text, pos, minute, digits) || digits > 2) return false;
    // Seconds are optional, but once a second separator has been read the seconds must follow:
    // "8:30:" is refused.
    if (readSeparator(text, pos, settings.timeSeparator) && (!readNumber(text, pos, second, digits) || digits > 2))
        return false;

    // Blanks before the marker are looked through with a separate index. Without a marker, pos
    // stays where the clock ended, so the caller's end-of-text check fails on what follows.
    std::size_t at = pos;
    while (at < text.size() && text[at] == ' ') ++at;
    int half = -1;  // 0 morning, 1 afternoon
    // "am" and "pm" are tried before "a" and "p", so "8:30 am" consumes both letters instead of
    // leaving "m" behind.
    for (const auto& [marker, value] : {std::pair{"am", 0}, std::pair{"pm", 1}, std::pair{"a", 0}, std::pair{"p", 1}}) {
        if (startsWithIgnoringCase(text, at, marker)) {
            half = value;
            pos = at + std::string_view(marker).size();
            break;
        }
    }
    if (half >= 0) {
        if (hour < 1 || hour > 12) return false;
        // With a marker the hour must be 1 to 12: 12 am gives 0, 12 pm gives 12, and 1 pm gives
        // 13.
        hour = hour % 12 + half * 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    time = encodeTime(hour, minute, second);
    return true;
}

}  // namespace

std::string formatDateTimeParts(std::string_view pattern, const DateTimeParts& parts,
                                const RegionalSettings& settings) {
    // This is decided for the whole pattern before the loop, so in "h:nn am/pm" the hour is
    // already on a 12-hour clock.
    const bool twelveHour = hasDayHalfMarker(pattern);
    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        // The marker is taken before the letter runs, so its "a", "m" and "p" are never read as
        // fields.
        if (startsWithIgnoringCase(pattern, i, "am/pm") || startsWithIgnoringCase(pattern, i, "a/p")) {
            const std::size_t length = startsWithIgnoringCase(pattern, i, "am/pm") ? 5 : 3;
            // The half of the day uses the hour modulo 24, so a duration hour of 36 counts as
            // afternoon.
            appendDayHalf(out, pattern.substr(i, length), parts.hour % 24 >= 12);
            i += length;
            continue;
        }
        // "/" and ":" continue past the switch and leave afterHour as it is, so in "hh:mm" the
        // "mm" is minutes.
        if (c == '/') {
            out += settings.dateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += settings.timeSeparator;
            ++i;
            continue;
        }
        const char letter = asciiLower(c);
        std::size_t run = 1;
        while (i + run < pattern.size() && asciiLower(pattern[i + run]) == letter) ++run;
        // One letter writes without padding and two or more pad to two digits: day 5 is "5" for
        // "d" and "05" for "dd".
        const int width = run >= 2 ? 2 : 1;
        switch (letter) {
        case 'd':
            appendNumber(out, parts.day, width);
            afterHour = false;
            break;
        case 'm':
            appendNumber(out, afterHour ? parts.minute : parts.month, width);
            afterHour = false;
            break;
        case 'y':
            // "y" and "yy" give the last two digits (2010 becomes "10"); "yyy" and longer give
            // four.
            if (run <= 2)
                appendNumber(out, parts.year % 100, 2);
            else
                appendNumber(out, parts.year, 4);
            afterHour = false;
            break;
        case 'h': {
            int hour = parts.hour;
            if (twelveHour) {
                hour %= 12;
                // On a 12-hour clock, hour 0 becomes 12 and 13 becomes 1.
                if (hour == 0) hour = 12;
            }
            appendNumber(out, hour, width);
            afterHour = true;
            break;
        }
        case 'n':
            appendNumber(out, parts.minute, width);
            afterHour = false;
            break;
        case 's':
            appendNumber(out, parts.second, width);
            afterHour = false;
            break;
        case 'z':
            // Only three or more "z" pad to three digits, so "zz" writes 7 milliseconds as "7".
            appendNumber(out, parts.millisecond, run >= 3 ? 3 : 1);
            afterHour = false;
            break;
        default:
            // Any other run, letters included, is copied unchanged and leaves afterHour as it was.
            out.append(pattern.substr(i, run));
            break;
        }
        i += run;
    }
    return out;
}

std::string dateTimeToText(double value, const RegionalSettings& settings) {
    const DateTimeParts parts = decodeDateTime(value);
    std::string text = formatDateTimeParts(settings.shortDateFormat, parts, settings);
    // Any part of the time other than zero adds a blank and the long time, so a value of exactly
    // midnight shows only its date.
    if (parts.hour != 0 || parts.minute != 0 || parts.second != 0 || parts.millisecond != 0) {
        text += ' ';
        text += formatDateTimeParts(settings.longTimeFormat, parts, settings);
    }
    return text;
}

bool tryParseDateTimeText(std::string_view text, double& value, const RegionalSettings& settings) {
    text = withoutBlanks(text);
    std::size_t pos = 0;
    double date = 0;
    // With the date read, pos is either at the end or, after blanks, at the start of a time.
    // Anything else falls through to the time-only attempt.
    if (readDate(text, pos, settings, date)) {
        if (pos == text.size()) {
            value = date;
            return true;
        }
        if (text[pos] == ' ') {
            while (text[pos] == ' ') ++pos;
            double time = 0;
            if (readTime(text, pos, settings, time) && pos == text.size()) {
                // combineDateAndTime keeps the fraction running forwards for dates before the
                // epoch.
                value = combineDateAndTime(date, time);
                return true;
            }
        }
    }
    // not a date (the separators may be alike): perhaps a time of day alone
    pos = 0;
    double time = 0;
    if (readTime(text, pos, settings, time) && pos == text.size()) {
        value = time;
        return true;
    }
    return false;
}

}  // namespace values
