// Each medium's image: its tree from the settled layout, its size from the library before the
// report, and the image with its manifest after it.
#include "run_images.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "image/disc_check.hpp"
#include "image/disc_reading.hpp"
#include "image/image_manifest.hpp"
#include "image/image_tree.hpp"
#include "image/image_writer.hpp"
#include "iso/path_list.hpp"
#include "report/disc_set.hpp"
#include "report/file_replacement.hpp"
#include "report/file_set.hpp"
#include "report/media_layout.hpp"
#include "report/output_folder.hpp"
#include "run_exit.hpp"
#include "run_verify.hpp"
#include "text/progress_line.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// Reads errno as it stands at the moment of the call, so call it right after the failing step; an
// error code kept from earlier must first be put back into errno, as write_one_image does after
// its commit.
std::wstring system_reason() {
    return decode_utf8(std::strerror(errno));
}

// Media without units get no medium_image, so a position in a list of these is not the medium's
// number: index per-medium data with medium - 1, as both public functions do with capacity.spaces.
struct medium_image {
    std::size_t medium = 0;  // from 1
    image_tree tree;
};

// The set's files at the medium's root: the catalogue from its file, the disc's index as text.
std::vector<image_root_file> root_files_of(const run_capacity& capacity, const run_set& set,
                                           std::size_t m) {
    std::vector<image_root_file> files;
    // root_files is indexed by medium from 0; a medium past its end, as when the list is empty,
    // gets no set files.
    if (m >= capacity.set_files.root_files.size()) return files;
    for (const root_file& file : capacity.set_files.root_files[m]) {
        // The index has no file to read from: its text is carried in memory and its size is that
        // text's length in bytes. Other root files are named by their source path and the size
        // already recorded.
        if (file.name == set.set.index_name) {
            files.push_back({file.name, "", set.indexes[m], set.indexes[m].size()});
        } else {
            files.push_back({file.name, file.source, "", file.size, true});
        }
    }
    return files;
}

// Every medium that holds a unit, with its image tree and volume label.
std::vector<medium_image> medium_images(const packed_units& packed,
                                        const std::vector<SourceItem>& units,
                                        const disc_contents& contents, const run_capacity& capacity,
                                        const run_set& set, std::size_t& media_count) {
    // The error_code overload keeps a failure here from leaving as a Boost exception, so the run
    // still ends with one error line.
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    if (error) fail_run(L"Cannot read the current folder: " + decode_utf8(error.message()));
    const std::vector<medium_layout> media =
        replay_layout(packed.unit_numbers, units, capacity.usable, capacity.spaces);
    // Counts empty media too, so names and labels are numbered against the whole layout.
    media_count = media.size();
    std::vector<medium_image> images;
    for (std::size_t m = 0; m < media.size(); ++m) {
        // An empty medium is skipped but keeps its number: with three media and the second empty,
        // the images made are for media 1 and 3, both named and labelled as out of 3.
        if (media[m].units.empty()) continue;
        medium_image image{m + 1, medium_image_tree(contents, units, media[m].units, base,
                                                    root_files_of(capacity, set, m))};
        image.tree.volume_label = volume_label(set.set.name, m + 1, media.size());
        images.push_back(std::move(image));
    }
    return images;
}

// The image and manifest of a medium differ only in the ending, which is what pairs them.
// is_image_file_name looks for names of this form, so a change to the naming must be made there
// too.
std::string image_name(std::size_t medium, std::size_t media) {
    return medium_file_name(medium, media, ".iso");
}

std::string manifest_name(std::size_t medium, std::size_t media) {
    return medium_file_name(medium, media, ".sha256");
}

// Returns only with an open folder, since fail_run throws; callers can use folder.fd() without a
// check of their own.
output_folder open_image_folder(const std::string& path) {
    std::wstring reason;
    output_folder folder = open_output_folder(path, true, reason);
    if (!folder.is_open()) {
        fail_run(L"Cannot make the image folder " + readable_path(path) + L": " + reason);
    }
    return folder;
}

