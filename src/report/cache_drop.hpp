// The cached pages of a large file the run is about to replace, dropped on a helper thread while
// the run goes on, so that freeing the file at its replacement has only its blocks to free.
#pragma once

#include <string>
#include <thread>

class cache_drop {
  public:
    // Begins dropping the cached pages of path when it names a regular file of
    // cache_drop_size or more (a link followed); nothing otherwise, also when no thread can be
    // had. Only clean pages go: the file's bytes and any page not yet written stay as they are.
    explicit cache_drop(const std::string& path);
    ~cache_drop();  // waits for the helper
    cache_drop(const cache_drop&) = delete;
    cache_drop& operator=(const cache_drop&) = delete;

  private:
    std::thread helper_;
};

// From this size a file's pages are dropped: a 200 MB catalogue's took its unlink 20 to 30 ms of
// its 80 to 90 (freeing its blocks takes the rest, on a disk that discards freed blocks at
// once); below it, the thread costs about what dropping saves.
constexpr long long cache_drop_size = 16LL << 20;
