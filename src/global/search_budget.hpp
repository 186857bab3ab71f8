// The time limit of a global search: work is counted in steps and the clock is read every few
// thousand, so only the moment of stopping depends on the machine, never the path taken.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

class search_budget {
  public:
    explicit search_budget(double seconds)
        : deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds > 0 ? seconds : 0))) {}

    // A budget of its own for work on another thread: the same deadline, its own steps, no hook.
    search_budget share() const { return search_budget(deadline_); }

    // Called each time the clock is read, for a display of the time used; never for a decision.
    void on_clock(std::function<void()> hook) { on_clock_ = std::move(hook); }

    // Counts one step of work; true once the time limit has passed.
    bool spend() {
        if (expired_) return true;
        if ((++steps_ & 4095) == 0) read_clock();
        return expired_;
    }
    // Counts several steps at once, for work done in bigger pieces.
    bool spend(std::uint64_t steps) {
        if (expired_) return true;
        const std::uint64_t before = steps_;
        steps_ += steps;
        if ((before >> 12) != (steps_ >> 12)) read_clock();
        return expired_;
    }
    bool expired() {
        if (!expired_) read_clock();
        return expired_;
    }
    // Whether a reading of the clock so far found the limit passed (reads no clock).
    bool limit_reached() const { return expired_; }
    std::uint64_t steps() const { return steps_; }
    // For work in another library's hands that can only be stopped by a clock of its own.
    double seconds_left() const {
        const auto left = deadline_ - std::chrono::steady_clock::now();
        return left.count() > 0 ? std::chrono::duration<double>(left).count() : 0.0;
    }

  private:
    explicit search_budget(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
    void read_clock() {
        if (std::chrono::steady_clock::now() >= deadline_) expired_ = true;
        if (on_clock_) on_clock_();
    }

    std::function<void()> on_clock_;
    std::chrono::steady_clock::time_point deadline_;
    std::uint64_t steps_ = 0;
    bool expired_ = false;
};
