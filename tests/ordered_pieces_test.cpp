// Pieces made side by side and put in their order: the order and the bytes whatever the number of
// workers, a refusal that stops the making, and a failure thrown again on the caller's thread.
#include "report/ordered_pieces.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Piece k: its number, then k % 7 dots, made more slowly now and then so that later pieces are
// often done first.
void make_piece(std::size_t k, std::string& text) {
    if (k % 13 == 0) std::this_thread::yield();
    text = std::to_string(k) + std::string(k % 7, '.') + ";";
}

}  // namespace

TEST(ordered_pieces, in_order_stopped_or_failed_on_any_number_of_workers) {
    std::string expected;
    std::size_t first_ten = 0;
    for (std::size_t k = 0; k < 500; ++k) {
        std::string piece;
        make_piece(k, piece);
        expected += piece;
        if (k == 9) first_ten = expected.size();
    }
    for (const unsigned workers : {0u, 1u, 4u, 16u}) {
        SCOPED_TRACE(workers);
        std::string all;
        const std::size_t bytes =
            put_ordered_pieces(500, workers, make_piece, [&](const std::string& p) {
                all += p;
                return true;
            });
        EXPECT_EQ(all, expected);
        EXPECT_EQ(bytes, expected.size());

        std::size_t accepted = 0;
        const std::size_t until_refused = put_ordered_pieces(
            500, workers, make_piece, [&](const std::string&) { return ++accepted <= 10; });
        EXPECT_EQ(accepted, 11u);
        EXPECT_EQ(until_refused, first_ten);

        const auto failing = [](std::size_t k, std::string& text) {
            if (k == 37) throw std::runtime_error("piece 37");
            make_piece(k, text);
        };
        EXPECT_THROW(
            put_ordered_pieces(500, workers, failing, [](const std::string&) { return true; }),
            std::runtime_error);
    }
}

TEST(ordered_pieces, workers_slower_than_the_caller_change_nothing) {
    // The caller makes the pieces it would wait for, also those a worker has begun; the workers'
    // late copies must not take the place of a later piece.
    const std::thread::id caller = std::this_thread::get_id();
    const auto slow_workers = [caller](std::size_t k, std::string& text) {
        if (std::this_thread::get_id() != caller) {
            std::this_thread::sleep_for(std::chrono::milliseconds(k % 3));
        }
        make_piece(k, text);
    };
    std::string expected;
    for (std::size_t k = 0; k < 300; ++k) {
        std::string piece;
        make_piece(k, piece);
        expected += piece;
    }
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        std::string all;
        put_ordered_pieces(300, workers, slow_workers, [&](const std::string& p) {
            all += p;
            return true;
        });
        EXPECT_EQ(all, expected);
    }
}
