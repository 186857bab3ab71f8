// An image read back for --verify through libisofs: its tree with Rock Ridge names, and each
// wanted file's bytes hashed straight from the image's extents.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "image/disc_reading.hpp"
#include "image/libisofs_library.hpp"
#include "text/text.hpp"

namespace {

// Block numbers from the library count units of this many bytes. read_image imports the tree
// through libisofs and opens the image a second time for its data; read_tree walks the nodes, and
// read_file hashes a wanted file's extents through that descriptor. The reader carries the
// descriptor, the wanted sizes, the one hasher and the growing result through the recursion.
constexpr std::uint64_t sector = 2048;

struct reader {
    int fd;
    const wanted_sizes& wanted;
    sha256_reader hasher;
    disc_reading& reading;
};

void read_file(reader& r, IsoFile* file, disc_file& out) {
    int count = 0;
    iso_file_section* sections = nullptr;
    if (iso_file_get_old_image_sections(file, &count, &sections, 0) < 0) {
        out.error = L"its extents cannot be read";
        return;
    }
    bool read = true;
    // A file may lie in several extents; added in order, they make one digest. The product is 64
    // bits wide: block 3,000,000 starts at byte 6,144,000,000, beyond 32 bits.
    for (int i = 0; i < count && read; ++i) {
        read = r.hasher.add(r.fd, sections[i].block * sector, sections[i].size);
    }
    // The library allocates the array and leaves it to the caller to free.
    std::free(sections);
    if (read) {
        out.sha256 = r.hasher.hex();
    } else {
        out.error = decode_utf8(std::strerror(errno));
        // Empties the running digest, so that the next file does not start with this one's bytes.
        r.hasher.hex();
    }
}

void read_tree(reader& r, IsoDir* folder, const std::string& prefix) {
    IsoDirIter* children = nullptr;
    if (iso_dir_get_children(folder, &children) < 0) return;
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(children, &node) == 1) {
        const std::string name = iso_node_get_name(node);
        const std::string path = place_below(prefix, name);
        const IsoNodeType type = iso_node_get_type(node);
        if (type == LIBISO_DIR) {
            read_tree(r, reinterpret_cast<IsoDir*>(node), path);
            continue;
        }
        // An entry of another kind keeps size 0 and is not hashed.
        disc_file out{path, 0, type == LIBISO_FILE, "", L""};
        if (out.regular) {
            IsoFile* file = reinterpret_cast<IsoFile*>(node);
            out.size = static_cast<std::uint64_t>(iso_file_get_size(file));
            const auto found = r.wanted.find(path);
            if (found != r.wanted.end() && found->second == out.size) read_file(r, file, out);
        }
        r.reading.files.push_back(std::move(out));
    }
    iso_dir_iter_free(children);
}

}  // namespace

disc_reading read_image(const std::string& image, const wanted_sizes& wanted) {
    start_image_library();
    disc_reading reading;
    IsoDataSource* source = nullptr;
    // Each step runs only if those before it succeeded, so result keeps the first error and the
    // pointers not reached stay null for the clean-up below.
    int result = iso_data_source_new_from_file(image.c_str(), &source);
    IsoImage* tree = nullptr;
    if (result >= 0) result = iso_image_new("", &tree);
    IsoReadOpts* options = nullptr;
    if (result >= 0) result = iso_read_opts_new(&options, 0);
    if (result >= 0) result = iso_image_import(tree, source, options, nullptr);
    const int fd = result >= 0 ? ::open(image.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    // Tested before fd, which is also -1 when the import failed and errno would not tell why.
    if (result < 0) {
        reading.error = decode_utf8(iso_error_to_msg(result));
    } else if (fd < 0) {
        reading.error = decode_utf8(std::strerror(errno));
    } else {
        const char* label = iso_image_get_volume_id(tree);
        reading.labelled = true;
        reading.volume_label = label != nullptr ? label : "";
        // The braces give the reader a fresh hasher and a reference to the result, which read_tree
        // fills in place.
        reader r{fd, wanted, {}, reading};
        read_tree(r, iso_image_get_root(tree), "");
    }
    if (fd >= 0) ::close(fd);
    if (options != nullptr) iso_read_opts_free(options);
    if (tree != nullptr) iso_image_unref(tree);
    if (source != nullptr) iso_data_source_unref(source);
    return reading;
}
