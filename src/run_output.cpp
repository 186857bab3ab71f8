// Writing the layout (JSON or text, to standard output or replacing a file) and the path lists.
#include "run_output.hpp"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>

#include "report/file_replacement.hpp"
#include "report/json_layout.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

std::wstring system_reason() {
    return decode_utf8(std::strerror(errno));
}

}  // namespace

void check_standard_output() {
    int error = 0;
    if (!standard_output_written(error)) {
        fail_run(L"cannot write to standard output: " + decode_utf8(std::strerror(error)));
    }
}

void write_unoptimized_layout(const packed_units& packed, const std::vector<SourceItem>& units,
                              const media_capacity& capacity) {
    std::wostream& out = console_out();
    out << L"\nUnoptimized ordering\n" << std::endl;
    write_layout(console_out_buf(), packed.unit_numbers, units, capacity);
    out << L"\n" << std::endl;
    check_standard_output();
}

void write_final_layout(const command_line_values& values, const packed_units& packed,
                        const std::vector<SourceItem>& units, const run_capacity& capacity,
                        const layout_bound& bound) {
    const std::wstring output = decode_utf8(values.output);
    const bool text = values.format == "text";
    // The JSON document is UTF-8 bytes already: it goes to the stream's buffer as it is.
    const auto write_in_format = [&](std::wostream& out, utf8_file_buf& bytes) {
        if (text) {
            write_text_layout(bytes, out.getloc(), packed.unit_numbers, units, capacity.usable,
                              bound, capacity.spaces);
        } else {
            write_layout(bytes, packed.unit_numbers, units, capacity.usable, capacity.spaces);
        }
    };
    if (output.empty()) {
        std::wostream& out = console_out();
        if (values.verbose) {
            out << (values.keep_order ? L"\nUnoptimized ordering\n" : L"\nOptimized ordering\n")
                << std::endl;
        }
        write_in_format(out, console_out_buf());
        // The JSON document ends at its bracket; on the console an empty line follows it.
        if (text) {
            out << std::flush;
        } else {
            out << L"\n" << std::endl;
        }
        if (!out.good())
            fail_run(L"cannot write the layout to standard output: " + system_reason());
        return;
    }
    // Written beside the old file and renamed over it: a failure leaves the old one whole.
    file_replacement file = open_replacement(values.output);
    if (file.file == nullptr) {
        end_run(1, console_stream::out,
                (text ? L"Couldn't open file for text output: "
                      : L"Couldn't open file for JSON output: ") +
                    output + L"\n");
    }
    utf8_file_buf buffer(file.file);
    std::wostream out(&buffer);
    out.imbue(std::locale());
    write_in_format(out, buffer);
    out.flush();
    const bool written = out.good() && !buffer.failed();
    if (!finish_replacement(file, written)) {
        fail_run(L"cannot write the layout to '" + output + L"': " + system_reason());
    }
}

std::vector<path_list_file> plan_medium_path_lists(const command_line_values& values,
                                                   const packed_units& packed,
                                                   const std::vector<SourceItem>& units,
                                                   const media_capacity& capacity,
                                                   const disc_contents& contents) {
    if (values.path_lists.empty()) return {};
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    if (error) fail_run(L"Cannot read the current folder: " + decode_utf8(error.message()));
    std::vector<path_list_file> lists =
        make_path_lists(replay_layout(packed.unit_numbers, units, capacity), units, contents, base);
    prepare_path_list_folder(folder_path(decode_utf8(values.path_lists)), lists);
    return lists;
}

void write_medium_path_lists(const command_line_values& values,
                             const std::vector<path_list_file>& lists) {
    if (values.path_lists.empty()) return;
    write_path_lists(folder_path(decode_utf8(values.path_lists)), lists);
}
