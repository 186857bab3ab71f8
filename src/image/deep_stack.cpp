// A step run on a thread with a stack of its own, its exception carried back to the caller.
#include "image/deep_stack.hpp"

#include <pthread.h>

#include <cstddef>
#include <exception>

namespace {

// libisofs walks a tree by recursion, a few hundred bytes a level: 1,900 levels (about as deep
// as a path of PATH_MAX bytes names) need more than 256 KiB. The pages are taken only as used.
constexpr std::size_t deep_stack_bytes = std::size_t(64) << 20;

struct step_call {
    const std::function<void()>* step;
    std::exception_ptr failure;
};

extern "C" void* run_step(void* argument) {
    auto* call = static_cast<step_call*>(argument);
    try {
        (*call->step)();
    } catch (...) {
        call->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void on_deep_stack(const std::function<void()>& step) {
    step_call call{&step, nullptr};
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        step();
        return;
    }
    pthread_t thread;
    const bool started = ::pthread_attr_setstacksize(&attributes, deep_stack_bytes) == 0 &&
                         ::pthread_create(&thread, &attributes, run_step, &call) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started) {
        step();
        return;
    }
    ::pthread_join(thread, nullptr);
    if (call.failure) std::rethrow_exception(call.failure);
}
