// The folder walk every scan is built on: depth first, one status query per entry, each folder
// walked once, a bounded number of folders open whatever the depth, folders listed by a pool of
// threads ahead of the walk.
#pragma once

#include <string>

#include "walk/walk_options.hpp"
#include "walk/walk_visitor.hpp"

// Walks the folder top. A link counts as its target; a link that leads nowhere, an entry that
// is gone before its status query and a folder that is gone before it is opened are passed by
// without a message, as are folders already walked in this walk (same device and inode: a second
// route, or a cycle), folders on other devices with one_file_system, and excluded entries; the
// visitor hears of each through passed_by (those of a folder's listing as the walk enters it). A
// listing or a status query that fails ends the run naming the path and the reason. With more than
// one thread, folders are opened and listed ahead of the walk by a pool; the visitor is still
// called on the caller's thread in the same order, and a failure is raised where the walk meets it,
// so the outcome is the one-thread walk's. The walk itself shows nothing: a caller that wants the
// status line wraps its visitor.
void walk_folder(const std::string& top, const walk_options& options, walk_visitor& visitor);

// For tests: called with a folder's path between its status query and its opening. While a hook
// is set no folder is opened before the walk reaches it.
using walk_test_hook = void (*)(const std::string& path);
void set_walk_test_hook(walk_test_hook hook);
