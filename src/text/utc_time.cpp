// Seconds since 1970 as a calendar date and time of day in UTC.
#include "text/utc_time.hpp"

namespace {

// Splits a count of seconds into a whole day and the seconds left in it, turns the day into a
// calendar date by integer arithmetic, and appends both as text. The time of day relies on day_of
// rounding downwards, which keeps the remainder within 0 to 86399. append_utc_time works out the
// date on each call, while utc_time_writer keeps its text until the day changes.
constexpr std::int64_t seconds_a_day = 86400;
// Days in the 400-year cycle of the Gregorian calendar, and from 0000-03-01 to 1970-01-01.
constexpr std::int64_t days_an_era = 146097;
constexpr std::int64_t epoch_shift = 719468;

// "00" to "99", two characters each.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

struct civil_date {
    std::int64_t year;
    unsigned month, day;
};

// Howard Hinnant's days-to-civil algorithm: years begin in March, so the leap day ends a year.
civil_date civil_from_days(std::int64_t days) {
    days += epoch_shift;
    // Division truncates towards zero, so negative days are shifted first: -1 gives era -1 and
    // day_of_era 146096.
    const std::int64_t era = (days >= 0 ? days : days - (days_an_era - 1)) / days_an_era;
    const std::int64_t day_of_era = days - era * days_an_era;
    // Takes out the leap days gone by, so that dividing by 365 gives a year from 0 to 399.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Five months from March span 153 days. For 1970-01-01 day_of_year is 306, which gives
    // shifted_month 10, month 1 and day 306 - 306 + 1 = 1.
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const unsigned month =
        static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // January and February close a March-based year, so they count to the next calendar year.
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// value must be at most 99, or the read leaves the table.
void append_two(std::string& out, unsigned value) {
    out.append(digit_pairs + std::size_t{2} * value, 2);
}

// Whole days towards minus infinity, so a time before 1970 keeps a positive time of day.
std::int64_t day_of(std::int64_t seconds) {
    // -1 gives day 0 - 1 = -1, leaving 86399 seconds: 1969-12-31T23:59:59Z.
    return seconds / seconds_a_day - (seconds % seconds_a_day < 0 ? 1 : 0);
}

// "YYYY-MM-DDT".
void append_date(std::string& out, std::int64_t day) {
    const civil_date date = civil_from_days(day);
    std::int64_t year = date.year;
    if (year < 0) {
        out += '-';
        year = -year;
    }
    // Two pairs pad to four digits, so year 33 becomes 0033; a larger year would index past the
    // table.
    if (year <= 9999) {
        append_two(out, static_cast<unsigned>(year / 100));
        append_two(out, static_cast<unsigned>(year % 100));
    } else {
        out += std::to_string(year);
    }
    out += '-';
    append_two(out, date.month);
    out += '-';
    append_two(out, date.day);
    out += 'T';
}

// "HH:MM:SSZ".
void append_time_of_day(std::string& out, std::int64_t seconds, std::int64_t day) {
    const auto rest = static_cast<std::size_t>(seconds - day * seconds_a_day);
    char text[9] = {digit_pairs[2 * (rest / 3600)],    digit_pairs[2 * (rest / 3600) + 1],    ':',
                    digit_pairs[2 * (rest / 60 % 60)], digit_pairs[2 * (rest / 60 % 60) + 1], ':',
                    digit_pairs[2 * (rest % 60)],      digit_pairs[2 * (rest % 60) + 1],      'Z'};
    out.append(text, sizeof text);
}

}  // namespace

void append_utc_time(std::string& out, std::int64_t seconds) {
    const std::int64_t day = day_of(seconds);
    append_date(out, day);
    append_time_of_day(out, seconds, day);
}

void utc_time_writer::append_time(std::string& out, std::int64_t seconds) {
    const std::int64_t day = day_of(seconds);
    // day_ starts at a value no quotient by 86400 can reach, so the first call builds the date.
    if (day != day_) {
        date_.clear();
        append_date(date_, day);
        day_ = day;
    }
    out += date_;
    append_time_of_day(out, seconds, day);
}
