/*
 * Converts between file times (100-nanosecond ticks since 1601-01-01), date-times (a double of
 * days since 1899-12-30 whose fraction is the time of day) and Unix milliseconds, and formats
 * times as local display text. Calendar work runs on days since 1970-01-01 through DaysFromCivil
 * and CivilFromDays, with FloorDiv so that times before 1970 split into a day and a non-negative
 * time of day. Local offsets come from localtime_r's tm_gmtoff. FileTimeToLocalDateTime applies
 * the offset in force now, while UnixMsToDateTime applies the offset at the moment converted.
 * Display text pairs the locale's short date, widened to four-digit years, with its long time
 * format stripped of the zone field.
 */
#include "engine/FileTimeHelper.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <cmath>
#include <ctime>

namespace {

// File-time ticks are 100 ns long, so a millisecond holds 10000 of them.
constexpr std::int64_t TicksPerMillisecond = 10000;
constexpr std::int64_t MillisecondsPerDay = 86400000;
// Days from 1970-01-01 back to 1899-12-30, the day a date-time counts from.
constexpr std::int64_t DateTimeDaysBeforeUnixEpoch = 25569;
// Days from 1601-01-01, where file times start, to 1970-01-01.
constexpr std::int64_t FileTimeDaysBeforeUnixEpoch = 134774;
// The date-times of 0001-01-01 00:00 and of 10000-01-01 00:00 (the first value past the range).
constexpr double FirstValidDateTime = -693593.0;
constexpr double EndOfValidDateTimes = 2958466.0;

const char UnknownText[] = "Unknown.";

// Rounds toward negative infinity, unlike the / operator: FloorDiv(-1, 86400000) is -1, so one
// millisecond before 1970 falls on day -1 at 86399999 ms rather than on day 0 with a negative
// remainder.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counts years from March so that a leap day ends the year. Worked example: 1970-01-01 becomes
    // year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080
    // - 719468 gives 0.
    year -= month <= 2 ? 1 : 0;
    // Rounds the 400-year era down for negative years as well.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct TCivilDate {
    std::int64_t Year;
    unsigned Month;
    unsigned Day;
};

// The calendar date of a count of days since 1970-01-01.
TCivilDate CivilFromDays(std::int64_t days)
{
    // The inverse of DaysFromCivil: day 0 is shifted back to day 719468 of the March-based count,
    // and year, month and day are taken apart in the same way.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The three divisions remove the leap days inside the era, so that day 365 of a leap year
    // still belongs to that year.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 here is March and month 11 is February.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = unsigned(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const unsigned month = unsigned(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February count toward the following calendar year in the March-based scheme, so
    // they take one year more.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// A date-time from milliseconds since 1970-01-01 of the same clock (local or UTC).
double DateTimeFromUnixMs(std::int64_t milliseconds)
{
    // The fraction is always in [0, 1). For example, -43200000 ms (1969-12-31 12:00) gives day -1,
    // plus 43200000 ms, which is 25568.5.
    const std::int64_t days = FloorDiv(milliseconds, MillisecondsPerDay);
    const std::int64_t millisecondsOfDay = milliseconds - days * MillisecondsPerDay;
    return double(days + DateTimeDaysBeforeUnixEpoch) +
        double(millisecondsOfDay) / double(MillisecondsPerDay);
}

// The offset of local time from UTC, in seconds, at the given moment.
std::int64_t UtcOffsetAt(std::time_t moment)
{
    std::tm local {};
    // When localtime_r fails, the offset is 0 and the time is treated as UTC.
    if (!::localtime_r(&moment, &local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

// The locale's long time format without its time-zone field: the field's letters, brackets
// that held only the field, and the blanks before it go.
QString TimeFormatWithoutZone(const QString& format)
{
    // For example, "HH:mm:ss (t)" becomes "HH:mm:ss": the bracket that held only the field is
    // removed together with its closing bracket, and then the blank before it goes.
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            continue;
        }
        // A t inside quotes is literal text and is kept.
        if (quoted || c != u't') {
            result += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == u't') {
            ++i;
        }
        if (result.endsWith(u'(') && i + 1 < format.size() && format.at(i + 1) == u')') {
            result.chop(1);
            ++i;
        }
        // Only blanks before the field are dropped. Text after the field remains, and trimmed()
        // later removes any blank left at the start when the field came first.
        while (!result.isEmpty() && result.back().isSpace()) {
            result.chop(1);
        }
    }
    return result.trimmed();
}

std::string LocalDisplayText(
    int year, int month, int day, int hour, int minute, int second, int milliseconds)
{
    const QLocale locale;
    QString text = locale.toString(QDate(year, month, day), ShortDateFormat(locale));
    // At exactly midnight only the date is shown, so a date without a time reads as a plain date.
    if (hour != 0 || minute != 0 || second != 0 || milliseconds != 0) {
        text += u' ';
        text += locale.toString(QTime(hour, minute, second, milliseconds),
            TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
    }
    return text.toStdString();
}

} // namespace

QString ShortDateFormat(const QLocale& locale)
{
    // Every run of the year's letter outside quotes ("yy" in most short formats) becomes
    // "yyyy"; quoted text (two quotes stand for one) is left as it is.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // The quote toggles before the test, so both the opening and the closing quote are copied. Two
    // quotes in a row toggle twice and leave the state unchanged. For example, "d/M/yy" becomes
    // "d/M/yyyy", and a lone "y" also becomes "yyyy".
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
        }
        if (quoted || c != u'y') {
            result += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == u'y') {
            ++i;
        }
        result += QStringLiteral("yyyy");
    }
    return result;
}

