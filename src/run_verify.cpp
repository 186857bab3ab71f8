// Reads the manifest and the disc, and says how they differ.
#include "run_verify.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <locale>

#include "image/disc_check.hpp"
#include "image/disc_reading.hpp"
#include "image/image_manifest.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// A manifest is small: one line or two per file of one disc.
constexpr off_t largest_manifest = off_t(1) << 30;

[[noreturn]] void fail_verify(const std::wstring& message) {
    end_run(verify_failed_status, console_stream::err, L"Error: " + message + L"\n");
}

std::wstring system_text() {
    return decode_utf8(std::strerror(errno));
}

// The manifest's name: the argument, or for an image file "X.iso" the "X.sha256" beside it.
std::string manifest_name(const command_line_values& values, bool is_folder) {
    if (values.rfolders.size() > 1 || !values.folders.empty() || !values.list.empty()) {
        fail_verify(L"--verify takes one argument, the medium's manifest (medium-NN.sha256)");
    }
    if (values.rfolders.size() == 1) return values.rfolders[0];
    const std::string& path = values.verify;
    const std::string tail = ".iso";
    if (!is_folder && path.size() > tail.size() &&
        path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
        return path.substr(0, path.size() - tail.size()) + ".sha256";
    }
    fail_verify(L"--verify needs the medium's manifest (medium-NN.sha256) as its argument");
}

image_manifest read_manifest_file(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        fail_verify(L"Cannot read the manifest " + readable_path(name) + L": " + system_text());
    }
    std::string text;
    char piece[1 << 16];
    ssize_t got;
    while ((got = ::read(fd, piece, sizeof piece)) > 0 &&
           static_cast<off_t>(text.size()) < largest_manifest) {
        text.append(piece, static_cast<std::size_t>(got));
    }
    const int error = errno;
    ::close(fd);
    if (got < 0) {
        errno = error;
        fail_verify(L"Cannot read the manifest " + readable_path(name) + L": " + system_text());
    }
    image_manifest manifest;
    std::size_t bad_line = 0;
    if (!read_manifest(text, manifest, bad_line)) {
        fail_verify(L"The manifest " + readable_path(name) + L" is not one of trevisk's: line " +
                    std::to_wstring(bad_line) + L" is no checksum, size or comment line");
    }
    return manifest;
}

std::wstring summary(const disc_check& check, const image_manifest& manifest) {
    const std::locale locale;
    std::wstring text = L"Medium " + std::to_wstring(manifest.medium) + L" of " +
                        std::to_wstring(manifest.media) + L" (" +
                        readable_path(manifest.volume_label) + L"): " +
                        grouped_number(check.files, locale) + L" files, " +
                        readable_bytes(check.bytes, locale) + L": ";
    if (check.differences.empty()) return text + L"all match";
    const std::size_t count = check.differences.size();
    return text + grouped_number(count, locale) + (count == 1 ? L" difference" : L" differences");
}

}  // namespace

void verify_disc(const command_line_values& values) {
    if (values.verify.empty()) return;
    struct stat info;
    if (::stat(values.verify.c_str(), &info) != 0) {
        fail_verify(L"Cannot read " + readable_path(values.verify) + L": " + system_text());
    }
    const bool is_folder = S_ISDIR(info.st_mode);
    const image_manifest manifest = read_manifest_file(manifest_name(values, is_folder));
    const wanted_sizes wanted = manifest_sizes(manifest);
    const disc_reading reading =
        is_folder ? read_folder(values.verify, wanted) : read_image(values.verify, wanted);
    if (!reading.error.empty()) {
        fail_verify(L"Cannot read " + readable_path(values.verify) + L": " + reading.error);
    }
    const disc_check check = check_disc(manifest, reading);
    std::wstring text;
    for (const std::wstring& line : check.differences) text += line + L"\n";
    text += summary(check, manifest) + L"\n";
    end_run(check.differences.empty() ? 0 : 1, console_stream::out, text);
}
