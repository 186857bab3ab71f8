// The status line's state, its throttle and the terminal control it writes.
#include "text/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>

#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// A few redraws a second: readable, and cheap however often the steps report.
constexpr std::chrono::milliseconds progress_interval{250};
constexpr std::size_t fallback_columns = 80;
// Back to the first column, then the terminal's erase from the cursor to the end of the line.
const char* const erase_line = "\r\033[K";

// shown tells whether there is a line on the terminal to erase; drawn_once tells whether last_draw
// holds a time the throttle may measure from. They differ because clear_progress resets drawn_once
// even when nothing is shown.
struct line_state {
    bool on = false;
    bool shown = false;
    bool drawn_once = false;
    clock_type::time_point last_draw;
};

line_state& state() {
    static line_state instance;
    return instance;
}

std::size_t terminal_columns() {
    // A terminal may report a width of 0, which counts as unknown. The result is thus at least 1,
    // and the subtraction in fitted cannot wrap around.
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallback_columns;
}

// Cut so the line never wraps (a wrapped line cannot be erased with one "\r"). Characters
// outside ASCII count as two columns, the widest a terminal gives one.
std::string fitted(const std::wstring& text) {
    // The last column stays free: of 80 columns 79 are used, which hold 39 wide characters and
    // drop the 40th.
    const std::size_t room = terminal_columns() - 1;
    std::string out;
    std::size_t used = 0;
    for (const wchar_t c : text) {
        const std::size_t width = static_cast<std::uint32_t>(c) < 0x80 ? 1 : 2;
        if (used + width > room) break;
        used += width;
        append_utf8(out, c);
    }
    return out;
}

void write_to_terminal(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void start_progress_line(bool wanted) {
    const char* term = std::getenv("TERM");
    // Without a terminal that understands control sequences, the erase codes would show up as
    // text.
    const bool capable = term != nullptr && std::strcmp(term, "dumb") != 0;
    state().on = wanted && capable && isatty(STDERR_FILENO) == 1;
}

bool progress_line_on() {
    return state().on;
}

bool progress_due() {
    const line_state& line = state();
    return line.on && (!line.drawn_once || clock_type::now() - line.last_draw >= progress_interval);
}

void report_progress(const std::wstring& text) {
    // A text that comes too early is dropped, not kept for later, so callers may report as often
    // as they like.
    if (!progress_due()) return;
    line_state& line = state();
    // The new text overwrites the old one, and the erase after it removes what a longer old text
    // left behind.
    write_to_terminal("\r" + fitted(text) + "\033[K");
    line.shown = true;
    line.drawn_once = true;
    line.last_draw = clock_type::now();
}

void clear_progress() {
    line_state& line = state();
    line.drawn_once = false;  // the next step's first report shows at once
    // Only report_progress sets shown, and only while the line is on, so with the line off no
    // control bytes reach stderr.
    if (!line.shown) return;
    write_to_terminal(erase_line);
    line.shown = false;
}

std::wstring scan_progress_text(std::uint64_t files, std::uint64_t bytes,
                                const std::wstring& folder) {
    // A default-constructed locale is a copy of the global one, so the numbers follow what the
    // program has set there.
    const std::locale locale;
    return L"scanning: " + grouped_number(files, locale) + L" files, " +
           readable_bytes(bytes, locale) + L", in " + readable_name(folder);
}

std::wstring search_progress_text(std::uint64_t media, std::uint64_t lower_bound, double seconds,
                                  double limit_seconds) {
    const std::locale locale;
    std::wstring text = L"global search: ";
    // A count of 0 leaves its part out of the text, as does a lower bound of 0.
    if (media != 0) text += grouped_number(media, locale) + L" media, ";
    if (lower_bound != 0) text += L"lower bound " + grouped_number(lower_bound, locale) + L", ";
    return text + decimal_number(seconds, locale) + L" s of " +
           decimal_number(limit_seconds, locale) + L" s";
}

std::wstring image_progress_text(std::uint64_t medium, std::uint64_t media, std::uint64_t written,
                                 std::uint64_t total, double seconds) {
    const std::locale locale;
    std::wstring text = L"image " + grouped_number(medium, locale) + L" of " +
                        grouped_number(media, locale) + L": " + readable_bytes(written, locale) +
                        L" of " + readable_bytes(total, locale);
    constexpr double least_seconds = 0.1;  // a rate of the first moments says little
    // The test also keeps a time of 0 from being a divisor.
    if (seconds >= least_seconds) {
        // The average since the start, not the current speed: 50,000,000 bytes in 2 seconds give
        // 25,000,000 a second.
        const double rate = static_cast<double>(written) / seconds;
        text += L", " + readable_bytes(static_cast<std::uint64_t>(rate), locale) + L"/s";
    }
    return text;
}
