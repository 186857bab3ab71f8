// The walk's pool: a queue of folders ordered by where the walk will meet them, worked from the
// front by threads that stop while the listed entries the walk has not reached fill the allowance.
#include "walk/walk_prefetch.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {

// Listed entries the walk has not reached yet at which the workers pause: about 6 MB of
// entries, enough to keep every core busy, a bound whatever the tree.
constexpr std::size_t max_waiting_entries = std::size_t{1} << 16;
// Paused workers go on once the walk has taken a quarter of that: they are woken a few dozen
// times in a walk of a million entries, not at every folder it takes.
constexpr std::size_t resume_waiting_entries = max_waiting_entries - max_waiting_entries / 4;
// Tries for the pool's lock before a thread sleeps for it: some tens of microseconds, while the
// lock is held about a microsecond at a time.
constexpr std::size_t lock_tries = 1000;
// A job opens its folder by its path below the top in one call, which the system refuses from
// PATH_MAX (4096) bytes on and which costs a lookup per name on it; folders further down are left
// to the walk's own thread, which opens each from its parent.
constexpr std::size_t max_job_path = 1024;
// Listings whose storage the walk has given back, kept for the next folders the pool lists: a
// folder then costs no allocation, and no thread frees what another allocated.
constexpr std::size_t max_spare_listings = 32;
// Jobs the walk is done with, handed to the workers to free this many at a time.
constexpr std::size_t retired_batch = 64;

// Lets a core's other thread run while this one spins.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes the pool's lock, spinning a while before sleeping for it: on a loaded machine a thread
// that sleeps gets a core back only milliseconds after the lock is free, and the walk's thread
// waits for no one else.
void lock_soon(std::unique_lock<std::mutex>& lock) {
    for (std::size_t k = 0; k < lock_tries; ++k) {
        if (lock.try_lock()) return;
        spin_pause();
    }
    lock.lock();
}

// Closes the folder a job opened, however the listing ends.
struct job_folder {
    int fd;
    bool owned;
    ~job_folder() {
        if (owned) ::close(fd);
    }
};

}  // namespace

walk_prefetch::walk_prefetch(int top_fd, const std::string& top_path, const walk_options& options,
                             dev_t top_device, std::size_t workers, bool speculate)
    : top_fd_(top_fd),
      top_path_(top_path),
      options_(options),
      top_device_(top_device),
      speculate_(speculate) {
    // Without threads (none could be started) the walk lists every folder itself.
    try {
        for (std::size_t k = 0; k < workers; ++k) workers_.emplace_back([this] { work(); });
    } catch (...) {
    }
}

walk_prefetch::~walk_prefetch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<walk_job> walk_prefetch::top_job(const folder_id& top) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_ids_.insert(top);
    return std::make_shared<walk_job>();
}

void walk_prefetch::work() {
    std::vector<std::shared_ptr<walk_job>> freed;
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    lock_soon(lock);
    for (;;) {
        ++idle_workers_;
        work_ready_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !full_); });
        --idle_workers_;
        if (stopping_) return;
        const std::shared_ptr<walk_job> job = *queue_.begin();
        queue_.erase(queue_.begin());
        begin(*job, &freed);
        lock.unlock();
        freed.clear();
        run_job(*job);
        lock_soon(lock);
        finish(*job, false);
    }
}

