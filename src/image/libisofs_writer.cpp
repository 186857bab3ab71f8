// Images through libisofs: the tree as the library's nodes, every file a stream of ours that
// reads its source once and hashes what it delivers, and the image pumped from the library's
// burn source into the output file.
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/usable_cores.hpp"
#include "image/image_writer.hpp"
#include "image/libisofs_library.hpp"
#include "image/piece_hasher.hpp"
#include "report/set_manifest.hpp"
#include "text/text.hpp"

namespace {

// libisofs reads a stream in sectors; we read the source in pieces of this size.
constexpr std::size_t source_piece = 1 << 20;
// Pieces read ahead of the hashing threads at most, and the most threads: files hash side by
// side, each at the speed of one core.
constexpr std::size_t hash_pieces = 64;
constexpr unsigned most_hash_threads = 4;

unsigned hash_threads() {
    return std::min(most_hash_threads, usable_cores());
}
constexpr std::size_t no_piece = static_cast<std::size_t>(-1);
// The image is taken from the library in pieces of this size, through a buffer of this many
// sectors between its writing thread and ours.
constexpr int image_piece = 1 << 20;
constexpr int fifo_sectors = 8192;
// The image's bytes are handed to the disk for writing every so many, so that they do not pile
// up in the page cache, which then throttles the writer, and the sync before the image is renamed
// into place has only the last of them to wait for.
constexpr std::uint64_t writeback_bytes = std::uint64_t(64) << 20;
// xorriso's -as mkisofs pads every image with 300 KiB, which old drives read ahead into.
constexpr std::uint32_t padding_sectors = 150;
// The file-system number of our streams, apart from the library's own (1 to 5).
constexpr unsigned int stream_fs_id = 0x7472;

constexpr const char* empty_sha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The layout of libisofs's struct iso_stream, whose member "class" C++ cannot name; the header
// leaves it out of C++ and asks for a copy of the same layout.
struct stream_record {
    IsoStreamIface* iface;
    int refcount;
    void* data;
};

// What the streams of one write share: the hashing thread, and what they tell the thread that
// pumps the image.
struct write_state {
    piece_hasher hasher{hash_pieces, source_piece, hash_threads()};
    std::mutex lock;
    std::atomic<bool> failed{false};
    image_failure failure;

    void fail(image_failure::kind what, const std::string& path, const std::wstring& reason) {
        std::lock_guard<std::mutex> hold(lock);
        if (failed) return;
        failure = {what, path, reason};
        failed = true;
    }
};

struct source_stream {
    std::string path;  // empty: text
    std::string text;
    std::uint64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    write_state* state = nullptr;
    int fd = -1;
    std::uint64_t taken = 0;       // bytes read from the source and hashed
    std::uint64_t delivered = 0;   // bytes handed to the library
    std::size_t piece = no_piece;  // the hasher's piece being handed out
    std::size_t worker = 0;        // the hashing thread of its pieces
    std::size_t begin = 0, end = 0;
    sha256_ctx hash;
    std::string digest;
};

source_stream& data_of(IsoStream* stream) {
    return *static_cast<source_stream*>(reinterpret_cast<stream_record*>(stream)->data);
}

std::wstring system_text(int error) {
    return decode_utf8(std::strerror(error));
}

int stream_open(IsoStream* stream) {
    source_stream& s = data_of(stream);
    sha256_init(&s.hash);
    s.taken = s.delivered = 0;
    s.begin = s.end = 0;
    if (s.path.empty()) {
        sha256_update(&s.hash, s.text.size(), reinterpret_cast<const uint8_t*>(s.text.data()));
        s.taken = s.text.size();
        return ISO_SUCCESS;
    }
    if (s.state == nullptr) return static_cast<int>(ISO_FILE_ERROR);  // sizing reads nothing
    s.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (s.fd < 0) {
        if (s.state != nullptr)
            s.state->fail(image_failure::kind::source, s.path, system_text(errno));
        return static_cast<int>(ISO_FILE_ERROR);
    }
    ::posix_fadvise(s.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    s.worker = s.state->hasher.next_worker();
    return ISO_SUCCESS;
}

// The next piece of the source, handed to the hashing thread; false when it cannot be read.
bool refill(source_stream& s) {
    piece_hasher& hasher = s.state->hasher;
    if (s.piece != no_piece) hasher.release(s.piece);
    s.piece = hasher.take();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(source_piece, s.size - s.taken));
    ssize_t got;
    do {
        got = ::read(s.fd, hasher.data(s.piece), want);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        hasher.give_back(s.piece);
        s.piece = no_piece;
        if (s.state != nullptr) {
            if (got < 0) {
                s.state->fail(image_failure::kind::source, s.path, system_text(errno));
            } else {
                s.state->fail(image_failure::kind::changed, s.path,
                              L"it is shorter than when it was planned");
            }
        }
        return false;
    }
    hasher.hash(s.worker, &s.hash, s.piece, static_cast<std::size_t>(got));
    s.taken += static_cast<std::uint64_t>(got);
    s.begin = 0;
    s.end = static_cast<std::size_t>(got);
    return true;
}

int stream_read(IsoStream* stream, void* out, size_t count) {
    source_stream& s = data_of(stream);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, s.size - s.delivered));
    if (s.path.empty()) {
        std::memcpy(out, s.text.data() + s.delivered, want);
        s.delivered += want;
        return static_cast<int>(want);
    }
    std::size_t done = 0;
    while (done < want) {
        if (s.begin == s.end && !refill(s)) return static_cast<int>(ISO_FILE_READ_ERROR);
        const std::size_t piece = std::min(want - done, s.end - s.begin);
        std::memcpy(static_cast<unsigned char*>(out) + done,
                    s.state->hasher.data(s.piece) + s.begin, piece);
        s.begin += piece;
        done += piece;
    }
    s.delivered += done;
    return static_cast<int>(done);
}

