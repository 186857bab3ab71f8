// Where a scan hands each unit as soon as its size is final, in the units' order.
#pragma once

#include <cstdint>

// Takes the units a scan completes, one call per unit in the order of the unit list, while the
// scan goes on: a file's unit as it is met, a folder's when the walk leaves it.
class unit_sink {
  public:
    virtual ~unit_sink() = default;
    virtual void unit_ready(std::uint64_t size) = 0;
};