void walk_prefetch::settle(std::shared_ptr<walk_job>& job) {
    // Most folders are listed before the walk reaches them: then it takes no lock the workers
    // need.
    if (job->listed.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    lock_soon(lock);
    if (job->state == walk_job::job_state::queued || job->state == walk_job::job_state::waiting) {
        queue_.erase(job);
        list_here(lock, *job);
        return;
    }
    // A worker has it. The walk lists the next queued folders meanwhile, those it meets soonest,
    // and the folder again only when there is none to list.
    while (job->state != walk_job::job_state::done) {
        if (queue_.empty() || full_) {
            job = list_again(lock, job);
            return;
        }
        const std::shared_ptr<walk_job> other = *queue_.begin();
        queue_.erase(queue_.begin());
        begin(*other);
        lock.unlock();
        run_job(*other);
        lock_soon(lock);
        finish(*other, false);
    }
}

// Called with the lock held; lists the job on this thread.
void walk_prefetch::list_here(std::unique_lock<std::mutex>& lock, walk_job& job) {
    begin(job);
    lock.unlock();
    run_job(job);
    lock_soon(lock);
    finish(job, true);
}

// Called with the lock held, the job running on a worker. The walk lists the folder again
// rather than sleep until the worker is done: on a loaded machine a thread that sleeps gets a
// core back only milliseconds after it is woken, and the worker may itself wait for one, while
// listing a folder takes a fraction of a millisecond. The worker's listing is dropped.
std::shared_ptr<walk_job> walk_prefetch::list_again(std::unique_lock<std::mutex>& lock,
                                                    const std::shared_ptr<walk_job>& job) {
    job->abandoned = true;
    auto again = std::make_shared<walk_job>();
    again->relative = job->relative;
    again->place = job->place;
    again->id = job->id;
    list_here(lock, *again);
    return again;
}

// Runs without the lock: only the thread that set the job running touches it until it is done.
void walk_prefetch::run_job(walk_job& job) {
    try {
        job_folder folder{top_fd_, false};
        if (!job.relative.empty()) {
            folder.fd = ::openat(top_fd_, job.relative.c_str(), open_folder_flags);
            if (folder.fd < 0) {
                job.open_error = errno;
                return;
            }
            folder.owned = true;
        }
        std::string path = top_path_;
        if (!job.relative.empty()) path += job.relative + '/';
        job.failure = read_listing(folder.fd, path, top_path_.size(), options_, job.listing);
        if (job.failure.what == nullptr) add_children(job);
    } catch (...) {
        job.crash = std::current_exception();
    }
}

// A job for each folder entry the walk may enter and the pool can open.
void walk_prefetch::add_children(walk_job& job) {
    job.children.reserve(job.listing.folders);
    for (std::size_t k = 0; k < job.listing.entries.size(); ++k) {
        const listed_entry& entry = job.listing.entries[k];
        if (entry.kind != entry_kind::folder) continue;
        job.children.emplace_back();
        if (options_.one_file_system && entry.id.device != top_device_) continue;
        if (job.relative.size() + 1 + entry.name_size > max_job_path) continue;
        auto child = std::make_shared<walk_job>();
        child->relative = job.relative;
        if (!child->relative.empty()) child->relative += '/';
        child->relative.append(job.listing.name(entry), entry.name_size);
        child->place = job.place;
        child->place.push_back(static_cast<std::uint32_t>(k));
        child->id = entry.id;
        job.children.back() = std::move(child);
    }
}

// Called with the lock held. Children of a job the walk itself asked for are all queued: the
// walk is about to enter them. Children the workers found are queued once per folder, so that
// links and cycles do not list a folder over and over ahead of the walk.
void walk_prefetch::finish(walk_job& job, bool asked_by_walk) {
    job.state = walk_job::job_state::done;
    if (job.abandoned) {
        job.listing.clear();
        job.children.clear();
    } else {
        job.charged = job.listing.entries.size();
        waiting_entries_ += job.charged;
        if (waiting_entries_ >= max_waiting_entries) full_ = true;
        std::size_t queued = 0;
        for (const std::shared_ptr<walk_job>& child : job.children) {
            if (!speculate_ || child == nullptr) continue;
            if (!queued_ids_.insert(child->id) && !asked_by_walk) continue;
            child->state = walk_job::job_state::queued;
            queue_.insert(child);
            ++queued;
        }
        // Only a worker that sleeps is woken: a wake-up costs the thread that gives it a
        // system call, and the walk's thread gives most of them.
        if (idle_workers_ > 0 && !full_) {
            if (queued > 1) {
                work_ready_.notify_all();
            } else if (queued == 1) {
                work_ready_.notify_one();
            }
        }
        job.listed.store(true, std::memory_order_release);  // last: all the job's outcome is set
    }
}

// Called with the lock held. A worker passes freed, which takes the jobs retired meanwhile.
void walk_prefetch::begin(walk_job& job, std::vector<std::shared_ptr<walk_job>>* freed) {
    job.state = walk_job::job_state::running;
    std::lock_guard<std::mutex> spares(spare_mutex_);
    if (freed != nullptr) freed->swap(retired_);
    if (spare_listings_.empty()) return;
    std::swap(job.listing, spare_listings_.back());
    spare_listings_.pop_back();
}

// Without the pool's lock: the job is settled, so no worker touches it any more.
void walk_prefetch::take(walk_job& job, folder_listing& listing) {
    std::swap(listing, job.listing);
    job.listing.recycle();
    {
        // Kept only when no worker holds the spares: the walk's thread never waits for them.
        const std::unique_lock<std::mutex> spares(spare_mutex_, std::try_to_lock);
        if (spares.owns_lock() && spare_listings_.size() < max_spare_listings &&
            job.listing.entries.capacity() > 0) {
            spare_listings_.push_back(std::move(job.listing));
        }
    }
    const std::size_t left = waiting_entries_.fetch_sub(job.charged) - job.charged;
    job.charged = 0;
    if (full_.load(std::memory_order_relaxed) && left < resume_waiting_entries) {
        std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
        lock_soon(lock);
        resume_workers();
    }
}

void walk_prefetch::retire(std::shared_ptr<walk_job> job) {
    retiring_.push_back(std::move(job));
    if (retiring_.size() < retired_batch || workers_.empty()) return;
    // Handed on only when no worker holds the spares: the walk's thread never waits for them.
    const std::unique_lock<std::mutex> spares(spare_mutex_, std::try_to_lock);
    if (!spares.owns_lock()) return;
    retired_.insert(retired_.end(), std::make_move_iterator(retiring_.begin()),
                    std::make_move_iterator(retiring_.end()));
    retiring_.clear();
}

// Called with the lock held: the workers go on once the walk has taken enough of what they
// listed.
void walk_prefetch::resume_workers() {
    if (!full_ || waiting_entries_ >= resume_waiting_entries) return;
    full_ = false;
    if (idle_workers_ > 0) work_ready_.notify_all();
}

void walk_prefetch::abandon(const std::shared_ptr<walk_job>& job) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    lock_soon(lock);
    std::vector<std::shared_ptr<walk_job>> pending{job};
    while (!pending.empty()) {
        const std::shared_ptr<walk_job> next = std::move(pending.back());
        pending.pop_back();
        if (next == nullptr) continue;
        switch (next->state) {
            case walk_job::job_state::queued:
                queue_.erase(next);
                next->state = walk_job::job_state::waiting;
                break;
            case walk_job::job_state::waiting:
                break;
            case walk_job::job_state::running:
                next->abandoned = true;  // finish drops what it listed
                break;
            case walk_job::job_state::done:
                waiting_entries_ -= next->charged;
                next->charged = 0;
                next->listing.clear();
                for (std::shared_ptr<walk_job>& child : next->children) {
                    pending.push_back(std::move(child));
                }
                next->children.clear();
                break;
        }
    }
    resume_workers();
}
