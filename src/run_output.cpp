// Writing the layout (JSON or text, to standard output or a file) and the path lists, as one set.
#include "run_output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <numeric>

#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "report/catalogue_writer.hpp"
#include "report/disc_set.hpp"
#include "report/file_replacement.hpp"
#include "report/file_set.hpp"
#include "report/json_layout.hpp"
#include "report/media_layout.hpp"
#include "report/set_manifest.hpp"
#include "report/streamed_file.hpp"
#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// Lists hashed at once.
constexpr std::size_t list_hash_threads = 8;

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
    if (packed.searched) {
        std::vector<std::uint64_t> collected(units.size());
        std::iota(collected.begin(), collected.end(), std::uint64_t{0});
        write_layout(console_out_buf(), collected, units, capacity);
    } else {
        write_layout(console_out_buf(), packed.unit_numbers, units, capacity);
    }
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
    const bool set_name = is_path_list_name(report.name) || report.name == set_manifest_name;
    if (lists_exist && same_file(lists, report_folder) && set_name) {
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

void add_list_member(file_set& set, const output_folder& folder, const std::string& name,
                     const std::string& text, set_order order) {
    std::FILE* file = set.add(folder, name, order);
    const bool written =
        file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file == nullptr || !set.finish(file, written)) {
        fail_run(L"Cannot write path list " + readable_path(path_in(folder, name)) + L": " +
                 system_reason());
    }
}

// Every list written completely to its temporary file; returns their lines of the manifest.
std::string add_path_lists(file_set& set, const output_folder& folder,
                           const std::vector<path_list_file>& lists) {
    check_path_list_names(folder, lists);
    struct stat info;
    if (::fstatat(folder.fd(), set_manifest_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode)) {
        fail_run(L"Cannot write path list " + readable_path(path_in(folder, set_manifest_name)) +
                 L": it is a folder");
    }
    std::string manifest;
    // The lists' hashes side by side first: on a million files they are 70 MB of text.
    std::vector<std::string> hashes(lists.size());
    run_side_by_side(lists.size(), std::min<std::size_t>(usable_cores(), list_hash_threads),
                     [&](std::size_t k) { hashes[k] = sha256_hex(lists[k].text); });
    for (std::size_t k = 0; k < lists.size(); ++k) {
        add_list_member(set, folder, lists[k].name, lists[k].text, set_order::early);
        manifest += manifest_line(hashes[k], lists[k].name);
    }
    return manifest;
}

// The manifest that names the lists (and the files beside them), then the older lists marked
// for removal.
void add_manifest(file_set& set, const output_folder& folder,
                  const std::vector<path_list_file>& lists, const std::string& manifest) {
    add_list_member(set, folder, set_manifest_name, manifest, set_order::later);
    for (const std::string& name : stale_path_lists(folder, lists)) set.remove_stale(folder, name);
}

// The SHA-256 of a member written to file, read back; empty when it cannot be read.
std::string member_hash(file_set& set, std::FILE* file) {
    const int fd = set.read_back(file);
    std::string hex = fd >= 0 ? sha256_hex_of(fd) : std::string();
    if (fd >= 0) ::close(fd);
    return hex;
}

// The manifest's line of a member outside the list folder: its hash and its name by the absolute
// path of the folder opened; empty when that path cannot be read.
std::string outside_manifest_line(const std::string& hex, const report_target& target) {
    char folder[PATH_MAX];
    const std::string fd_link = "/proc/self/fd/" + std::to_string(target.folder.fd());
    const ssize_t length = ::readlink(fd_link.c_str(), folder, sizeof folder);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof folder) return "";
    const std::string where(folder, static_cast<std::size_t>(length));
    return manifest_line(hex, (where == "/" ? "" : where) + "/" + target.name);
}

// The report written completely to its temporary file; its manifest line, naming it by the
// absolute path of the folder opened, when it goes beside path lists.
std::string add_report(file_set& set, const command_line_values& values,
                       const report_target& report, const layout_writer& write) {
    std::FILE* file = set.add(report.folder, report.name, set_order::last);
    if (file == nullptr) refuse_report(values, system_reason());
    const bool written = write_layout_file(file, write);
    std::string line;
    if (written && !values.path_lists.empty()) {
        const std::string hex = member_hash(set, file);
        if (hex.empty()) fail_report_write(values);
        line = outside_manifest_line(hex, report);
    }
    if (!set.finish(file, written)) fail_report_write(values);
    return line;
}

