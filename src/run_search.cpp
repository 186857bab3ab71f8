// The search step: the device's batch search or the global packing, and its status line.
#include "run_search.hpp"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "fit/device_setup.hpp"
#include "fit/fit_search.hpp"
#include "fit/runtime.hpp"
#include "global/folders_together.hpp"
#include "global/global_pack.hpp"
#include "run_exit.hpp"
#include "run_output.hpp"
#include "scan/unit_folder.hpp"
#include "text/progress_line.hpp"
#include "text/text.hpp"

namespace {

// The words of the order found are made in stretches of this many units, each asking for the
// size of the unit this many places ahead.
constexpr std::size_t word_stretch_units = 65536;
constexpr std::size_t size_prefetch_distance = 32;

bool same_capacity(const media_capacity& a, const media_capacity& b) {
    return a.first == b.first && a.others == b.others;
}

// Global search lines ("lower bound: N media", "layout: N media, ...") as the status line.
std::function<void(const std::wstring&)> search_status(double limit_seconds) {
    struct status {
        std::uint64_t media = 0, lower = 0;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    auto shared = std::make_shared<status>();
    return [shared, limit_seconds](const std::wstring& line) {
        const auto number_after = [&](const std::wstring& prefix) {
            return std::wcstoull(line.c_str() + prefix.size(), nullptr, 10);
        };
        if (line.rfind(L"lower bound: ", 0) == 0) shared->lower = number_after(L"lower bound: ");
        if (line.rfind(L"layout: ", 0) == 0) shared->media = number_after(L"layout: ");
        // A redraw of the time alone waits until the search has a figure to show.
        if (line.empty() && shared->lower == 0 && shared->media == 0) return;
        const std::chrono::duration<double> used = std::chrono::steady_clock::now() - shared->start;
        report_progress(
            search_progress_text(shared->media, shared->lower, used.count(), limit_seconds));
    };
}

// The words of the units in the order found. The order is a shuffle of the list, so each size is
// a cache miss: the words are made in stretches side by side, each asking for sizes ahead, so that
// many misses are waited out at once.
std::vector<PackedFile> words_in_order(const std::vector<std::size_t>& order,
                                       const std::vector<std::uint64_t>& unit_sizes) {
    std::vector<PackedFile> words(order.size());
    const std::size_t stretches = (order.size() + word_stretch_units - 1) / word_stretch_units;
    run_side_by_side(stretches, usable_cores(), [&](std::size_t stretch) {
        const std::size_t begin = stretch * word_stretch_units;
        const std::size_t end = std::min(order.size(), begin + word_stretch_units);
        for (std::size_t k = begin; k < end; ++k) {
            if (k + size_prefetch_distance < end) {
                __builtin_prefetch(&unit_sizes[order[k + size_prefetch_distance]]);
            }
            words[k] = make_packed_file(order[k], unit_sizes[order[k]]);
        }
    });
    return words;
}

}  // namespace

std::unique_ptr<streamed_fit> start_streamed_search(const command_line_values& values,
                                                    const run_capacity& capacity) {
    // On one core the search would only take turns with the walk.
    const bool usable = !values.global && !values.iso && values.path_lists.empty() &&
                        values.images.empty() && !values.split_big && usable_cores() > 1;
    if (!usable) return nullptr;
    return std::make_unique<streamed_fit>(capacity.usable, !values.keep_order, values.verbose);
}

packed_units pack_units(const std::vector<SourceItem>& units, std::unique_ptr<streamed_fit> stream,
                        const media_capacity& capacity) {
    if (!stream) return pack_units(units);
    const media_capacity searched_for = stream->capacity();
    streamed_units streamed = stream->finish();
    // Units left out after the walk, or the set's files' room taken from the media, and the
    // stream's outcome no longer holds.
    if (!streamed.usable || streamed.words.size() != units.size() ||
        !same_capacity(searched_for, capacity)) {
        return pack_units(units);
    }
    packed_units packed;
    packed.words = std::move(streamed.words);
    packed.unit_numbers = std::move(streamed.unit_numbers);
    packed.largest = streamed.largest;
    packed.searched = stream->searches();
    packed.improvements = std::move(streamed.improvements);
    packed.improvement_counts = std::move(streamed.improvement_counts);
    return packed;
}

bool search_layout(const command_line_values& values, packed_units& packed,
                   const std::vector<SourceItem>& units, const media_capacity& capacity,
                   layout_bound& bound) {
    const auto start = std::chrono::steady_clock::now();
    if (values.global) {
        if (values.verbose) write_unoptimized_layout(packed, units, capacity);
        bound = pack_globally(values, packed, units, capacity);
    } else {
        const auto runtime = make_system_runtime();
        if (!init_cuda_device(*runtime, values.cuda_device, values.verbose)) return false;
        if (packed.searched && !runtime->selected_device_is_cpu()) {
            packed = pack_units(units);  // a GPU searches the words in collection order
        }
        if (values.verbose) write_unoptimized_layout(packed, units, capacity);
        if (!packed.searched) {
            fit_files(*runtime, packed.words.data(), packed.unit_numbers.data(),
                      packed.words.size(), capacity, values.verbose);
        } else if (values.verbose) {
            print_batch_lines(packed.words.size(), packed.improvements, packed.improvement_counts);
        }
        packed.improvements = {};
        packed.improvement_counts = {};
    }
    if (values.verbose) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        console_out() << L"Runtime: " << static_cast<double>(elapsed.count()) / 1000.0 << std::endl;
    }
    return true;
}