int stream_close(IsoStream* stream) {
    source_stream& s = data_of(stream);
    const bool whole = s.taken == s.size && s.delivered == s.size;
    if (s.fd >= 0) {
        struct stat info;
        // A file that grew while it was read would be cut short on the disc.
        if (whole && s.state != nullptr && ::fstat(s.fd, &info) == 0 &&
            static_cast<std::uint64_t>(info.st_size) != s.size) {
            s.state->fail(image_failure::kind::changed, s.path,
                          L"its size changed while it was written");
        }
        ::close(s.fd);
        s.fd = -1;
    }
    if (s.piece != no_piece) {
        s.state->hasher.release(s.piece);
        s.piece = no_piece;
    }
    if (s.state == nullptr) return ISO_SUCCESS;
    if (whole && !s.path.empty()) {
        s.state->hasher.finish(s.worker, &s.hash, &s.digest);
    } else if (whole) {
        s.digest = sha256_hex_digest(s.hash);
    }
    return ISO_SUCCESS;
}

off_t stream_size(IsoStream* stream) {
    return static_cast<off_t>(data_of(stream).size);
}

int stream_repeatable(IsoStream*) {
    return 1;
}

// One source file (device and inode) is one stream, so the image stores its data once.
void stream_id(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
    const source_stream& s = data_of(stream);
    *fs_id = stream_fs_id;
    *dev_id = s.device;
    *ino_id = s.inode;
}

void stream_free(IsoStream* stream) {
    source_stream* s = &data_of(stream);
    if (s->fd >= 0) ::close(s->fd);
    delete s;
}

int stream_update_size(IsoStream*) {
    return ISO_SUCCESS;
}

IsoStreamIface source_stream_class = {
    1,           {'u', 's', 'e', 'r'}, stream_open,       stream_close,
    stream_size, stream_read,          stream_repeatable, stream_id,
    stream_free, stream_update_size,   nullptr,           nullptr,
    nullptr};

// A stream of ours; the node that takes it holds its only reference.
IsoStream* new_stream(source_stream* data) {
    auto* record = static_cast<stream_record*>(std::calloc(1, sizeof(stream_record)));
    if (record == nullptr) {
        delete data;
        throw std::bad_alloc();
    }
    record->iface = &source_stream_class;
    record->refcount = 1;
    record->data = data;
    return reinterpret_cast<IsoStream*>(record);
}

struct built_image {
    IsoImage* image = nullptr;
    std::vector<source_stream*> streams;  // per entry; null for folders
    built_image() = default;
    built_image(const built_image&) = delete;
    built_image& operator=(const built_image&) = delete;
    ~built_image() {
        if (image != nullptr) iso_image_unref(image);
    }
};

void set_attributes(IsoNode* node, const struct stat& info) {
    iso_node_set_permissions(node, info.st_mode & 07777);
    iso_node_set_uid(node, info.st_uid);
    iso_node_set_gid(node, info.st_gid);
    iso_node_set_mtime(node, info.st_mtime);
    iso_node_set_atime(node, info.st_atime);
    iso_node_set_ctime(node, info.st_ctime);
}

