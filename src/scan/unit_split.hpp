// --split_big: the folders too big for a medium, which the scans walk again as folders above the
// units, so that their entries become units, one level at a time until each part fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// A folder split into its entries, with the bytes of all files below it.
struct split_folder {
    std::string path;  // as the walk forms it: the folder value, then the names below it
    std::uint64_t size = 0;
};

// What a scan splits, what it finds too big, and what it split.
struct unit_split {
    // A folder at a unit's depth or below whose files add up to more is too big.
    std::uint64_t limit = UINT64_MAX;
    // The folders the scans walk as folders above the units, by their paths.
    std::unordered_set<std::string> folders;
    // Met by the last scans: folders too big and not among folders, inner ones first.
    std::vector<std::string> found;
    // Split by the scans since split was last emptied, in walk order.
    std::vector<split_folder> split;

    // Adds found to folders and empties found; whether any of them was new.
    bool take_found();
};