std::vector<std::uint64_t> batch_search_order(const packed_units& packed,
                                              const media_capacity& capacity) {
    const auto runtime = make_system_runtime();
    int devices = 0;
    if (runtime->get_device_count(&devices) != 0 || devices == 0 ||
        runtime->set_device(devices - 1) != 0) {
        fail_run(L"the CPU device cannot be selected");
    }
    packed_units batch = packed;
    fit_files(*runtime, batch.words.data(), batch.unit_numbers.data(), batch.words.size(), capacity,
              false);
    return batch.unit_numbers;
}

layout_bound pack_globally(const command_line_values& values, packed_units& packed,
                           const std::vector<SourceItem>& units, const media_capacity& capacity) {
    std::vector<std::uint64_t> unit_sizes;
    unit_sizes.reserve(units.size());
    for (const SourceItem& unit : units) unit_sizes.push_back(unit.size);
    std::function<void(const std::wstring&)> progress;
    if (values.verbose)
        progress = [](const std::wstring& line) { console_out() << line << std::endl; };
    std::function<void()> clock_tick;
    if (!values.verbose && progress_line_on()) {
        progress = search_status(values.time_limit);
        // Between better layouts the line still shows the time going on: an empty line changes
        // no figure and only redraws.
        clock_tick = [progress] {
            if (progress_due()) progress(L"");
        };
    }
    // The words are made again in the order found: the search does not need them, and on a long
    // list they are two more arrays of a unit's size while it runs.
    const std::uint64_t largest = packed.largest;
    packed = packed_units{};
    const progress_phase phase;
    global_pack_result result =
        global_pack(unit_sizes, capacity, values.time_limit, progress, clock_tick);
    if (values.verbose && result.media_optimal)
        console_out() << L"media count proven by " << media_bound_name(result.bound_by)
                      << std::endl;
    std::vector<std::size_t> order = std::move(result.order);
    if (values.together) {
        std::function<void(const std::wstring&)> say;
        if (values.verbose) say = progress;
        const together_result together = keep_folders_together(
            unit_sizes, unit_folder_numbers(units), capacity,
            fill_order{std::move(order), result.media, result.last_free}, values.time_limit, say);
        order = together.order;
    }
    packed.largest = largest;
    packed.words = words_in_order(order, unit_sizes);
    if constexpr (std::is_same_v<std::size_t, std::uint64_t>) {
        packed.unit_numbers = std::move(order);
    } else {
        packed.unit_numbers.assign(order.begin(), order.end());
    }
    if (values.verbose) check_standard_output();
    return layout_bound{result.lower_bound, true, result.media_optimal};
}