// A folder in the image folder cannot be replaced by a file of the same name.
void check_image_names(const output_folder& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        struct stat info;
        // The link itself is examined, not its target, so a symbolic link to a folder passes: a
        // rename replaces the link. A name that does not exist makes fstatat fail and passes as
        // well.
        if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            fail_run(L"Cannot write image " + readable_path(path_in(folder, name)) +
                     L": it is a folder");
        }
    }
}

// Turns a failure of sizing, writing or opening an image into the run's one error line. Each case
// ends in fail_run, which throws, so no case falls through to the next.
[[noreturn]] void fail_image(const image_failure& failure, std::size_t medium,
                             const std::string& image) {
    const std::wstring where =
        L"medium " + std::to_wstring(medium) + L" (" + readable_path(image) + L")";
    switch (failure.what) {
        case image_failure::kind::source:
            fail_run(L"Cannot read " + readable_path(failure.path) + L" for " + where + L": " +
                     failure.reason);
        case image_failure::kind::changed:
            fail_run(readable_path(failure.path) + L" changed since it was planned, for " + where +
                     L": " + failure.reason);
        case image_failure::kind::too_large:
            fail_run(L"The image of " + where + L" changed since it was planned: " +
                     failure.reason);
        case image_failure::kind::output:
            fail_run(L"Cannot write image " + readable_path(image) + L" (medium " +
                     std::to_wstring(medium) + L"): " + failure.reason);
        // The remaining kinds are reported as the library's own failure; the path is added only
        // when the failure carries one.
        default:
            fail_run(L"libisofs cannot make the image of " + where + L": " + failure.reason +
                     (failure.path.empty() ? L"" : L": " + readable_path(failure.path)));
    }
}

// Whether name is an image or manifest of the tool's: "medium-" digits ".iso" or ".sha256".
bool is_image_file_name(const std::string& name) {
    const std::string head = "medium-";
    for (const std::string tail : {".iso", ".sha256"}) {
        // The length test comes first and asks for at least one character between head and ending:
        // "medium-.iso" is 11 characters, exactly 7 + 4, and is refused, while "medium-07.iso"
        // leaves "07". It also keeps the subtractions below from wrapping on short names.
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
            continue;
        }
        const std::string digits =
            name.substr(head.size(), name.size() - head.size() - tail.size());
        if (digits.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
}

// The images and manifests of an earlier plan in the folder: none of names, not folders.
std::vector<std::string> stale_images(const output_folder& folder,
                                      const std::set<std::string>& names) {
    std::vector<std::string> stale;
    // The folder is opened a second time because fdopendir takes over its descriptor and closedir
    // closes it; folder.fd() must stay open for the work that follows. The new descriptor also
    // starts reading at the first entry.
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        // When fdopendir fails it has not taken the descriptor over, so it is closed here.
        if (fd >= 0) ::close(fd);
        fail_run(L"Cannot remove the old images in " + readable_path(folder.path()) + L": " +
                 system_reason());
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info;
        // Three kinds of entry are left alone: names not of the tool's form, names this run
        // writes, and folders. With medium-01 to medium-03 in names, a leftover medium-04.iso and
        // its medium-04.sha256 are both collected.
        if (!is_image_file_name(name) || names.count(name) != 0 ||
            (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISDIR(info.st_mode))) {
            continue;
        }
        // Names are only gathered here and removed later, so the folder does not change while it
        // is being listed.
        stale.push_back(name);
    }
    ::closedir(listing);
    return stale;
}

image_manifest manifest_of(const medium_image& image, std::size_t media,
                           const std::vector<file_digest>& digests) {
    image_manifest manifest{image.tree.volume_label, image.medium, media, {}};
    for (const file_digest& digest : digests) {
        // Each digest points to an entry of the tree, and image_path turns that into the file's
        // path inside the image, not its path on the source disk.
        manifest.files.push_back(
            {image_path(image.tree, digest.entry), digest.size, digest.sha256});
    }
    return manifest;
}