// An entry's status from its source: false with failure set when it cannot be had, or a file is
// not one any more or has another size than planned.
bool entry_status(const image_entry& entry, struct stat& info, image_failure& failure) {
    if (::stat(entry.source.c_str(), &info) != 0) {
        failure = {image_failure::kind::source, entry.source, system_text(errno)};
        return false;
    }
    if (entry.is_folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        failure = {image_failure::kind::changed, entry.source,
                   entry.is_folder ? L"it is no longer a folder" : L"it is no longer a file"};
        return false;
    }
    if (!entry.is_folder && static_cast<std::uint64_t>(info.st_size) != entry.size) {
        failure = {image_failure::kind::changed, entry.source,
                   L"it has " + std::to_wstring(info.st_size) + L" bytes, not the " +
                       std::to_wstring(entry.size) + L" planned"};
        return false;
    }
    return true;
}

// The stream of a file entry: the one of its source's data when another name has it already.
IsoStream* file_stream(const image_entry& entry, const struct stat& info, write_state* state,
                       std::map<std::pair<dev_t, ino_t>, IsoStream*>& by_data,
                       source_stream*& data) {
    static ino_t text_serial = 0;
    const bool planned = entry.written_by_run && state == nullptr;
    if (!entry.source.empty() && !planned) {
        const auto found = by_data.find({info.st_dev, info.st_ino});
        if (found != by_data.end()) {
            iso_stream_ref(found->second);
            data = &data_of(found->second);
            return found->second;
        }
    }
    data = new source_stream;
    data->path = entry.source;
    data->state = state;
    if (entry.source.empty() || planned) {
        data->text = entry.text;
        data->size = planned ? entry.size : entry.text.size();
        data->inode = ++text_serial;  // device 0: no file of ours
    } else {
        data->size = static_cast<std::uint64_t>(info.st_size);
        data->device = info.st_dev;
        data->inode = info.st_ino;
    }
    IsoStream* stream = new_stream(data);
    if (!entry.source.empty() && !planned) by_data[{info.st_dev, info.st_ino}] = stream;
    return stream;
}

bool library_failed(int result, const std::string& path, image_failure& failure) {
    if (result >= 0) return false;
    failure = {image_failure::kind::library, path, decode_utf8(iso_error_to_msg(result))};
    return true;
}

bool build(const image_tree& tree, write_state* state, built_image& out, image_failure& failure) {
    if (library_failed(iso_image_new(tree.volume_label.c_str(), &out.image), "", failure)) {
        return false;
    }
    std::vector<IsoDir*> folders(tree.entries.size(), nullptr);
    folders[0] = iso_image_get_root(out.image);
    out.streams.assign(tree.entries.size(), nullptr);
    std::map<std::pair<dev_t, ino_t>, IsoStream*> by_data;
    for (std::size_t e = 1; e < tree.entries.size(); ++e) {
        const image_entry& entry = tree.entries[e];
        struct stat info {};
        // Sizing, a file the run has still to write counts as planned.
        const bool planned = entry.written_by_run && state == nullptr;
        const bool from_disk = !entry.source.empty() && !planned;
        if (planned) info.st_size = static_cast<off_t>(entry.size);
        if (from_disk && !entry_status(entry, info, failure)) return false;
        IsoNode* node = nullptr;
        int result;
        if (entry.is_folder) {
            result = iso_tree_add_new_dir(folders[entry.parent], entry.name.c_str(), &folders[e]);
            node = reinterpret_cast<IsoNode*>(folders[e]);
        } else {
            IsoStream* stream = file_stream(entry, info, state, by_data, out.streams[e]);
            IsoFile* file = nullptr;
            result =
                iso_tree_add_new_file(folders[entry.parent], entry.name.c_str(), stream, &file);
            if (result < 0) iso_stream_unref(stream);
            node = reinterpret_cast<IsoNode*>(file);
        }
        if (library_failed(result, image_path(tree, e), failure)) return false;
        if (from_disk) set_attributes(node, info);
    }
    return true;
}

IsoWriteOpts* write_options(const image_tree& tree, bool size_only) {
    IsoWriteOpts* opts = nullptr;
    if (iso_write_opts_new(&opts, 0) < 0) throw std::bad_alloc();
    iso_write_opts_set_iso_level(opts, image_needs_level_3(tree) ? 3 : 1);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_rrip_version_1_10(opts, 1);
    // The volume label as given ("NAME 03/17"), as xorriso writes -V, not in d-characters.
    iso_write_opts_set_relaxed_vol_atts(opts, 1);
    iso_write_opts_set_tail_blocks(opts, padding_sectors);
    iso_write_opts_set_fifo_size(opts, fifo_sectors);
    iso_write_opts_set_will_cancel(opts, size_only ? 1 : 0);
    return opts;
}

// Starts the library's writing thread over the built image.
burn_source* start_writing(const image_tree& tree, built_image& built, bool size_only,
                           image_failure& failure) {
    IsoWriteOpts* opts = write_options(tree, size_only);
    burn_source* source = nullptr;
    const int result = iso_image_create_burn_source(built.image, opts, &source);
    iso_write_opts_free(opts);
    if (library_failed(result, "", failure)) return nullptr;
    return source;
}

