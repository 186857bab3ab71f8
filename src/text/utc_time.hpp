// Times as ISO 8601 text in UTC, the form the catalogue and the discs' indexes give them.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

// Appends "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970-01-01 UTC (proleptic Gregorian calendar;
// a year past 9999 takes more digits, one before year 0 a sign), without the C library's time
// zone state, so threads and locales do not matter.
void append_utc_time(std::string& out, std::int64_t seconds);

// The same, remembering the last day's date: the files of a catalogue share few days, and a
// million of them are written several times faster.
class utc_time_writer {
  public:
    void append_time(std::string& out, std::int64_t seconds);

  private:
    std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
    std::string date_;  // "YYYY-MM-DDT" of day_
};