// With --check_images: the image just written, read back through the library, must hold what
// its manifest says; the first difference ends the run.
void check_written_image(const output_folder& folder, const std::string& name,
                         const image_manifest& manifest) {
    // Messages show the path built from the folder's name; the reading below goes through the open
    // descriptor instead.
    const std::string shown = path_in(folder, name);
    // The image is read by its name in the folder opened, wherever the folder has moved to.
    const std::string path = "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name;
    const disc_reading reading = read_image(path, manifest_sizes(manifest));
    if (!reading.error.empty()) {
        fail_run(L"Cannot read the image " + readable_path(shown) + L" back: " + reading.error);
    }
    const disc_check check = check_disc(manifest, reading);
    if (!check.differences.empty()) {
        // The message gives the number of differences but spells out only the first.
        const std::size_t count = check.differences.size();
        fail_run(L"The image " + readable_path(shown) + L" does not hold what was written (" +
                 std::to_wstring(count) + (count == 1 ? L" difference): " : L" differences): ") +
                 check.differences.front());
    }
}

// One medium's image and manifest, complete beside their names, then renamed into place (with
// the stale names removed between them, when given).
void write_one_image(const output_folder& folder, const medium_image& image, std::size_t media,
                     std::uint64_t capacity, const std::vector<std::string>& stale, bool check) {
    const std::string name = image_name(image.medium, media);
    const std::string shown = path_in(folder, name);
    // Holds both files until commit. A failure before that throws out of this function, so neither
    // file has taken its final name.
    file_set set;
    // The early and later orders put the image in place before its manifest, with the stale names
    // handled between the two.
    std::FILE* file = set.add(folder, name, set_order::early);
    if (file == nullptr)
        fail_image({image_failure::kind::output, "", system_reason()}, image.medium, shown);
    progress_phase phase;
    const auto start = std::chrono::steady_clock::now();
    // Called back during write_image. Leaving early when no update is due skips building the text,
    // and the elapsed time is measured from the start of this image, not of the whole run.
    const image_progress progress = [&](std::uint64_t written, std::uint64_t total) {
        if (!progress_due()) return;
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        report_progress(image_progress_text(image.medium, media, written, total, seconds.count()));
    };
    image_failure failure;
    std::uint64_t bytes = 0;
    // The digests come back from the write itself, so the manifest is made from them without
    // another pass over the source files here. The capacity passed in bounds the image once more,
    // as sources may have changed since it was measured.
    const std::vector<file_digest> digests =
        write_image(image.tree, ::fileno(file), progress, bytes, failure, capacity);
    if (failure.failed()) fail_image(failure, image.medium, shown);
    if (!set.finish(file, true)) {
        fail_image({image_failure::kind::output, "", system_reason()}, image.medium, shown);
    }
    const std::string manifest_file = manifest_name(image.medium, media);
    const image_manifest manifest = manifest_of(image, media, digests);
    const std::string text = manifest_text(manifest);
    std::FILE* out = set.add(folder, manifest_file, set_order::later);
    // The null test must come first, as fwrite cannot take a null stream. finish is then told
    // whether all the bytes went out.
    const bool written =
        out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out == nullptr || !set.finish(out, written)) {
        fail_run(L"Cannot write the manifest " + readable_path(path_in(folder, manifest_file)) +
                 L": " + system_reason());
    }
    // Reached only once the image and manifest are both complete, so a failure while writing them
    // leaves the stale files where they are.
    for (const std::string& old : stale) set.remove_stale(folder, old);
    const set_failure committed = set.commit();
    if (committed.failed) {
        // system_reason reads errno, so the code that commit returned is put back there first.
        errno = committed.error;
        fail_run(L"Cannot write image " + readable_path(path_in(folder, committed.name)) + L": " +
                 system_reason());
    }
    // Runs after the commit because the image is read by its final name; when the check fails, the
    // image and manifest are already in place.
    if (check) check_written_image(folder, name, manifest);
}

