// Reading an --exclude_from file into pattern texts, line by line as it is read.
#include "cli/exclude_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

constexpr std::size_t read_piece_bytes = std::size_t{16} * 1024;
// Far longer than any path a pattern is matched against in practice; a file without line ends
// (/dev/zero) ends at once.
constexpr std::size_t max_exclude_line_bytes = std::size_t{64} * 1024;
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

class exclude_file_reader {
  public:
    explicit exclude_file_reader(const std::string& file) : file_(file) {}
    ~exclude_file_reader() {
        if (fd_ >= 0) ::close(fd_);
    }
    exclude_file_reader(const exclude_file_reader&) = delete;
    exclude_file_reader& operator=(const exclude_file_reader&) = delete;

    std::vector<std::string> read() {
        fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail_file(errno);
        char buffer[read_piece_bytes];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail_file(errno);  // a folder opens, but its read fails
            if (got == 0) break;
            take(buffer, static_cast<std::size_t>(got));
        }
        if (!line_.empty()) end_line();
        return patterns_;
    }

  private:
    [[noreturn]] void fail_file(int error) const {
        fail_run(L"cannot read the exclude file '" + readable_path(file_) + L"': " +
                 decode_utf8(std::strerror(error)));
    }
    [[noreturn]] void fail_line(const std::wstring& what) const {
        fail_run(L"exclude file '" + readable_path(file_) + L"' line " + std::to_wstring(number_) +
                 L": " + what);
    }

    void take(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                end_line();
                continue;
            }
            if (line_.size() == max_exclude_line_bytes) {
                ++number_;
                fail_line(L"longer than " + std::to_wstring(max_exclude_line_bytes) + L" bytes");
            }
            line_ += data[i];
        }
    }

    // Drops a UTF-8 byte order mark before the first line (as git does: editors on some systems
    // write one, and the first pattern would then match nothing), the "\r" and the spaces after
    // the pattern (a space after "\" is the pattern's), then keeps the pattern, if the line holds
    // one.
    void end_line() {
        ++number_;
        std::string line = std::move(line_);
        line_.clear();
        if (number_ == 1 && line.compare(0, utf8_bom.size(), utf8_bom) == 0) {
            line.erase(0, utf8_bom.size());
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && line.back() == ' ' &&
               (line.size() < 2 || line[line.size() - 2] != '\\')) {
            line.pop_back();
        }
        if (line.find('\0') != std::string::npos) fail_line(L"a NUL byte");
        if (line.empty() || line[0] == '#') return;
        if (line[0] == '!') {
            fail_line(
                L"\"!\" would re-include, which trevisk does not do (\"\\!\" begins a pattern "
                L"with \"!\")");
        }
        patterns_.push_back(std::move(line));
    }

    const std::string& file_;
    int fd_ = -1;
    std::string line_;
    std::size_t number_ = 0;
    std::vector<std::string> patterns_;
};

}  // namespace

std::vector<std::string> read_exclude_file(const std::string& file) {
    return exclude_file_reader(file).read();
}
