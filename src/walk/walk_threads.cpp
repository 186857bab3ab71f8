// The walk's thread count: the option, the environment setting, or the process's affinity mask.
#include "walk/walk_threads.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/usable_cores.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

constexpr const char* threads_setting = "TREVISK_SCAN_THREADS";

// Reads one to three decimal digits, so "8" and "064" pass while "", "+8", "65" and "0008" end the
// run. The loop does not stop at a bad character: value may then wrap, which unsigned arithmetic
// allows, and valid is already false.
std::size_t setting_threads(const std::string& text) {
    std::size_t value = 0;
    bool valid = !text.empty() && text.size() <= 3;
    for (const char c : text) {
        valid = valid && c >= '0' && c <= '9';
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!valid || value < 1 || value > max_walk_threads) {
        fail_run(decode_utf8(threads_setting) + L" must be a number of threads from 1 to " +
                 std::to_wstring(max_walk_threads) + L", not '" + readable_path(text) + L"'");
    }
    return value;
}

}  // namespace

// A count from the options is lowered to the limit, so 100 becomes 64, whereas 100 in the
// environment ends the run.
std::size_t walk_threads(const walk_options& options) {
    if (options.threads > 0) return std::min(options.threads, max_walk_threads);
    // A variable that is set but empty still counts as set.
    if (const char* text = std::getenv(threads_setting)) return setting_threads(text);
    return std::min<std::size_t>(usable_cores(), max_walk_threads);
}