// The report and the catalogue are no files of the image folder: an image or a manifest would
// replace them, or the removal of an earlier plan's delete them.
void check_outputs_outside(const command_line_values& values, const output_folder& folder) {
    struct stat images, other;
    if (::fstat(folder.fd(), &images) != 0) return;
    const std::pair<const wchar_t*, const std::string*> outputs[] = {
        {L"--output", &values.output}, {L"--catalogue", &values.catalogue}};
    for (const auto& [option, path] : outputs) {
        if (path->empty()) continue;
        std::wstring reason;  // a target that cannot be used is refused where it is written
        const report_target target = resolve_report_target(*path, reason);
        // Folders are compared by device and inode, so different spellings of one path still
        // match. With --images out, an --output of ./out/medium-1.iso is refused, while
        // ./out/report.txt passes because its name is not of the image form.
        if (!target.folder.is_open() || !is_image_file_name(target.name) ||
            ::fstat(target.folder.fd(), &other) != 0 || other.st_dev != images.st_dev ||
            other.st_ino != images.st_ino) {
            continue;
        }
        fail_run(std::wstring(option) + L" '" + readable_path(*path) +
                 L"' names a file of the image folder '" + readable_path(values.images) + L"'");
    }
}

// The files the images make in their folder: each medium's image and manifest.
std::vector<std::string> image_folder_files(const std::vector<medium_image>& images,
                                            std::size_t media) {
    // Both the folder check before writing and the set of names spared from removal come from this
    // list, so a new kind of file in the image folder has to be added here.
    std::vector<std::string> files;
    for (const medium_image& image : images) {
        files.push_back(image_name(image.medium, media));
        files.push_back(manifest_name(image.medium, media));
    }
    return files;
}

}  // namespace

void check_images_available(const command_line_values& values) {
    // Without the library the run goes on when neither option is given; nothing else here depends
    // on it.
    if (images_available()) return;
    if (!values.images.empty()) {
        fail_run(L"--images is not available: this build of trevisk has no libisofs");
    }
    // A check that cannot be made is not a disc that differs (status 1).
    if (!values.verify.empty()) {
        end_run(verify_failed_status, console_stream::err,
                L"Error: --verify is not available: this build of trevisk has no libisofs\n");
    }
}

void measure_library_images(const command_line_values& values, const packed_units& packed,
                            const std::vector<SourceItem>& units, const disc_contents& contents,
                            run_capacity& capacity, const run_set& set) {
    if (values.images.empty()) return;
    std::size_t media = 0;
    const std::vector<medium_image> images =
        medium_images(packed, units, contents, capacity, set, media);
    const output_folder folder = open_image_folder(values.images);
    check_image_names(folder, image_folder_files(images, media));
    check_outputs_outside(values, folder);
    // Sizes all the images before the caller goes on, so one that does not fit ends the run before
    // the first is written.
    for (const medium_image& image : images) {
        image_failure failure;
        const std::uint64_t bytes = image_bytes(image.tree, failure);
        const std::string shown = path_in(folder, image_name(image.medium, media));
        if (failure.failed()) fail_image(failure, image.medium, shown);
        medium_space& space = capacity.spaces[image.medium - 1];
        if (bytes > space.capacity) {
            fail_run(L"The image of medium " + std::to_wstring(image.medium) + L" would take " +
                     std::to_wstring(bytes) + L" bytes, more than the medium's " +
                     std::to_wstring(space.capacity) + L": nothing was written");
        }
        // The test above keeps this unsigned subtraction from wrapping. An image that fills its
        // medium exactly is accepted and leaves 0 free.
        space.free = space.capacity - bytes;
    }
}

void write_medium_images(const command_line_values& values, const packed_units& packed,
                         const std::vector<SourceItem>& units, const disc_contents& contents,
                         const run_capacity& capacity, const run_set& set) {
    if (values.images.empty()) return;
    std::size_t media = 0;
    // The trees are built again from the same layout rather than kept from the measuring step,
    // which leaves only its free space behind in capacity.
    const std::vector<medium_image> images =
        medium_images(packed, units, contents, capacity, set, media);
    const output_folder folder = open_image_folder(values.images);
    const std::vector<std::string> files = image_folder_files(images, media);
    const std::set<std::string> names(files.begin(), files.end());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Old files are looked up only for the last image, so a run that fails on an earlier
        // medium removes none of them. With a single image, that image is also the last.
        const std::vector<std::string> stale =
            i + 1 == images.size() ? stale_images(folder, names) : std::vector<std::string>();
        // The limit is the medium's whole capacity, the same figure measure_library_images
        // compared with, and not free, which by now is only what the image leaves over.
        write_one_image(folder, images[i], media, capacity.spaces[images[i].medium - 1].capacity,
                        stale, values.check_images);
    }
}
