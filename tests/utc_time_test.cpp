// Times as ISO 8601 text in UTC, checked against dates worked out by hand.
#include "text/utc_time.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(utc_time, dates_and_times_of_day) {
    struct time_case {
        std::int64_t seconds;
        const char* text;
    };
    const time_case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {951782400, "2000-02-29T00:00:00Z"},   // the leap day of a year divisible by 400
        {4107542399, "2100-02-28T23:59:59Z"},  // 2100 has none
        {-1, "1969-12-31T23:59:59Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
    };
    utc_time_writer writer;
    for (const time_case& row : cases) {
        SCOPED_TRACE(row.seconds);
        std::string plain, remembered;
        append_utc_time(plain, row.seconds);
        writer.append_time(remembered, row.seconds);
        EXPECT_EQ(plain, row.text);
        EXPECT_EQ(remembered, row.text);
    }
}