[[noreturn]] void fail_catalogue_write(const command_line_values& values) {
    fail_run(L"cannot write the catalogue to '" + readable_path(values.catalogue) + L"': " +
             system_reason());
}

// Writes the catalogue onto file, through its descriptor (nothing is in the stream's buffer);
// false with errno set when a write failed. Its copy on every disc was planned to its size:
// another size is a fault, and ends the run.
bool write_catalogue_file(std::FILE* file, const command_line_values& values,
                          const std::vector<SourceItem>& units, const run_set& disc_set,
                          const run_capacity& capacity) {
    streamed_file out(::fileno(file));
    const std::uint64_t written = put_catalogue(
        [&out](const std::string& piece) { return out.write(piece.data(), piece.size()); },
        make_catalogue_header(values, disc_set, capacity), units, disc_set.files,
        disc_set.medium_of);
    if (!out.finish()) {
        errno = out.error();
        return false;
    }
    if (disc_set.on_discs && written != disc_set.catalogue_size) {
        fail_run(L"internal error: the catalogue took " + std::to_wstring(written) +
                 L" bytes, not the " + std::to_wstring(disc_set.catalogue_size) + L" planned");
    }
    return true;
}

// The catalogue added to the set first (renamed before the lists that place it on the discs) and
// written completely to its temporary file on a thread of its own, while the report and the lists
// are written: all of them follow from the plan alone. Its manifest line when it goes beside path
// lists, or its failure, comes with the result.
std::future<std::string> start_catalogue(file_set& set, const command_line_values& values,
                                         const report_target& catalogue,
                                         const std::vector<SourceItem>& units,
                                         const run_set& disc_set, const run_capacity& capacity) {
    std::FILE* file = set.add(catalogue.folder, catalogue.name, set_order::early);
    if (file == nullptr) fail_catalogue_write(values);
    const auto write = [&set, &values, &catalogue, &units, &disc_set, &capacity, file] {
        const bool written = write_catalogue_file(file, values, units, disc_set, capacity);
        std::string line;
        if (written && !values.path_lists.empty()) {
            const std::string hex = member_hash(set, file);
            if (hex.empty()) fail_catalogue_write(values);
            line = outside_manifest_line(hex, catalogue);
        }
        if (!set.finish(file, written)) fail_catalogue_write(values);
        return line;
    };
    // Without a thread to spare it is written when its result is asked for.
    return std::async(std::launch::async | std::launch::deferred, write);
}

// With --catalogue, where it goes: never the report's file, nor a name of the lists' set in the
// list folder (the set's own files would take its place).
report_target catalogue_target(const command_line_values& values, const run_set& disc_set,
                               const report_target& report) {
    report_target catalogue;
    if (!disc_set.catalogue) return catalogue;
    std::wstring reason;
    catalogue = resolve_report_target(values.catalogue, reason);
    if (!reason.empty()) {
        fail_run(L"cannot write the catalogue to '" + readable_path(values.catalogue) + L"': " +
                 reason);
    }
    struct stat a, b;
    const auto same_folder = [&](const output_folder& one, const output_folder& other) {
        return one.is_open() && other.is_open() && ::fstat(one.fd(), &a) == 0 &&
               ::fstat(other.fd(), &b) == 0 && same_file(a, b);
    };
    if (same_folder(catalogue.folder, report.folder) && catalogue.name == report.name) {
        fail_run(L"--catalogue and --output name the same file: '" +
                 readable_path(values.catalogue) + L"'");
    }
    struct stat lists;
    const bool list_name = is_path_list_name(catalogue.name) || catalogue.name == set_manifest_name;
    if (catalogue.folder.is_open() && !values.path_lists.empty() && list_name &&
        ::stat(values.path_lists.c_str(), &lists) == 0 && ::fstat(catalogue.folder.fd(), &a) == 0 &&
        same_file(lists, a)) {
        fail_run(L"--catalogue '" + readable_path(values.catalogue) +
                 L"' names a file of the path list folder '" + readable_path(values.path_lists) +
                 L"'");
    }
    return catalogue;
}

