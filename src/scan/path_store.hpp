// The bytes of the units' paths, kept in large blocks: no allocation per unit.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "scan/source_item.hpp"

// Copies paths into blocks it owns and hands out views of them; a view stays valid as long as
// the store, which never moves or frees a block before its own end.
class path_store {
  public:
    // A copy of bytes; relative_start as stored_path takes it.
    stored_path keep(std::string_view bytes, std::size_t relative_start = 0);
    // The walk that kept paths is done: the block made ready ahead gives its pages back (the
    // next walk's paths fault them in again).
    void walk_done();

  private:
    void start_block(std::size_t bytes);
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::unique_ptr<char[]> next_;  // the block after the last, its pages faulted in ahead
    char* free_ = nullptr;          // the unused rest of the last block
    std::size_t left_ = 0;
};

// The store of the run's units, which outlives them: its blocks go back to the system with the
// process, like the units themselves.
path_store& process_paths();
