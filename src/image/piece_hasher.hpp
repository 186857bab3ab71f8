// The SHA-256 of the images' files taken on threads of their own: the thread that reads a file
// hands each piece over and goes on, each file's pieces are hashed in order by one thread (files
// side by side on several), and a piece is reused once it is both hashed and given out.
#pragma once

#include <nettle/sha2.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class piece_hasher {
  public:
    // pieces of piece_bytes each (a reader waits for a free one when all are in use), hashed by
    // up to workers threads.
    piece_hasher(std::size_t pieces, std::size_t piece_bytes, unsigned workers);
    ~piece_hasher();  // hashes what was handed over, then stops
    piece_hasher(const piece_hasher&) = delete;
    piece_hasher& operator=(const piece_hasher&) = delete;

    // The thread a new file's pieces go to, in turn.
    std::size_t next_worker();
    // A free piece (its number), waiting for one; its bytes at data(piece).
    std::size_t take();
    unsigned char* data(std::size_t piece) { return pieces_[piece].get(); }
    // The first size bytes of piece go into hash on worker, after what was handed to it before.
    void hash(std::size_t worker, sha256_ctx* hash, std::size_t piece, std::size_t size);
    // The reader is done with piece: it is free once hashed.
    void release(std::size_t piece);
    // A piece taken and not handed over (its read failed) is free again.
    void give_back(std::size_t piece);
    // digest becomes hash's lower-case hex digest on worker, after its pieces handed over before.
    void finish(std::size_t worker, sha256_ctx* hash, std::string* digest);
    // Returns when every piece handed over is hashed and every digest asked for is made.
    void drain();

  private:
    struct job {
        sha256_ctx* hash;
        std::size_t piece;  // none for a digest
        std::size_t size;
        std::string* digest;
    };
    struct worker_jobs {
        std::deque<job> jobs;
        bool busy = false;  // on a job
    };
    void work(std::size_t worker);
    void add(std::size_t worker, const job& next);
    bool idle() const;

    std::vector<std::unique_ptr<unsigned char[]>> pieces_;
    std::vector<int> holds_;  // per piece: the reader's and the hash's, 0 when free
    std::vector<worker_jobs> workers_;
    std::size_t turn_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