bool FileTimeToSystemTime(const platform::TFileTime& fileTime, TSystemTime& out)
{
    const std::uint64_t ticks = fileTime.Ticks();
    // Ticks with the top bit set would be negative as int64, so they give false and out is left
    // unchanged.
    if (ticks >> 63 != 0) {
        return false;
    }
    const std::int64_t milliseconds = std::int64_t(ticks) / TicksPerMillisecond;
    // The ticks are non-negative here, so plain division and remainder already floor.
    const std::int64_t days = milliseconds / MillisecondsPerDay;
    std::int64_t rest = milliseconds % MillisecondsPerDay;
    // File time 0 becomes day -134774, which is 1601-01-01.
    const std::int64_t unixDays = days - FileTimeDaysBeforeUnixEpoch;
    const TCivilDate date = CivilFromDays(unixDays);

    TSystemTime time;
    time.wYear = std::uint16_t(date.Year);
    time.wMonth = std::uint16_t(date.Month);
    time.wDay = std::uint16_t(date.Day);
    // 1970-01-01 was a Thursday.
    time.wDayOfWeek = std::uint16_t(((unixDays + 4) % 7 + 7) % 7);
    time.wHour = std::uint16_t(rest / 3600000);
    rest %= 3600000;
    time.wMinute = std::uint16_t(rest / 60000);
    rest %= 60000;
    time.wSecond = std::uint16_t(rest / 1000);
    time.wMilliseconds = std::uint16_t(rest % 1000);
    out = time;
    return true;
}

std::string FileTimeToCommaText(const platform::TFileTime& fileTime)
{
    // Each 32-bit half is printed as signed, so a half of 0xFFFFFFFF appears as -1.
    return std::to_string(std::int32_t(fileTime.dwLowDateTime)) + "," +
        std::to_string(std::int32_t(fileTime.dwHighDateTime));
}

std::uint64_t FileTimeMilliseconds(const platform::TFileTime& fileTime)
{
    // Truncates, so ticks 10000 to 19999 are all 1 ms, and CompareFileTimes calls such times
    // equal.
    return fileTime.Ticks() / TicksPerMillisecond;
}

std::int32_t CompareFileTimes(const platform::TFileTime& a, const platform::TFileTime& b)
{
    // Whole milliseconds since 1601 order times exactly as their calendar fields down to the
    // millisecond do, and give times with the top bit set a fixed place too.
    const std::uint64_t left = FileTimeMilliseconds(a);
    const std::uint64_t right = FileTimeMilliseconds(b);
    if (left < right) {
        return -1;
    }
    return left > right ? 1 : 0;
}

std::string FileTimeToDisplayText(const platform::TFileTime& fileTime)
{
    TSystemTime utc;
    if (!FileTimeToSystemTime(fileTime, utc)) {
        return UnknownText;
    }
    // tm has no field for fractions of a second, so the milliseconds are taken from the UTC split
    // instead.
    const std::int64_t ticks = std::int64_t(fileTime.Ticks());
    const std::time_t unixSeconds = std::time_t(
        ticks / platform::FileTimeTicksPerSecond - platform::UnixEpochInFileTimeSeconds);
    std::tm local {};
    if (!::localtime_r(&unixSeconds, &local)) {
        return UnknownText;
    }
    return LocalDisplayText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
        local.tm_min, local.tm_sec, utc.wMilliseconds);
}

double FileTimeToLocalDateTime(const platform::TFileTime& fileTime)
{
    // A zero file time maps to 0.0, which is 1899-12-30 00:00.
    if (fileTime.IsZero()) {
        return 0.0;
    }
    const std::uint64_t ticks = fileTime.Ticks();
    // A time that is out of range, or one that overflows or falls before 1601 once shifted to
    // local time, gives the current time instead.
    if (ticks >> 63 != 0) {
        return NowAsDateTime();
    }
    // The offset in use is today's, so a file time on the other side of a daylight-saving change
    // is shifted by an hour that was not in force at the time.
    const std::int64_t offsetTicks =
        UtcOffsetAt(std::time(nullptr)) * platform::FileTimeTicksPerSecond;
    std::int64_t localTicks = 0;
    if (__builtin_add_overflow(std::int64_t(ticks), offsetTicks, &localTicks) || localTicks < 0) {
        return NowAsDateTime();
    }
    // Whole local milliseconds since 1601, counted from 1899-12-30: the real value for every
    // time the calendar split accepts, also past the year 9999.
    const std::int64_t localMilliseconds = localTicks / TicksPerMillisecond;
    return DateTimeFromUnixMs(localMilliseconds - FileTimeDaysBeforeUnixEpoch * MillisecondsPerDay);
}