// Ends the library's writing thread, cancelled when it has not delivered everything.
void stop_writing(burn_source* source, IsoImage* image, bool cancel) {
    if (cancel) source->cancel(source);
    while (iso_image_generator_is_running(image) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    source->free_data(source);
    std::free(source);
}

bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool all_zero(const unsigned char* bytes, std::size_t count) {
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

// A piece of the image at the file's end: a piece of zeros (the data of a sparse file) is left
// a hole, as the source was.
bool put_piece(int fd, const unsigned char* bytes, std::size_t count) {
    if (count == static_cast<std::size_t>(image_piece) && all_zero(bytes, count)) {
        return ::lseek(fd, static_cast<off_t>(count), SEEK_CUR) >= 0;
    }
    return write_all(fd, bytes, count);
}

// Takes the image from the library's burn source into fd, up to total bytes or the first
// failure; the bytes written.
std::uint64_t pump_image(burn_source* source, int fd, std::uint64_t total,
                         const image_progress& progress, write_state& state) {
    std::unique_ptr<unsigned char[]> piece(new unsigned char[image_piece]);
    std::uint64_t written = 0, handed = 0;
    // The library delivers a whole request or nothing: the last one asks for the rest exactly.
    while (!state.failed && written < total) {
        const int want = static_cast<int>(std::min<std::uint64_t>(image_piece, total - written));
        const int got = source->read_xt(source, piece.get(), want);
        if (got <= 0) break;
        if (!put_piece(fd, piece.get(), static_cast<std::size_t>(got))) {
            state.fail(image_failure::kind::output, "", system_text(errno));
            break;
        }
        written += static_cast<std::uint64_t>(got);
        if (written - handed >= writeback_bytes) {
            // Only a hint: a file system without it still syncs the image at its end.
            ::sync_file_range(fd, static_cast<off_t>(handed), static_cast<off_t>(written - handed),
                              SYNC_FILE_RANGE_WRITE);
            handed = written;
        }
        if (progress) progress(written, total);
    }
    return written;
}

}  // namespace

bool images_available() {
    return true;
}

std::uint64_t image_bytes(const image_tree& tree, image_failure& failure) {
    start_image_library();
    built_image built;
    if (!build(tree, nullptr, built, failure)) return 0;
    burn_source* source = start_writing(tree, built, true, failure);
    if (source == nullptr) return 0;
    const off_t bytes = source->get_size(source);
    stop_writing(source, built.image, true);
    return static_cast<std::uint64_t>(bytes);
}

std::vector<file_digest> write_image(const image_tree& tree, int fd, const image_progress& progress,
                                     std::uint64_t& bytes, image_failure& failure,
                                     std::uint64_t capacity) {
    start_image_library();
    write_state state;
    built_image built;
    // However the write ends, the hashing thread is done with the streams before they are freed.
    struct drained {
        piece_hasher& hasher;
        ~drained() { hasher.drain(); }
    } drain_first{state.hasher};
    if (!build(tree, &state, built, failure)) return {};
    burn_source* source = start_writing(tree, built, false, failure);
    if (source == nullptr) return {};
    const std::uint64_t total = static_cast<std::uint64_t>(source->get_size(source));
    if (total > capacity) {
        stop_writing(source, built.image, true);
        failure = {image_failure::kind::too_large, "",
                   L"the image would take " + std::to_wstring(total) +
                       L" bytes, more than the medium's " + std::to_wstring(capacity)};
        return {};
    }
    const std::uint64_t written = pump_image(source, fd, total, progress, state);
    // A hole at the image's end still counts in its length.
    if (!state.failed && written == total && ::ftruncate(fd, static_cast<off_t>(total)) != 0) {
        state.fail(image_failure::kind::output, "", system_text(errno));
    }
    stop_writing(source, built.image, written != total || state.failed);
    // Every digest made before the streams are read, or freed with the image.
    state.hasher.drain();
    if (state.failed) {
        failure = state.failure;
        return {};
    }
    if (written != total) {
        failure = {image_failure::kind::library, "",
                   L"the library gave " + std::to_wstring(written) + L" of the image's " +
                       std::to_wstring(total) + L" bytes"};
        return {};
    }
    bytes = total;
    std::vector<file_digest> digests;
    for (std::size_t e = 1; e < tree.entries.size(); ++e) {
        const source_stream* s = built.streams[e];
        if (s == nullptr) continue;
        // The library reads nothing of an empty file.
        digests.push_back({e, s->size, s->size == 0 ? empty_sha256 : s->digest});
    }
    return digests;
}
