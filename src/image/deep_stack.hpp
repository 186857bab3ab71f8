// The steps that hand a disc tree to libisofs, run on a stack that holds the library's
// recursion over a tree as deep as a path can name, whatever stack limit the run was given.
#pragma once

#include <functional>

// Runs step on a thread of its own with a stack of 64 MiB and waits for it; what step
// throws is thrown again here. Where no such thread can be made, step runs on the caller's stack.
void on_deep_stack(const std::function<void()>& step);
