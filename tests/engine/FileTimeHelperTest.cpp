/*
 * Tests the file-time helpers, which convert 100-nanosecond ticks counted from 1601 into several
 * forms: comma text, UTC calendar fields, display text and day-number date-times that count from
 * 1899-12-30. The same tests cover EncodeDateTime and the Unix-millisecond conversions. Helpers in
 * the anonymous namespace build the inputs: Utc turns a UTC calendar time into a TFileTime through
 * timegm and FileTimeFromUnix, and Encode wraps EncodeDateTime and flags any date it rejects.
 * TScopedTimeZone and TScopedLocale pin TZ and the Qt locale for one scope, so zone-bound and
 * locale-bound expectations hold. Tests that set neither rely on the test program running in UTC
 * with the C locale.
 */
#include "engine/FileTimeHelper.h"
#include "tests/support/ScopedLocale.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

using platform::TFileTime;

namespace {

// Central European rules without the time-zone database: UTC+1 in winter, UTC+2 from the last
// Sunday of March to the last Sunday of October.
const char BerlinRules[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for the lifetime of the object and restores the previous zone afterwards.
class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const char* zone)
    {
        // getenv points into the environment, which the setenv below can replace, so the text is
        // copied into FPrevious before TZ is overwritten; tzset then makes localtime and the
        // helpers under test read the new rules at once.
        const char* previous = std::getenv("TZ");
        if (previous) {
            FPrevious = previous;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the saved zone, or removes TZ if it was unset before, and calls tzset so the next
    // test sees the earlier rules and not the cached ones.
    ~TScopedTimeZone()
    {
        if (FPrevious) {
            ::setenv("TZ", FPrevious->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Not copyable: two copies would each restore TZ in their destructors, and the later one could
    // undo a zone set in between.
    TScopedTimeZone(const TScopedTimeZone&) = delete;
    TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

private:
    // Empty when TZ was not set at construction, which tells the destructor to unset it rather
    // than set it to some value.
    std::optional<std::string> FPrevious;
};

using testing_support::TScopedLocale;

// timegm reads the fields as UTC whatever TZ says, so the result does not depend on the scoped
// zone; tm_year counts from 1900 and tm_mon from 0, e.g. (1970, 1, 1, 0, 0, 0) gives 0.
std::int64_t UnixSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return ::timegm(&fields);
}

// The file time of a UTC calendar time.
TFileTime Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
    int milliseconds = 0)
{
    // Whole seconds go through FileTimeFromUnix; milliseconds are added as 10000 ticks each, so
    // 789 ms adds 7,890,000 ticks, which keeps the result on an exact millisecond.
    return TFileTime::FromTicks(
        platform::FileTimeFromUnix(UnixSeconds(year, month, day, hour, minute, second), 0).Ticks() +
        std::uint64_t(milliseconds) * 10000);
}

// File times with this bit set are the ones FileTimeToSystemTime refuses and the display text
// shows as "Unknown.", as the tests below check.
constexpr std::uint64_t TopBit = std::uint64_t(1) << 63;

double Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
    int milliseconds = 0)
{
    const std::optional<double> value =
        EncodeDateTime(year, month, day, hour, minute, second, milliseconds);
    // A rejected date fails the calling test here; the NaN returned also makes any comparison made
    // with it fail instead of passing on a made-up value.
    EXPECT_TRUE(value.has_value());
    return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

// Offset of local time from UTC at this moment under the current TZ; tm_gmtoff is in seconds east
// of UTC, e.g. 7200 in Central European summer and 3600 in winter.
std::int64_t CurrentUtcOffsetSeconds()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return local.tm_gmtoff;
}

// Current time as a date-time through UnixMsToDateTime; calls before and after the code under test
// bound what it may return.
double NowBySystemClock()
{
    return UnixMsToDateTime(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                .count());
}

} // namespace

// The brace order is low half, then high half; each 32-bit half is printed as a signed number, so
// 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648.
TEST(FileTimeToCommaText, HalvesAreWrittenAsSignedNumbersLowHalfFirst)
{
    const struct {
        TFileTime Time;
        const char* Expected;
    } cases[] = {
        {{0xFFFFFFFFu, 0}, "-1,0"},
        {{0, 0}, "0,0"},
        {{1, 0x80000000u}, "1,-2147483648"},
        {{0x7FFFFFFFu, 30828000u}, "2147483647,30828000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTimeToCommaText(c.Time), c.Expected);
    }
}

// wDayOfWeek counts from Sunday as 0: 1601-01-01 gives 1 and 1970-01-01 gives 4. Ticks below a
// millisecond are dropped, so 9999 ticks still reads as millisecond 0.
TEST(FileTimeToSystemTime, SplitsTicksIntoUtcCalendarFields)
{
    const struct {
        std::uint64_t Ticks;
        TSystemTime Expected; // year, month, weekday, day, hour, minute, second, ms
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {9999, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {Utc(1970, 1, 1).Ticks(), {1970, 1, 4, 1, 0, 0, 0, 0}},
        {Utc(2000, 2, 29, 12, 34, 56, 789).Ticks(), {2000, 2, 2, 29, 12, 34, 56, 789}},
        {Utc(2100, 3, 1, 23, 59, 59, 999).Ticks(), {2100, 3, 1, 1, 23, 59, 59, 999}},
        {TopBit - 1, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ticks);
        TSystemTime time;
        // ASSERT ends this case at a failed conversion, before the fields of the unset result are
        // compared.
        ASSERT_TRUE(FileTimeToSystemTime(TFileTime::FromTicks(c.Ticks), time));
        EXPECT_EQ(time.wYear, c.Expected.wYear);
        EXPECT_EQ(time.wMonth, c.Expected.wMonth);
        EXPECT_EQ(time.wDayOfWeek, c.Expected.wDayOfWeek);
        EXPECT_EQ(time.wDay, c.Expected.wDay);
        EXPECT_EQ(time.wHour, c.Expected.wHour);
        EXPECT_EQ(time.wMinute, c.Expected.wMinute);
        EXPECT_EQ(time.wSecond, c.Expected.wSecond);
        EXPECT_EQ(time.wMilliseconds, c.Expected.wMilliseconds);
    }
}

// wYear is set to 42 as a marker: it must still be there after each refused conversion.
TEST(FileTimeToSystemTime, TopBitTimesFailAndLeaveTheResultAlone)
{
    // The values run from the top bit alone up to every bit set.
    for (std::uint64_t ticks : {TopBit, TopBit + 12345, ~std::uint64_t(0)}) {
        TSystemTime time;
        time.wYear = 42;
        EXPECT_FALSE(FileTimeToSystemTime(TFileTime::FromTicks(ticks), time));
        EXPECT_EQ(time.wYear, 42);
    }
}

// Times are compared as calendar fields to the millisecond, so ticks inside the same millisecond
// compare equal. Any time with the top bit set sorts after every valid one and equals any other
// such time.
TEST(CompareFileTimes, OrdersByCalendarFieldsDownToTheMillisecond)
{
    const std::uint64_t base = Utc(2023, 5, 10, 8, 0, 0).Ticks();
    const struct {
        std::uint64_t A;
        std::uint64_t B;
        int ExpectedSign;
    } cases[] = {
        // Same month and time of day, different days: the day decides.
        {Utc(2023, 5, 11, 8, 0, 0).Ticks(), Utc(2023, 5, 10, 8, 0, 0).Ticks(), 1},
        {Utc(2023, 5, 10, 23, 59, 59).Ticks(), Utc(2023, 5, 11).Ticks(), -1},
        {Utc(2022, 12, 31).Ticks(), Utc(2023, 1, 1).Ticks(), -1},
        // Less than a millisecond apart within the same millisecond: equal.
        {base, base + 9999, 0},
        {base + 9999, base, 0},
        {base, base, 0},
        // One tick apart across a millisecond boundary: different.
        {base + 9999, base + 10000, -1},
        {base + 10000, base, 1},
        // Times with the top bit set have a fixed place after every valid time.
        {TopBit, base, 1},
        {base, TopBit + 5, -1},
        {TopBit, TopBit + 1, 0},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " vs " << c.B);
        const int result = CompareFileTimes(TFileTime::FromTicks(c.A), TFileTime::FromTicks(c.B));
        // Maps any positive or negative result to 1 or -1, so only the sign is checked and not its
        // size.
        EXPECT_EQ((result > 0) - (result < 0), c.ExpectedSign);
    }
}

// An exact local midnight shows the date alone, while one millisecond past it already shows the
// time. Tick 0 is shown as a plain date, not as a missing time.
TEST(FileTimeToDisplayText, ShowsLocalDateAndTimeAndLeavesOutAnExactMidnight)
{
    // The test program runs with the C locale: "d MMM yyyy" and "HH:mm:ss" (its zone field is
    // left out).
    const struct {
        TFileTime Time;
        const char* Expected;
    } cases[] = {
        {Utc(2023, 7, 1, 14, 30, 5), "1 Jul 2023 14:30:05"},
        {Utc(2023, 7, 1), "1 Jul 2023"},
        {Utc(2023, 7, 1, 0, 0, 0, 1), "1 Jul 2023 00:00:00"},
        {Utc(2023, 7, 1, 0, 0, 1), "1 Jul 2023 00:00:01"},
        {TFileTime {}, "1 Jan 1601"},
        {TFileTime::FromTicks(TopBit), "Unknown."},
        {TFileTime {0xFFFFFFFFu, 0xFFFFFFFFu}, "Unknown."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTimeToDisplayText(c.Time), c.Expected);
    }
}

// The offset comes from the file's own date: 12:00 UTC is 14:00 in July and 13:00 in January. At
// 01:00 UTC on 2023-03-26 the local clock jumps from 01:59:59 to 03:00:00.
TEST(FileTimeToDisplayText, FollowsTheSummerTimeRulesOfTheFilesOwnDate)
{
    TScopedTimeZone zone(BerlinRules);
    const struct {
        TFileTime Time;
        const char* Expected;
    } cases[] = {
        {Utc(2023, 7, 1, 12, 0, 0), "1 Jul 2023 14:00:00"},
        {Utc(2023, 1, 15, 12, 0, 0), "15 Jan 2023 13:00:00"},
        // Local midnight, summer and winter: the time is left out.
        {Utc(2023, 6, 30, 22, 0, 0), "1 Jul 2023"},
        {Utc(2023, 1, 14, 23, 0, 0), "15 Jan 2023"},
        // UTC midnight is not local midnight.
        {Utc(2023, 7, 1), "1 Jul 2023 02:00:00"},
        // The change to summer time on 2023-03-26 at 01:00 UTC.
        {Utc(2023, 3, 26, 0, 59, 59), "26 Mar 2023 01:59:59"},
        {Utc(2023, 3, 26, 1, 0, 0), "26 Mar 2023 03:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTimeToDisplayText(c.Time), c.Expected);
    }
}

TEST(FileTimeToDisplayText, UsesTheLocaleFormatsWithoutATimeZoneField)
{
    const TFileTime afternoon = Utc(2023, 7, 1, 14, 30, 5);
    const struct {
        const char16_t* Locale;
        const char* Expected;
    } cases[] = {
        {u"en_US", "7/1/2023 2:30:05\u202fPM"},
        {u"de_DE", "01.07.2023 14:30:05"},
        {u"en_GB", "01/07/2023 14:30:05"},
    };
    for (const auto& c : cases) {
        TScopedLocale locale(QString::fromUtf16(c.Locale));
        // Each pass runs under its own scoped locale, so the format comes from that locale alone.
        const std::string text = FileTimeToDisplayText(afternoon);
        // Qt versions differ in the blank before "PM"; compare with either.
        std::string expected = c.Expected;
        // If the text has an ASCII space before "PM", the narrow no-break space in the expectation
        // is swapped for a plain space, so either Qt form passes.
        if (text.find(" PM") != std::string::npos) {
            expected.replace(expected.find("\u202f"), std::string("\u202f").size(), " ");
        }
        EXPECT_EQ(text, expected) << QString::fromUtf16(c.Locale).toStdString();
        // Guards against a zone name slipping in from a long time format.
        EXPECT_EQ(text.find("UTC"), std::string::npos);
    }
}

// Two-digit years are widened to four, so 1965 and 2065 stay apart in every locale listed.
TEST(FileTimeToDisplayText, DatesOfDifferentCenturiesNeverLookTheSame)
{
    // Years a century apart, and the first and last years of the two-digit forms.
    const struct {
        const char16_t* Locale;
        TFileTime Time;
        const char* Expected;
    } cases[] = {
        {u"de_DE", Utc(1965, 6, 1), "01.06.1965"},
        {u"de_DE", Utc(2065, 6, 1), "01.06.2065"},
        {u"de_DE", Utc(2199, 12, 31), "31.12.2199"},
        {u"de_DE", Utc(1901, 12, 13), "13.12.1901"},
        {u"en_US", Utc(1965, 6, 1), "6/1/1965"},
        {u"en_US", Utc(2065, 6, 1), "6/1/2065"},
        {u"fr_FR", Utc(1965, 6, 1), "01/06/1965"},
        {u"tr_TR", Utc(2065, 6, 1), "1.06.2065"},
        {u"ja_JP", Utc(1965, 6, 1), "1965/06/01"},
        {u"C", Utc(2065, 6, 1), "1 Jun 2065"},
    };
    for (const auto& c : cases) {
        TScopedLocale locale(QString::fromUtf16(c.Locale));
        EXPECT_EQ(FileTimeToDisplayText(c.Time), c.Expected)
            << QString::fromUtf16(c.Locale).toStdString();
    }
}

// Each locale keeps its own order and separators and only the year field becomes "yyyy"; the
// quoted 'г' in bg_BG passes through untouched.
TEST(ShortDateFormat, IsTheLocalesShortFormatWithAFourDigitYear)
{
    const struct {
        const char* Locale;
        const char16_t* Expected;
    } cases[] = {
        {"de_DE", u"dd.MM.yyyy"},
        {"en_US", u"M/d/yyyy"},
        {"fr_FR", u"dd/MM/yyyy"},
        {"tr_TR", u"d.MM.yyyy"},
        {"ja_JP", u"yyyy/MM/dd"},
        {"C", u"d MMM yyyy"},
        {"ko_KR", u"yyyy. M. d."},
        // Quoted text stays as it is.
        {"bg_BG", u"d.MM.yyyy 'г'."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ShortDateFormat(QLocale(QString::fromLatin1(c.Locale))), QString::fromUtf16(c.Expected))
            << c.Locale;
    }
}

TEST(FileTimeToLocalDateTime, ZeroGivesZeroAndValidTimesGiveDaysSince1899)
{
    // A zero file time gives 0.0 rather than a date in 1601; tick 1 further down shows what a
    // nonzero tick that close to zero gives.
    EXPECT_EQ(FileTimeToLocalDateTime(TFileTime {}), 0.0);
    // TZ is UTC in the test program.
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(Utc(2000, 1, 1, 18, 0, 0)), 36526.75);
    EXPECT_EQ(FileTimeToLocalDateTime(Utc(1899, 12, 30, 6)), 0.25);
    EXPECT_DOUBLE_EQ(
        FileTimeToLocalDateTime(Utc(2000, 1, 1, 0, 0, 0, 500)), 36526.0 + 500.0 / 86400000.0);
    // Ticks below a millisecond are dropped.
    EXPECT_EQ(
        FileTimeToLocalDateTime(TFileTime::FromTicks(Utc(2000, 1, 1).Ticks() + 9999)), 36526.0);
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(TFileTime::FromTicks(1)), Encode(1601, 1, 1));
}

// Both dates are shifted by the offset in force now, not by the summer or winter offset of their
// own dates as the display text is.
TEST(FileTimeToLocalDateTime, ShiftsEveryDateByTheOffsetInForceNow)
{
    TScopedTimeZone zone(BerlinRules);
    const std::int64_t offsetBefore = CurrentUtcOffsetSeconds();
    const double summer = FileTimeToLocalDateTime(Utc(2023, 7, 1, 12, 0, 0));
    const double winter = FileTimeToLocalDateTime(Utc(2023, 1, 15, 12, 0, 0));
    // If a summer-time change falls between the two readings, the expected shift is unclear, so
    // the test is skipped.
    if (CurrentUtcOffsetSeconds() != offsetBefore) {
        GTEST_SKIP() << "the zone's offset changed while the test ran";
    }
    // Seconds become days: 7200 s gives 7200 / 86400 = 1/12 of a day.
    const double shift = double(offsetBefore) / 86400.0;
    EXPECT_NEAR(summer, Encode(2023, 7, 1, 12) + shift, 1e-9);
    EXPECT_NEAR(winter, Encode(2023, 1, 15, 12) + shift, 1e-9);
}

// Times that cannot be converted give the current date-time, so each result must fall between the
// two clock readings taken around the call.
TEST(FileTimeToLocalDateTime, TimesThatCannotBeConvertedGiveTheCurrentDateTime)
{
    const struct {
        const char* Zone;
        std::uint64_t Ticks;
    } cases[] = {
        {"UTC", TopBit},
        {"UTC", ~std::uint64_t(0)},
        // Shifted before 1601 by a zone west of UTC.
        {"EST5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Zone);
        // EST5 is five hours west of UTC, so tick 1 moved to local time falls before 1601.
        TScopedTimeZone zone(c.Zone);
        const double before = NowBySystemClock();
        const double result = FileTimeToLocalDateTime(TFileTime::FromTicks(c.Ticks));
        const double after = NowBySystemClock();
        EXPECT_GE(result, before);
        EXPECT_LE(result, after);
    }
}

TEST(FileTimeToLocalDateTime, DatesPastTheYear9999KeepTheirRealValue)
{
    // TZ is UTC in the test program: the date-times go on day by day past 9999-12-31.
    const double lastDay = Encode(9999, 12, 31);
    // Past 9999-12-31 the values go on one day at a time, even though EncodeDateTime refuses years
    // above 9999.
    EXPECT_EQ(FileTimeToLocalDateTime(Utc(10000, 1, 1)), lastDay + 1.0);
    EXPECT_EQ(FileTimeToLocalDateTime(Utc(10000, 1, 1, 12)), lastDay + 1.5);
    const double year10500 = FileTimeToLocalDateTime(Utc(10500, 3, 1));
    const double year10600 = FileTimeToLocalDateTime(Utc(10600, 3, 1));
    EXPECT_EQ(FileTimeToLocalDateTime(Utc(10500, 3, 2)), year10500 + 1.0);
    // A hundred years apart: more than 99 years of 365 days and fewer than 101 years of 366 days.
    EXPECT_GT(year10600, year10500 + 365.0 * 99);
    EXPECT_LT(year10600, year10500 + 366.0 * 101);
    // The last time the calendar split takes.
    const double last = FileTimeToLocalDateTime(TFileTime::FromTicks(TopBit - 1));
    EXPECT_GT(last, year10600);
    EXPECT_GT(last, NowBySystemClock() + 365.0 * 28000);
}

TEST(NowAsDateTime, IsTheCurrentLocalTime)
{
    TScopedTimeZone zone(BerlinRules);
    const double before = NowBySystemClock();
    const double now = NowAsDateTime();
    const double after = NowBySystemClock();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // Central European local time is one or two hours ahead of UTC.
    const auto utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // 25569 is the date-time of Unix time 0 in UTC (see UnixConversions) and 86,400,000 ms make a
    // day, so this is the UTC date-time now.
    const double utc = 25569.0 + double(utcMs) / 86400000.0;
    // Local minus UTC must lie between 0.9 and 2.1 hours, which covers both the winter and the
    // summer offset.
    EXPECT_GT(now - utc, 0.9 / 24);
    EXPECT_LT(now - utc, 2.1 / 24);
}

TEST(EncodeDateTime, CountsDaysFrom1899AndRejectsImpossibleFields)
{
    EXPECT_EQ(Encode(1899, 12, 30), 0.0);
    EXPECT_EQ(Encode(2000, 1, 1, 12), 36526.5);
    // The day number counts down to -1 and the time of day counts forward: -1 + 18/24 = -0.25.
    EXPECT_EQ(Encode(1899, 12, 29, 18), -0.25);
    EXPECT_EQ(Encode(2024, 2, 29), Encode(2024, 2, 28) + 1.0);
    // Year 1 is the lowest year accepted; year 0 and year 10000 are refused below.
    EXPECT_EQ(Encode(1, 1, 1), -693593.0);

    // Each row breaks one rule: a nonexistent day (1900 is not a leap year), a month, day or time
    // field out of range, or a year outside 1 to 9999.
    const struct {
        int Year, Month, Day, Hour, Minute, Second, Milliseconds;
    } invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0, 0},
        {2023, 13, 1, 0, 0, 0, 0},
        {2023, 0, 1, 0, 0, 0, 0},
        {2023, 4, 31, 0, 0, 0, 0},
        {2023, 1, 0, 0, 0, 0, 0},
        {2023, 1, 1, 24, 0, 0, 0},
        {2023, 1, 1, 0, 60, 0, 0},
        {2023, 1, 1, 0, 0, 60, 0},
        {2023, 1, 1, 0, 0, 0, 1000},
        {0, 1, 1, 0, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0, 0},
        {2023, 1, 1, -1, 0, 0, 0},
    };
    for (const auto& c : invalid) {
        EXPECT_FALSE(
            EncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Milliseconds))
            << c.Year << "-" << c.Month << "-" << c.Day << " " << c.Hour << ":" << c.Minute << ":"
            << c.Second << "." << c.Milliseconds;
    }
}

