// The hashing threads of an image's files.
#include "image/piece_hasher.hpp"

#include "report/set_manifest.hpp"

namespace {

// The largest size_t, so it matches no real index; in job.piece it marks a digest request, for
// which work() touches neither pieces_ nor holds_.
constexpr std::size_t no_piece = static_cast<std::size_t>(-1);

}  // namespace

// Zero workers become one, since next_worker() takes a remainder by their count.
piece_hasher::piece_hasher(std::size_t pieces, std::size_t piece_bytes, unsigned workers)
    : holds_(pieces, 0), workers_(workers > 0 ? workers : 1) {
    for (std::size_t p = 0; p < pieces; ++p) pieces_.emplace_back(new unsigned char[piece_bytes]);
    // Threads start last, once pieces_ is filled; workers_ keeps its size from here on, as work()
    // holds a reference into it.
    for (std::size_t w = 0; w < workers_.size(); ++w) threads_.emplace_back([this, w] { work(w); });
}

piece_hasher::~piece_hasher() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::size_t piece_hasher::next_worker() {
    std::lock_guard<std::mutex> hold(lock_);
    turn_ = (turn_ + 1) % workers_.size();
    return turn_;
}

std::size_t piece_hasher::take() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        for (std::size_t p = 0; p < holds_.size(); ++p) {
            if (holds_[p] == 0) {
                // release() drops one hold and work() the other after hashing, in either order;
                // the piece is free at 0.
                holds_[p] = 2;  // the reader's and the hash's
                return p;
            }
        }
        changed_.wait(hold);
    }
}

void piece_hasher::add(std::size_t worker, const job& next) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        workers_[worker].jobs.push_back(next);
    }
    // Workers, take() and drain() all wait on changed_, so waking just one thread could pick one
    // that cannot go on.
    changed_.notify_all();
}

void piece_hasher::hash(std::size_t worker, sha256_ctx* hash, std::size_t piece, std::size_t size) {
    add(worker, {hash, piece, size, nullptr});
}

void piece_hasher::finish(std::size_t worker, sha256_ctx* hash, std::string* digest) {
    add(worker, {hash, no_piece, 0, digest});
}

void piece_hasher::release(std::size_t piece) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (holds_[piece] > 0) --holds_[piece];
    }
    changed_.notify_all();
}

void piece_hasher::give_back(std::size_t piece) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Both holds go at once: no job was queued that would drop the second.
        holds_[piece] = 0;
    }
    changed_.notify_all();
}

bool piece_hasher::idle() const {
    for (const worker_jobs& worker : workers_) {
        // A job being hashed has already left the queue; without busy, drain() could return before
        // its hash is done.
        if (worker.busy || !worker.jobs.empty()) return false;
    }
    return true;
}

void piece_hasher::drain() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return idle(); });
}

void piece_hasher::work(std::size_t worker) {
    worker_jobs& mine = workers_[worker];
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // Queued jobs come before stopping_, so a worker empties its queue before it ends.
        changed_.wait(hold, [&] { return !mine.jobs.empty() || stopping_; });
        if (mine.jobs.empty()) return;  // stopping, with nothing left
        const job next = mine.jobs.front();
        mine.jobs.pop_front();
        mine.busy = true;
        // Hashing runs unlocked so that the reader can go on queueing. A context needs no lock of
        // its own as long as its jobs all go to one worker.
        hold.unlock();
        if (next.piece != no_piece) {
            sha256_update(next.hash, next.size, pieces_[next.piece].get());
        } else {
            *next.digest = sha256_hex_digest(*next.hash);
        }
        hold.lock();
        mine.busy = false;
        if (next.piece != no_piece && holds_[next.piece] > 0) --holds_[next.piece];
        changed_.notify_all();
    }
}
