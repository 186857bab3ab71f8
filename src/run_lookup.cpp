// Reads catalogues whole (mapped when they are files) and writes the matching files' discs.
#include "run_lookup.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "lookup/catalogue_reader.hpp"
#include "lookup/file_pattern.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// Output is handed to standard output in pieces of about this many bytes.
constexpr std::size_t piece_bytes = 1 << 16;
// One read asks for at most this much, and the buffer grows by this step before each read.
constexpr std::size_t read_chunk = 1 << 20;

// Gives every failure here the status 2, so a caller can tell it from status 1, no match. It does
// not return, so the code after a call may rely on the check having passed.
[[noreturn]] void fail_lookup(const std::wstring& message) {
    end_run(lookup_failed_status, console_stream::err, L"Error: " + message + L"\n");
}

// A catalogue's bytes: mapped from a regular file, else read whole (standard input, a pipe).
class catalogue_text {
  public:
    explicit catalogue_text(const std::string& name) : name_(name) {
        fd_ = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) fail_read();
        struct stat info;
        // An empty mapping is an error, so a file of size 0 is left to read_whole, as are pipes
        // and files that cannot be mapped.
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (mapped != MAP_FAILED) {
                mapped_ = static_cast<const char*>(mapped);
                ::madvise(mapped, size_, MADV_SEQUENTIAL);
                return;
            }
        }
        read_whole();
    }
    ~catalogue_text() {
        if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), size_);
        // Descriptor 0 is standard input, which this object did not open, so it stays open.
        if (fd_ > 0) ::close(fd_);
    }
    // A copy would unmap the same bytes and close the same descriptor a second time.
    catalogue_text(const catalogue_text&) = delete;
    catalogue_text& operator=(const catalogue_text&) = delete;

    // The view points into the mapping or read_, so it must not outlive this object.
    std::string_view text() const {
        return mapped_ != nullptr ? std::string_view(mapped_, size_) : std::string_view(read_);
    }

  private:
    [[noreturn]] void fail_read() {
        fail_lookup(L"cannot read catalogue '" + readable_path(name_) + L"': " +
                    decode_utf8(std::strerror(errno)));
    }
    // Grows read_ by a whole chunk, then cuts it back to what arrived. If the first read gives 300
    // bytes, the size goes from 0 to 1048576 to 300, and the next read starts at offset 300.
    void read_whole() {
        for (;;) {
            const std::size_t had = read_.size();
            read_.resize(had + read_chunk);
            const ssize_t got = ::read(fd_, &read_[had], read_chunk);
            if (got < 0 && errno == EINTR) {
                read_.resize(had);
                continue;
            }
            if (got < 0) fail_read();
            read_.resize(had + static_cast<std::size_t>(got));
            // A pipe may give fewer bytes than asked for, so only a read of 0 bytes counts as the
            // end.
            if (got == 0) return;
        }
    }

    std::string name_;
    int fd_ = -1;
    const char* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string read_;
};

void write_out(std::string& out) {
    if (!console_out_buf().write_bytes(out.data(), out.size())) {
        fail_lookup(L"cannot write to standard output: " +
                    decode_utf8(std::strerror(console_out_buf().error())));
    }
    out.clear();
}

// The matching files of one catalogue into out; returns how many matched.
std::size_t look_up(const std::string& name, const std::vector<file_pattern>& patterns,
                    std::string& out) {
    // The earlier catalogues' lines go out before this one can end the run unread.
    if (!out.empty()) write_out(out);
    const catalogue_text catalogue(name);
    catalogue_set set;
    // shown_set is filled at the first match and reused for the later lines of this catalogue.
    std::string shown_set, disc_text;
    std::size_t found = 0;
    const catalogue_problem problem =
        read_catalogue(catalogue.text(), set, [&](const catalogue_entry& entry) {
            bool hit = false;
            // A file that several patterns match still gives one line and counts once.
            for (const file_pattern& pattern : patterns) hit = hit || matches(pattern, entry.path);
            if (!hit) return;
            if (shown_set.empty()) append_readable_path(shown_set, set.name);
            ++found;
            out += shown_set;
            out += "\tdisc ";
            out += std::to_string(entry.disc);
            // A media count of 0 leaves the total out: "disc 3" instead of "disc 3 of 12".
            if (set.media != 0) out += " of " + std::to_string(set.media);
            out += '\t';
            append_readable_path(out, entry.path);
            out += '\n';
            if (out.size() >= piece_bytes) write_out(out);
        });
    if (problem.line != 0) {
        write_out(out);
        fail_lookup(L"catalogue '" + readable_path(name) + L"' line " +
                    std::to_wstring(problem.line) + L": " + problem.what);
    }
    return found;
}

}  // namespace

void look_up_files(const command_line_values& values) {
    if (values.where.empty()) return;
    if (!values.folders.empty() || !values.list.empty()) {
        fail_lookup(
            L"--where looks files up in the catalogues given as arguments, not in "
            L"--folder or --list values");
    }
    if (values.rfolders.empty()) fail_lookup(L"--where needs one or more catalogues");
    std::vector<file_pattern> patterns;
    // All patterns are made before the first catalogue is opened.
    for (const std::string& text : values.where) patterns.push_back(make_file_pattern(text));
    std::string out;
    std::size_t found = 0;
    for (const std::string& name : values.rfolders) found += look_up(name, patterns, out);
    write_out(out);
    int error = 0;
    // Checked before the status is chosen, so that lines that could not be written do not end in
    // status 0.
    if (!standard_output_written(error)) {
        fail_lookup(L"cannot write to standard output: " + decode_utf8(std::strerror(error)));
    }
    end_run(found > 0 ? 0 : 1, console_stream::out, L"");
}