TEST(UnixConversions, FollowTheZoneRulesOfTheDateBothWays)
{
    {
        // UTC: plain arithmetic.
        EXPECT_EQ(UnixMsToDateTime(0), 25569.0);
        // -86400000 / 4 ms is minus six hours: 25569 - 0.25 = 25568.75.
        EXPECT_EQ(UnixMsToDateTime(-86400000 / 4), 25568.75);
        EXPECT_EQ(DateTimeToUnixMs(25569.5), 43200000);
        // One millisecond before 1970 gives -1, so the conversion does not round toward zero by
        // dropping the sign.
        EXPECT_EQ(DateTimeToUnixMs(Encode(1969, 12, 31, 23, 59, 59, 999)), -1);
    }
    TScopedTimeZone zone(BerlinRules);
    const std::int64_t summerNoonUtc = UnixSeconds(2023, 7, 1, 12, 0, 0) * 1000;
    const std::int64_t winterNoonUtc = UnixSeconds(2023, 1, 15, 12, 0, 0) * 1000 + 250;
    // Under the Berlin rules each date uses its own offset: summer noon UTC is 14:00 local, winter
    // noon is 13:00.
    EXPECT_DOUBLE_EQ(UnixMsToDateTime(summerNoonUtc), Encode(2023, 7, 1, 14));
    EXPECT_DOUBLE_EQ(UnixMsToDateTime(winterNoonUtc), Encode(2023, 1, 15, 13, 0, 0, 250));
    EXPECT_EQ(DateTimeToUnixMs(Encode(2023, 7, 1, 14)), summerNoonUtc);
    EXPECT_EQ(DateTimeToUnixMs(Encode(2023, 1, 15, 13, 0, 0, 250)), winterNoonUtc);
    // A round trip brings each value back to the same millisecond.
    for (std::int64_t ms : {summerNoonUtc, winterNoonUtc, std::int64_t(0)}) {
        EXPECT_EQ(DateTimeToUnixMs(UnixMsToDateTime(ms)), ms);
    }
}

TEST(UnixConversions, ValuesOutsideTheCalendarAreRejected)
{
    // NaN, infinities and values far outside the calendar; -693594 is one day before 0001-01-01,
    // which the EncodeDateTime test gives as -693593.
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e9,
        -1e9, 2958466.0, -693594.0};
    for (double value : cases) {
        EXPECT_FALSE(DateTimeToUnixMs(value)) << value;
        // A value that cannot be converted gives empty text rather than a date.
        EXPECT_EQ(DateTimeToDisplayText(value), "") << value;
    }
}

TEST(DateTimeToDisplayText, UsesTheFormOfFileTimes)
{
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        {36526.5, "1 Jan 2000 12:00:00"},
        {36526.0, "1 Jan 2000"},
        {0.0, "30 Dec 1899"},
        {-0.25, "29 Dec 1899 18:00:00"},
        // A value a hair below midnight rounds to the millisecond, then to the next day.
        {36527.0 - 1e-10, "2 Jan 2000"},
    };
    // 36527 - 1e-10 days is under a millionth of a millisecond short of midnight, so it rounds to
    // 36527.0 and is shown as the date alone.
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToDisplayText(c.Value), c.Expected) << c.Value;
    }
}