double NowAsDateTime()
{
    std::timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // UnixMsToDateTime adds the local offset, so the result is local wall-clock time.
    return UnixMsToDateTime(std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

double TodayAsDateTime()
{
    // Because the fraction is the time of day and is never negative, flooring gives today's
    // midnight.
    return std::floor(NowAsDateTime());
}

std::string DateTimeToDisplayText(double dateTime)
{
    // Rejects NaN, infinities and anything outside years 1 to 9999.
    if (!std::isfinite(dateTime) || dateTime < FirstValidDateTime ||
        dateTime >= EndOfValidDateTimes) {
        return {};
    }
    // Rounds to the nearest millisecond. For example, 0.5 becomes 43200000, which is 12:00.
    const std::int64_t total = std::llround(dateTime * double(MillisecondsPerDay));
    const std::int64_t days = FloorDiv(total, MillisecondsPerDay);
    std::int64_t rest = total - days * MillisecondsPerDay;
    const TCivilDate date = CivilFromDays(days - DateTimeDaysBeforeUnixEpoch);
    // A value just below EndOfValidDateTimes can round up to 10000-01-01, so the year is checked
    // again after rounding.
    if (date.Year > 9999) {
        return {};
    }
    const int hour = int(rest / 3600000);
    rest %= 3600000;
    const int minute = int(rest / 60000);
    rest %= 60000;
    return LocalDisplayText(int(date.Year), int(date.Month), int(date.Day), hour, minute,
        int(rest / 1000), int(rest % 1000));
}

std::optional<double> EncodeDateTime(
    int year, int month, int day, int hour, int minute, int second, int milliseconds)
{
    // Days are checked against leap years. For example, 1900-02-29 is rejected because 1900 is not
    // a leap year, since it divides by 100 but not by 400.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || milliseconds < 0 || milliseconds > 999) {
        return std::nullopt;
    }
    const std::int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
    const std::int64_t millisecondsOfDay =
        ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000 + milliseconds;
    // For example, 1899-12-30 00:00 gives day -25569, which is 0.0.
    return DateTimeFromUnixMs(days * MillisecondsPerDay + millisecondsOfDay);
}

double UnixMsToDateTime(std::int64_t unixMilliseconds)
{
    // The offset is looked up for the floored second, so a time just before 1970 uses the offset
    // of the second that contains it.
    const std::time_t seconds = std::time_t(FloorDiv(unixMilliseconds, 1000));
    std::int64_t local = 0;
    // If adding the offset would overflow, the UTC value is used unchanged.
    if (__builtin_add_overflow(unixMilliseconds, UtcOffsetAt(seconds) * 1000, &local)) {
        local = unixMilliseconds;
    }
    return DateTimeFromUnixMs(local);
}

std::optional<std::int64_t> DateTimeToUnixMs(double dateTime)
{
    if (!std::isfinite(dateTime) || dateTime < FirstValidDateTime ||
        dateTime >= EndOfValidDateTimes) {
        return std::nullopt;
    }
    const std::int64_t total = std::llround(dateTime * double(MillisecondsPerDay));
    const std::int64_t days = FloorDiv(total, MillisecondsPerDay);
    const std::int64_t millisecondsOfDay = total - days * MillisecondsPerDay;
    const TCivilDate date = CivilFromDays(days - DateTimeDaysBeforeUnixEpoch);

    std::tm local {};
    local.tm_year = int(date.Year - 1900);
    local.tm_mon = int(date.Month) - 1;
    local.tm_mday = int(date.Day);
    // mktime takes whole seconds, so the milliseconds are added back after the conversion.
    local.tm_hour = int(millisecondsOfDay / 3600000);
    local.tm_min = int(millisecondsOfDay / 60000 % 60);
    local.tm_sec = int(millisecondsOfDay / 1000 % 60);
    // -1 leaves the choice of daylight saving to mktime, following the local rules for that date.
    local.tm_isdst = -1;
    // mktime sets the day of the week only when it succeeds; -1 is a valid time_t.
    local.tm_wday = -1;
    const std::time_t seconds = std::mktime(&local);
    if (local.tm_wday < 0) {
        return std::nullopt;
    }
    return std::int64_t(seconds) * 1000 + millisecondsOfDay % 1000;
}
