// Writing the layout (JSON or text, to standard output or a file) and the path lists, as one set.
#include "run_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>
#include <functional>

#include "report/file_replacement.hpp"
#include "report/file_set.hpp"
#include "report/json_layout.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "text/readable_text.hpp"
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

namespace {

// Writes the layout in the run's format onto a wide stream and, for JSON, its byte buffer.
using layout_writer = std::function<void(std::wostream&, utf8_file_buf&)>;

void write_layout_to_console(const command_line_values& values, const layout_writer& write) {
    std::wostream& out = console_out();
    if (values.verbose) {
        out << (values.keep_order ? L"\nUnoptimized ordering\n" : L"\nOptimized ordering\n")
            << std::endl;
    }
    write(out, console_out_buf());
    // The JSON document ends at its bracket; on the console an empty line follows it.
    if (values.format == "text") {
        out << std::flush;
    } else {
        out << L"\n" << std::endl;
    }
    if (!out.good()) fail_run(L"cannot write the layout to standard output: " + system_reason());
}

// The report file's failures: one it cannot be opened as (on standard output, as it always was),
// one whose writing failed.
[[noreturn]] void refuse_report(const command_line_values& values, const std::wstring& reason) {
    end_run(1, console_stream::out,
            (values.format == "text" ? L"Couldn't open file for text output: "
                                     : L"Couldn't open file for JSON output: ") +
                readable_path(values.output) + L": " + reason + L"\n");
}

[[noreturn]] void fail_report_write(const command_line_values& values) {
    fail_run(L"cannot write the layout to '" + readable_path(values.output) + L"': " +
             system_reason());
}

// Writes the layout onto file; false with errno set when a write failed.
bool write_layout_file(std::FILE* file, const layout_writer& write) {
    utf8_file_buf buffer(file);
    std::wostream out(&buffer);
    out.imbue(std::locale());
    write(out, buffer);
    out.flush();
    if (buffer.failed()) errno = buffer.error();
    return out.good() && !buffer.failed();
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Neither output may take the other's place: the report as a file the list folder holds (a list
// would overwrite it, or its removal as an old list delete it), or both the same file.
void check_outputs_apart(const report_target& report, const std::string& lists_path) {
    struct stat report_folder, lists, report_file;
    if (::fstat(report.folder.fd(), &report_folder) != 0) return;
    const bool lists_exist = ::stat(lists_path.c_str(), &lists) == 0;
    if (lists_exist && same_file(lists, report_folder) && is_path_list_name(report.name)) {
        fail_run(L"--output '" + readable_path(report.path) +
                 L"' names a file of the path list folder '" + readable_path(lists_path) + L"'");
    }
    const bool report_exists =
        ::fstatat(report.folder.fd(), report.name.c_str(), &report_file, AT_SYMLINK_NOFOLLOW) == 0;
    bool same = lists_exist && report_exists && same_file(lists, report_file);
    if (!lists_exist) {
        // A folder still to be made is the report's file when it is that name in that folder.
        const std::string folder = without_trailing_slashes(lists_path);
        const std::size_t slash = folder.rfind('/');
        const std::string parent = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : folder.substr(0, slash);
        struct stat parent_info;
        same = ::stat(parent.c_str(), &parent_info) == 0 && same_file(parent_info, report_folder) &&
               folder.substr(slash == std::string::npos ? 0 : slash + 1) == report.name;
    }
    if (same) {
        fail_run(L"--output and --path_lists name the same file: '" + readable_path(report.path) +
                 L"'");
    }
}

output_folder open_list_folder(const std::string& path) {
    std::wstring reason;
    output_folder folder = open_output_folder(path, true, reason);
    if (!folder.is_open()) {
        fail_run(L"Cannot make the path list folder " + readable_path(path) + L": " + reason);
    }
    return folder;
}

// Every list written completely to its temporary file, and the older lists marked for removal.
void add_path_lists(file_set& set, const output_folder& folder,
                    const std::vector<path_list_file>& lists) {
    check_path_list_names(folder, lists);
    for (const path_list_file& list : lists) {
        std::FILE* file = set.add(folder, list.name);
        const bool written = file != nullptr && std::fwrite(list.text.data(), 1, list.text.size(),
                                                            file) == list.text.size();
        if (file == nullptr || !set.finish(file, written)) {
            fail_run(L"Cannot write path list " + readable_path(path_in(folder, list.name)) +
                     L": " + system_reason());
        }
    }
    for (const std::string& name : stale_path_lists(folder, lists)) set.remove_stale(folder, name);
}

void commit_outputs(const command_line_values& values, file_set& set,
                    const output_folder& list_folder) {
    const set_failure failure = set.commit();
    if (!failure.failed) return;
    errno = failure.error;
    if (failure.removing) {
        fail_run(L"Cannot remove the old path lists in " + readable_path(list_folder.path()) +
                 L": " + system_reason());
    }
    if (list_folder.is_open() && is_path_list_name(failure.name)) {
        fail_run(L"Cannot write path list " + readable_path(path_in(list_folder, failure.name)) +
                 L": " + system_reason());
    }
    fail_report_write(values);
}

}  // namespace

void write_path_list_folder(const std::string& path, const std::vector<path_list_file>& lists) {
    const output_folder folder = open_list_folder(path);
    file_set set;
    add_path_lists(set, folder, lists);
    command_line_values values;
    commit_outputs(values, set, folder);
}

void write_layout_and_lists(const command_line_values& values, const packed_units& packed,
                            const std::vector<SourceItem>& units, const run_capacity& capacity,
                            const layout_bound& bound, const std::vector<path_list_file>& lists,
                            const layout_notes& notes) {
    const layout_writer write = [&](std::wostream& out, utf8_file_buf& bytes) {
        if (values.format == "text") {
            write_text_layout(bytes, out.getloc(), packed.unit_numbers, units, capacity.usable,
                              bound, capacity.spaces, notes);
        } else {
            // The JSON document is UTF-8 bytes already: it goes to the stream's buffer as it is.
            write_layout(bytes, packed.unit_numbers, units, capacity.usable, capacity.spaces);
        }
    };
    // Everything that can refuse the outputs comes before anything is written.
    report_target report;
    if (!values.output.empty()) {
        std::wstring reason;
        report = resolve_report_target(values.output, reason);
        if (!reason.empty()) refuse_report(values, reason);
        if (!values.path_lists.empty() && !report.in_place) {
            check_outputs_apart(report, values.path_lists);
        }
    }
    output_folder list_folder;
    if (!values.path_lists.empty()) list_folder = open_list_folder(values.path_lists);
    // The set: each file complete beside its name first, then all renamed, the report last.
    file_set set;
    if (report.folder.is_open()) {
        std::FILE* file = set.add(report.folder, report.name, true);
        if (file == nullptr) refuse_report(values, system_reason());
        if (!set.finish(file, write_layout_file(file, write))) fail_report_write(values);
    }
    if (list_folder.is_open()) add_path_lists(set, list_folder, lists);
    commit_outputs(values, set, list_folder);
    if (report.in_place) {
        // A device or a pipe has nothing to replace: it is written as it is.
        std::FILE* file = std::fopen(values.output.c_str(), "w");
        if (file == nullptr) refuse_report(values, system_reason());
        const bool written = write_layout_file(file, write);
        if (std::fclose(file) != 0 || !written) fail_report_write(values);
    } else if (values.output.empty()) {
        write_layout_to_console(values, write);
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
    return make_path_lists(replay_layout(packed.unit_numbers, units, capacity), units, contents,
                           base);
}
