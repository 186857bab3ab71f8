// A long file written from its start to its end through its descriptor, its room reserved ahead
// of the writes and its writeback begun behind them (a helper thread), so that the writes go
// faster and the sync that closes it waits for little.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class streamed_file {
  public:
    // fd: open for writing, at the file's start, of an empty file or a device; it stays the
    // caller's to sync and close, after finish. Only a regular file has room reserved and its
    // writeback begun.
    explicit streamed_file(int fd);
    ~streamed_file();  // stops the helper
    streamed_file(const streamed_file&) = delete;
    streamed_file& operator=(const streamed_file&) = delete;

    // Writes the bytes after those written before; false once a write has failed (error() says
    // why), and nothing more is written then.
    bool write(const char* bytes, std::size_t size);
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    std::uint64_t written() const { return written_; }
    // Gives back the room reserved past the bytes written; false (error() says why) when that or
    // a write failed.
    bool finish();

  private:
    void reserve_room(std::size_t size);
    void start_writeback();
    void write_back();  // the helper's loop

    int fd_;
    bool regular_file_;
    int error_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t reserved_ = 0;  // the file's room up to here is allocated
    bool reserving_;              // false once the file system has refused to reserve
    std::mutex mutex_;
    std::condition_variable more_;
    std::uint64_t ready_ = 0;  // bytes handed to the helper: its writeback may begin up to here
    bool stop_ = false;
    std::thread helper_;
};
