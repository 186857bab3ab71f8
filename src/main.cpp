// Process entry: the run sequence, step by step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "cli/command_line.hpp"
#include "image/deep_stack.hpp"
#include "report/cache_drop.hpp"
#include "run_disc_sizes.hpp"
#include "run_exit.hpp"
#include "run_images.hpp"
#include "run_input.hpp"
#include "run_lookup.hpp"
#include "run_output.hpp"
#include "run_oversize.hpp"
#include "run_search.hpp"
#include "run_set.hpp"
#include "run_unreadable.hpp"
#include "run_verify.hpp"
#include "text/progress_line.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// The units outlive the run: the system takes their memory back at the process's end in one
// step, while freeing a million paths one by one costs about as much as writing their layout.
std::vector<SourceItem>& process_units() {
    static std::vector<SourceItem>* const units = new std::vector<SourceItem>;
    return *units;
}

#if defined(__SANITIZE_ADDRESS__)
#define TREVISK_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TREVISK_LEAKS_CHECKED 1
#endif
#endif

// Every output is written, closed and checked: the process ends here, without taking apart what
// the run holds (a million units' words, their layout's media, the lists), as other tools end
// after their work: the system takes every page back at once at the exit, while freeing them
// block by block first cost milliseconds more. A build with AddressSanitizer returns as usual,
// so that its leak check runs at the exit.
int end_process(int status) {
#ifndef TREVISK_LEAKS_CHECKED
    console_out().flush();
    console_err().flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
#endif
    return status;
}

int run(int argc, char** argv) {
    install_user_locale();
    const command_line_values values = parse_command_line(argc, argv);
    // The verbose lines show the progress themselves, on standard output.
    start_progress_line(!values.no_progress && !values.verbose);
    check_images_available(values);
    look_up_files(values);
    if (!values.verify.empty()) on_deep_stack([&] { verify_disc(values); });
    answer_size_query(values);
    run_capacity capacity = read_media_capacity(values);
    validate_folders(values);
    run_set set = name_the_set(values);
    // The older catalogue's cached pages go while the walk runs: replacing it then frees only its
    // blocks.
    const cache_drop older_catalogue(set.catalogue ? values.catalogue : std::string());
    std::vector<SourceItem>& units = process_units();
    unit_split split;
    std::unique_ptr<streamed_fit> stream = start_streamed_search(values, capacity);
    disc_contents contents = collect_units(
        values, capacity, units, split, set.catalogue ? &set.files : nullptr,
        [&](const std::vector<SourceItem>& found, run_capacity& reserved) {
            plan_set_files(values, found, set, reserved);
        },
        stream.get());
    plan_set_files(values, units, set, capacity);
    std::size_t left_out = leave_out_unreadable(values, units, contents, set, capacity);
    left_out += leave_out_oversize(values, units, contents, set, capacity);
    iso_costs costs = plan_disc_sizes(values, units, contents, capacity);
    if (values.verbose) list_units(units, split.split);
    packed_units packed = pack_units(units, std::move(stream), capacity.usable);
    check_oversize(units, packed, capacity.usable);

    layout_bound bound;
    if (values.keep_order) {
        // No search, so no device. On standard output the final layout is the unoptimized one,
        // written once; beside an output file it is shown as in any verbose run.
        if (values.verbose && !values.output.empty()) {
            write_unoptimized_layout(packed, units, capacity.usable);
        }
    } else if (!search_layout(values, packed, units, capacity.usable, bound)) {
        return 1;
    }
    settle_disc_sizes(values, packed, units, contents, costs, capacity, bound);
    settle_set_files(values, packed, units, set, capacity);
    release_fill_costs(costs);  // their room goes to the exact images
    measure_exact_images(values, packed, units, contents, costs, capacity);
    if (!values.images.empty()) {
        on_deep_stack(
            [&] { measure_library_images(values, packed, units, contents, capacity, set); });
    }
    // Everything that can refuse the lists comes before anything is written.
    const std::vector<path_list_file> lists =
        plan_medium_path_lists(values, packed, units, capacity, contents, set);
    write_layout_and_lists(values, packed, units, capacity, bound, lists,
                           layout_notes{set.set.name, split.split, values.together}, set);
    check_standard_output();
    if (!values.images.empty()) {
        on_deep_stack([&] { write_medium_images(values, packed, units, contents, capacity, set); });
    }
    return end_process(left_out > 0 ? units_left_out_status : 0);
}

int finish(console_stream stream, const std::wstring& text, int status) {
    console(stream == console_stream::err) << text << std::flush;
    int error = 0;
    if (stream == console_stream::out && !standard_output_written(error)) {
        console_err() << L"Error: cannot write to standard output: "
                      << decode_utf8(std::strerror(error)) << std::endl;
        return 1;
    }
    return status;
}

// Written without allocating: the memory may still be short.
int out_of_memory() {
    std::fflush(stdout);  // what came before keeps its place where both streams share a file
    std::fputs("Error: out of memory\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const run_exit& exit) {
        return finish(exit.stream, exit.text, exit.status);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (const std::exception& error) {
        // Library errors can quote a path: shown as every path is.
        return finish(console_stream::err, L"Error: " + readable_path(error.what()) + L"\n", 1);
    } catch (...) {
        return finish(console_stream::err, L"Error: Unknown exception\n", 1);
    }
}
