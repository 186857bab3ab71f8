// The folders a scan splits, carried from one scan to the next.
#include "scan/unit_split.hpp"

bool unit_split::take_found() {
    bool added = false;
    for (std::string& path : found) added = folders.insert(std::move(path)).second || added;
    found.clear();
    return added;
}
