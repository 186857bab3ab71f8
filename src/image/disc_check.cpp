// The comparison of a disc with its manifest.
#include "image/disc_check.hpp"

#include <unordered_map>

#include "text/readable_text.hpp"

// Matches the manifest's files by path with what was read from the disc, and notes the first way
// in which each one differs. A match is erased from on_disc, so what the map still holds after the
// first loop is the surplus, which the second loop reports. manifest_sizes gives the readers the
// sizes that decide which files are hashed.
disc_check check_disc(const image_manifest& manifest, const disc_reading& reading) {
    disc_check check;
    std::unordered_map<std::string, const disc_file*> on_disc;
    for (const disc_file& file : reading.files) on_disc.emplace(file.path, &file);
    for (const manifest_file& file : manifest.files) {
        ++check.files;
        check.bytes += file.size;
        const auto found = on_disc.find(file.path);
        const std::wstring path = readable_path(file.path);
        if (found == on_disc.end()) {
            check.differences.push_back(L"Missing: " + path);
            continue;
        }
        const disc_file& disc = *found->second;
        on_disc.erase(found);
        // The error is tested before the kind: a folder that could not be listed has regular false
        // as well, and its reason would be lost.
        if (!disc.error.empty()) {
            check.differences.push_back(L"Unreadable: " + path + L": " + disc.error);
        } else if (!disc.regular) {
            check.differences.push_back(L"Not a file: " + path);
        } else if (disc.size != file.size) {
            // Size goes before checksum: a file of another size was not hashed, so its sha256 is
            // empty.
            check.differences.push_back(L"Size differs: " + path + L": " +
                                        std::to_wstring(disc.size) + L" bytes, the plan has " +
                                        std::to_wstring(file.size));
        } else if (disc.sha256 != file.sha256) {
            check.differences.push_back(L"Checksum differs: " + path);
        }
    }
    // Walks the files and not the map, so the surplus comes in reading order, not hash order.
    for (const disc_file& file : reading.files) {
        if (on_disc.count(file.path) == 0) continue;
        check.differences.push_back(
            (file.error.empty() ? L"Not in the plan: " : L"Unreadable, not in the plan: ") +
            readable_path(file.path) + (file.error.empty() ? L"" : L": " + file.error));
    }
    if (reading.labelled && reading.volume_label != manifest.volume_label) {
        check.differences.push_back(L"Volume label differs: '" +
                                    readable_path(reading.volume_label) + L"', the plan has '" +
                                    readable_path(manifest.volume_label) + L"'");
    }
    return check;
}

wanted_sizes manifest_sizes(const image_manifest& manifest) {
    wanted_sizes sizes;
    for (const manifest_file& file : manifest.files) sizes.emplace(file.path, file.size);
    return sizes;
}
