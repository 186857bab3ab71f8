// The folder walk's pool: threads that open and list folders ahead of the walk, in the order the
// walk will want them, keeping a bounded number of listed entries waiting.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "walk/folder_listing.hpp"
#include "walk/folder_set.hpp"

// One folder to open and list below the top. The pool fills in the outcome; the walk reads it
// once settle() has returned.
struct walk_job {
    std::string relative;              // the path below the top, "" for the top itself
    std::vector<std::uint32_t> place;  // where it comes in the walk: entry ordinals from the top
    folder_id id;
    int open_error = 0;        // the opening failed with this error number
    walk_failure failure;      // the listing failed here
    std::exception_ptr crash;  // anything else that went wrong while listing
    folder_listing listing;
    // One per folder entry, in entry order; null where the walk opens the folder itself.
    std::vector<std::shared_ptr<walk_job>> children;
    enum class job_state { waiting, queued, running, done } state = job_state::waiting;
    bool abandoned = false;
    std::atomic<bool> listed{false};  // done and not abandoned: settle() has nothing to wait for
    std::size_t charged = 0;          // entries counted against the pool's allowance
};

class walk_prefetch {
  public:
    // top_fd stays open for the pool's life; top_path is the top as given with the "/" its
    // entries follow. speculate false: no folder is opened before the walk asks for it.
    walk_prefetch(int top_fd, const std::string& top_path, const walk_options& options,
                  dev_t top_device, std::size_t workers, bool speculate);
    ~walk_prefetch();
    walk_prefetch(const walk_prefetch&) = delete;
    walk_prefetch& operator=(const walk_prefetch&) = delete;

    std::shared_ptr<walk_job> top_job(const folder_id& top);
    // Makes the job's outcome ready: lists it on this thread when no worker has begun it; when
    // one has, lists other queued folders until it is done (with few workers) or lists the folder
    // again here, job then naming the listing made here.
    void settle(std::shared_ptr<walk_job>& job);
    // The walk enters the job's folder: its entries leave the allowance and listing takes them;
    // the storage listing had is kept for the folders the pool lists next.
    void take(walk_job& job, folder_listing& listing);
    // The walk passes the job's folder by: its listing and what was begun below it go.
    void abandon(const std::shared_ptr<walk_job>& job);
    // The walk is done with the job: it is freed on a worker, whose thread allocated most of what
    // it holds (a thread that frees what another allocated waits for that thread's heap).
    void retire(std::shared_ptr<walk_job> job);

  private:
    struct place_order {
        bool operator()(const std::shared_ptr<walk_job>& a,
                        const std::shared_ptr<walk_job>& b) const {
            return a->place < b->place;
        }
    };
    void work();
    void begin(walk_job& job, std::vector<std::shared_ptr<walk_job>>* freed = nullptr);
    void list_here(std::unique_lock<std::mutex>& lock, walk_job& job);
    std::shared_ptr<walk_job> list_again(std::unique_lock<std::mutex>& lock,
                                         const std::shared_ptr<walk_job>& job);
    void run_job(walk_job& job);
    void add_children(walk_job& job);
    void finish(walk_job& job, bool asked_by_walk);
    void resume_workers();

    const int top_fd_;
    const std::string top_path_;
    const walk_options& options_;
    const dev_t top_device_;
    const bool speculate_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::set<std::shared_ptr<walk_job>, place_order> queue_;  // queued jobs, the walk's order first
    folder_set queued_ids_;
    // Listed, neither taken nor abandoned; changed under the lock, except by take.
    std::atomic<std::size_t> waiting_entries_{0};
    // The waiting entries reached the allowance: the workers pause until the walk has taken
    // enough of them. Changed under the lock.
    std::atomic<bool> full_{false};
    std::size_t idle_workers_ = 0;  // workers waiting for a job

    std::mutex spare_mutex_;  // after mutex_ where both are held
    std::vector<folder_listing> spare_listings_;
    std::vector<std::shared_ptr<walk_job>> retired_;   // for a worker to free
    std::vector<std::shared_ptr<walk_job>> retiring_;  // the walk's own, handed on in batches
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
