// One status line on a terminal's standard error, rewritten while a long step works and cleared
// before anything else is written. Nothing at all when standard error is not a terminal.
#pragma once

#include <cstdint>
#include <string>

// Turns the line on when wanted and standard error is a terminal that understands "\r" and
// erase-to-end-of-line (TERM is not "dumb"). Until then every call below does nothing.
void start_progress_line(bool wanted);
bool progress_line_on();

// True when a report now would be drawn: the line is on and the last draw is at least
// progress_interval old (the first report after a start or a clear always draws). Lets a hot loop
// skip building its text.
bool progress_due();
// Draws text as the status line when due, cut to the terminal's width; otherwise does nothing.
void report_progress(const std::wstring& text);
// Erases the line when one is shown. Call before writing anything else to stdout or stderr.
void clear_progress();

// Shows the line during one step and clears it when the step ends, by return or by a run_exit.
struct progress_phase {
    progress_phase() = default;
    ~progress_phase() { clear_progress(); }
    progress_phase(const progress_phase&) = delete;
    progress_phase& operator=(const progress_phase&) = delete;
};

// The texts of the two long steps, for their hooks.
// "scanning: 12,345 files, 4.2 GiB, in photos/2024" (the folder shown escaped)
std::wstring scan_progress_text(std::uint64_t files, std::uint64_t bytes,
                                const std::wstring& folder);
// "global search: 24 media, lower bound 23, 2.5 s of 10.0 s"; a count of 0 is left out.
std::wstring search_progress_text(std::uint64_t media, std::uint64_t lower_bound, double seconds,
                                  double limit_seconds);
// "image 2 of 17: 350 MiB of 702 MiB, 180 MiB/s"; no rate before a tenth of a second.
std::wstring image_progress_text(std::uint64_t medium, std::uint64_t media, std::uint64_t written,
                                 std::uint64_t total, double seconds);