// catalogue_name: the catalogue's name in its folder, when it is a member of the set.
void commit_outputs(const command_line_values& values, file_set& set,
                    const output_folder& list_folder, const std::string& catalogue_name = "") {
    const set_failure failure = set.commit();
    if (!failure.failed) return;
    errno = failure.error;
    if (failure.removing) {
        fail_run(L"Cannot remove the old path lists in " + readable_path(list_folder.path()) +
                 L": " + system_reason());
    }
    if (list_folder.is_open() &&
        (is_path_list_name(failure.name) || failure.name == set_manifest_name)) {
        fail_run(L"Cannot write path list " + readable_path(path_in(list_folder, failure.name)) +
                 L": " + system_reason());
    }
    // The catalogue is renamed before the report: a failure there names it.
    if (!catalogue_name.empty() && failure.name == catalogue_name) fail_catalogue_write(values);
    fail_report_write(values);
}

// Where the set's files go: the report's and the catalogue's files, and the list folder (each
// unused when it is not open).
struct output_places {
    const report_target& report;
    const report_target& catalogue;
    const output_folder& lists;
};

// The set: each file complete beside its name first, then all renamed, the report last.
void write_output_set(const command_line_values& values, const output_places& places,
                      const layout_writer& write, const std::vector<path_list_file>& lists,
                      const std::vector<SourceItem>& units, const run_set& disc_set,
                      const run_capacity& capacity) {
    file_set set;
    std::future<std::string> catalogue_line;
    if (places.catalogue.folder.is_open()) {
        catalogue_line = start_catalogue(set, values, places.catalogue, units, disc_set, capacity);
    }
    std::string report_line, manifest;
    try {
        if (places.report.folder.is_open()) {
            report_line = add_report(set, values, places.report, write);
        }
        if (places.lists.is_open()) manifest = add_path_lists(set, places.lists, lists);
    } catch (...) {
        // The catalogue's failure is the one told, as when it was written first.
        if (catalogue_line.valid()) catalogue_line.get();
        throw;
    }
    const std::string outside_lines = catalogue_line.valid() ? catalogue_line.get() : "";
    if (places.lists.is_open()) {
        add_manifest(set, places.lists, lists, manifest + outside_lines + report_line);
    }
    commit_outputs(values, set, places.lists,
                   places.catalogue.folder.is_open() ? places.catalogue.name : "");
}

}  // namespace

void write_path_list_folder(const std::string& path, const std::vector<path_list_file>& lists) {
    const output_folder folder = open_list_folder(path);
    file_set set;
    add_manifest(set, folder, lists, add_path_lists(set, folder, lists));
    command_line_values values;
    commit_outputs(values, set, folder);
}

void write_layout_and_lists(const command_line_values& values, const packed_units& packed,
                            const std::vector<SourceItem>& units, const run_capacity& capacity,
                            const layout_bound& bound, const std::vector<path_list_file>& lists,
                            const layout_notes& notes, const run_set& disc_set) {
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
    const report_target catalogue = catalogue_target(values, disc_set, report);
    output_folder list_folder;
    if (!values.path_lists.empty()) list_folder = open_list_folder(values.path_lists);
    write_output_set(values, {report, catalogue, list_folder}, write, lists, units, disc_set,
                     capacity);
    if (catalogue.in_place) {
        // A device or a pipe: written as it is.
        std::FILE* file = std::fopen(values.catalogue.c_str(), "w");
        if (file == nullptr) fail_catalogue_write(values);
        const bool written = write_catalogue_file(file, values, units, disc_set, capacity);
        if (std::fclose(file) != 0 || !written) fail_catalogue_write(values);
    }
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
                                                   const run_capacity& capacity,
                                                   const disc_contents& contents,
                                                   const run_set& disc_set) {
    if (values.path_lists.empty()) return {};
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    if (error) fail_run(L"Cannot read the current folder: " + decode_utf8(error.message()));
    const std::vector<medium_layout> media =
        replay_layout(packed.unit_numbers, units, capacity.usable, capacity.spaces);
    std::vector<path_list_file> lists =
        make_path_lists(media, units, contents, base, capacity.set_files.root_files);
    // Beside each list of a named set: the volume label an image tool gives the disc, and the
    // disc's index.
    for (std::size_t m = 0; m < media.size(); ++m) {
        if (media[m].units.empty()) continue;
        if (disc_set.labelled) {
            lists.push_back({medium_file_name(m + 1, media.size(), ".label"),
                             volume_label(disc_set.set.name, m + 1, media.size()) + "\n"});
        }
        if (disc_set.on_discs) {
            lists.push_back({medium_file_name(m + 1, media.size(), ".index"), disc_set.indexes[m]});
        }
    }
    return lists;
}
