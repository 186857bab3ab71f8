// The unreadable files of a plan: the refusal that names them, or --skip_unreadable's lines.
#include "run_unreadable.hpp"

#include <string>
#include <unordered_set>

#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

std::wstring unreadable_line(const unreadable_file& file) {
    return L"Unreadable file: " + readable_path(file.path) + L"\n";
}

[[noreturn]] void refuse_unreadable(const std::vector<unreadable_file>& files) {
    std::wstring text;
    for (std::size_t k = 0; k < files.size() && k < shown_unreadable_files; ++k) {
        text += unreadable_line(files[k]);
    }
    if (files.size() > shown_unreadable_files) {
        text += L"And " + std::to_wstring(files.size() - shown_unreadable_files) +
                L" more unreadable files\n";
    }
    text += L"Error: " + std::to_wstring(files.size()) +
            (files.size() == 1 ? L" file" : L" files") +
            L" of the plan may not be read, and an image tool would leave them off the disc "
            L"(--skip_unreadable plans without them)\n";
    end_run(1, console_stream::err, text);
}

// The catalogue's files inside folder units, without the ones left out of them.
void drop_inside_files(unit_files& files, const std::vector<unreadable_file>& unreadable) {
    std::unordered_set<std::string> left_out;
    for (const unreadable_file& file : unreadable) {
        if (!file.is_unit) left_out.insert(file.path);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < files.inside.size(); ++k) {
        if (left_out.count(files.inside[k].path.str()) != 0) continue;
        if (kept != k) files.inside[kept] = files.inside[k];
        ++kept;
    }
    files.inside.resize(kept);
}

}  // namespace

std::size_t leave_out_unreadable(const command_line_values& values, std::vector<SourceItem>& units,
                                 disc_contents& contents, run_set& set, run_capacity& capacity) {
    if (contents.unreadable.empty()) return 0;
    if (!values.skip_unreadable) refuse_unreadable(contents.unreadable);
    std::vector<bool> keep(units.size(), true);
    std::wstring text;
    for (const unreadable_file& file : contents.unreadable) {
        text += unreadable_line(file);
        if (file.is_unit) keep[file.unit] = false;
    }
    console_err() << text << std::flush;
    std::size_t kept = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (!keep[u]) continue;
        if (kept != u) units[kept] = units[u];
        ++kept;
    }
    units.resize(kept);
    if (set.catalogue) drop_inside_files(set.files, contents.unreadable);
    keep_units(contents, keep);
    keep_set_units(set, capacity, keep);
    const std::size_t left_out = contents.unreadable.size();
    contents.unreadable.clear();
    return left_out;
}
