// A ring of pieces: workers make them ahead, the caller puts them in order and frees their slots.
#include "report/ordered_pieces.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t no_piece = static_cast<std::size_t>(-1);
constexpr std::size_t slots_a_worker = 4;
// How long a worker whose next piece has no free slot waits for one awake (some tens of
// microseconds) before it sleeps: the writer frees a slot every few microseconds when its output
// is fast, and waking a sleeper costs the writer tens of microseconds on a virtual machine.
constexpr std::size_t slot_tries = 2000;

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

struct piece_ring {
    explicit piece_ring(std::size_t slots) : texts(slots), held(slots, no_piece) {}
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> texts;
    std::vector<std::size_t> held;  // per slot, the piece made in it and not yet put
    // Changed under the mutex; read without it by a worker waiting awake for a slot.
    std::atomic<std::size_t> next_to_make{0};
    std::atomic<std::size_t> next_to_put{0};
    std::size_t workers_waiting = 0;  // for a slot
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
};

// Whether a worker may take the next piece, or should end.
bool slot_or_end(const piece_ring& ring, std::size_t count) {
    const std::size_t next = ring.next_to_make.load(std::memory_order_relaxed);
    return ring.stop.load(std::memory_order_relaxed) || next >= count ||
           next < ring.next_to_put.load(std::memory_order_relaxed) + ring.texts.size();
}

// Waits awake a while for a slot (without the lock), so that the writer need not wake it.
void await_slot(const piece_ring& ring, std::size_t count) {
    for (std::size_t k = 0; k < slot_tries && !slot_or_end(ring, count); ++k) spin_pause();
}

void make_pieces(piece_ring& ring, std::size_t count,
                 const std::function<void(std::size_t, std::string&)>& make) {
    const std::size_t slots = ring.texts.size();
    // Made in the worker's own string and swapped into its slot when done: the slots' strings lie
    // side by side, and growing them in place from several threads shares their cache lines.
    std::string text;
    for (;;) {
        std::size_t k = 0;
        await_slot(ring, count);
        {
            std::unique_lock<std::mutex> lock(ring.mutex);
            // Piece k's slot is free once piece k - slots has been put.
            if (!slot_or_end(ring, count)) {
                ++ring.workers_waiting;
                ring.changed.wait(lock, [&] { return slot_or_end(ring, count); });
                --ring.workers_waiting;
            }
            if (ring.stop || ring.next_to_make >= count) return;
            k = ring.next_to_make++;
        }
        text.clear();
        try {
            make(k, text);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(ring.mutex);
            if (!ring.failure) ring.failure = std::current_exception();
            ring.stop = true;
            ring.changed.notify_all();
            return;
        }
        // The caller may have made and put the piece itself meanwhile: then it is dropped.
        const std::lock_guard<std::mutex> lock(ring.mutex);
        if (k >= ring.next_to_put) {
            ring.texts[k % slots].swap(text);
            ring.held[k % slots] = k;
        }
    }
}

// The caller never waits for a worker: a piece not made yet it makes itself, also one a worker
// has begun (on a loaded machine the worker may wait for a core for milliseconds, and a thread
// that sleeps gets one back only as late). The workers' pieces spare it the making.
std::size_t put_in_turn(piece_ring& ring, std::size_t count,
                        const std::function<void(std::size_t, std::string&)>& make,
                        const std::function<bool(const std::string&)>& put) {
    const std::size_t slots = ring.texts.size();
    std::size_t written = 0;
    std::string own;  // a piece this thread made
    for (std::size_t k = 0; k < count; ++k) {
        bool made = false;
        {
            const std::lock_guard<std::mutex> lock(ring.mutex);
            if (ring.stop) break;
            made = ring.held[k % slots] == k;
            if (!made && ring.next_to_make == k) ring.next_to_make = k + 1;
        }
        if (!made) {
            own.clear();
            make(k, own);
        }
        const std::string& text = made ? ring.texts[k % slots] : own;
        const bool accepted = put(text);
        if (accepted) written += text.size();
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(ring.mutex);
            ring.held[k % slots] = no_piece;
            ring.next_to_put = k + 1;
            ring.stop = ring.stop || !accepted;
            // Waking a worker costs this thread a call of some microseconds: one is woken when
            // the pieces ahead run short (half the slots), or were short already, not at every
            // slot freed; it then makes pieces until the slots are full.
            const std::size_t claimed = ring.next_to_make;
            const std::size_t ahead = claimed - std::min(claimed, k + 1);
            wake = ring.workers_waiting > 0 && (!made || 2 * ahead <= slots);
        }
        if (wake) ring.changed.notify_one();
        if (!accepted) break;
    }
    return written;
}

}  // namespace

std::size_t put_ordered_pieces(std::size_t count, unsigned workers,
                               const std::function<void(std::size_t, std::string&)>& make,
                               const std::function<bool(const std::string&)>& put) {
    if (workers == 0 || count <= 1) {
        std::size_t written = 0;
        std::string text;
        for (std::size_t k = 0; k < count; ++k) {
            text.clear();
            make(k, text);
            if (!put(text)) break;
            written += text.size();
        }
        return written;
    }
    piece_ring ring(slots_a_worker * workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] { make_pieces(ring, count, make); });
    }
    std::size_t written = 0;
    std::exception_ptr put_failure;
    try {
        written = put_in_turn(ring, count, make, put);
    } catch (...) {
        put_failure = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> lock(ring.mutex);
        ring.stop = true;
    }
    ring.changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    if (put_failure) std::rethrow_exception(put_failure);
    if (ring.failure) std::rethrow_exception(ring.failure);
    return written;
}
