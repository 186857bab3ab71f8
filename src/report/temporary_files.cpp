// A table of temporary files that a signal handler can read at any moment: entries are filled
// before they are counted, the table is replaced by a larger copy (the old one kept), and the
// handler calls only unlinkat, signal and raise, which are async-signal-safe.
#include "report/temporary_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

namespace {

constexpr std::size_t first_table_size = 64;
const int cleanup_signals[] = {SIGHUP, SIGINT, SIGTERM};

struct temporary_entry {
    std::atomic<int> folder_fd{-1};  // -1: forgotten
    char name[NAME_MAX + 1];
};

struct temporary_table {
    temporary_table(std::size_t capacity, temporary_table* replaced)
        : entries(new temporary_entry[capacity]), size(capacity), previous(replaced) {}
    temporary_entry* entries;
    std::size_t size;
    std::atomic<std::size_t> used{0};
    // The table this one replaced, kept: a handler may still be reading it.
    temporary_table* previous;
};

std::atomic<temporary_table*> current_table{nullptr};
std::atomic<bool> holding{false};
std::atomic<int> held_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads atomics");

void remove_temporaries() {
    const temporary_table* table = current_table.load();
    if (table == nullptr) return;
    const std::size_t used = table->used.load();
    for (std::size_t i = 0; i < used; ++i) {
        const int fd = table->entries[i].folder_fd.load();
        if (fd >= 0) ::unlinkat(fd, table->entries[i].name, 0);
    }
}

void end_by_signal(int signal_number) {
    remove_temporaries();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

extern "C" void on_cleanup_signal(int signal_number) {
    if (holding.load()) {
        held_signal.store(signal_number);
        return;
    }
    end_by_signal(signal_number);
}

void install_handlers() {
    for (const int signal_number : cleanup_signals) {
        struct sigaction old {};
        // A signal the run was started to ignore (nohup, a background job) stays ignored.
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_cleanup_signal;
        sigemptyset(&action.sa_mask);
        for (const int other : cleanup_signals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;  // a held signal interrupts no write of the set
        ::sigaction(signal_number, &action, nullptr);
    }
}

temporary_table& table_with_room() {
    temporary_table* table = current_table.load();
    if (table == nullptr) {
        install_handlers();
        table = new temporary_table(first_table_size, nullptr);
        current_table.store(table);
    }
    const std::size_t used = table->used.load();
    if (used < table->size) return *table;
    auto* larger = new temporary_table(table->size * 2, table);
    for (std::size_t i = 0; i < used; ++i) {
        std::memcpy(larger->entries[i].name, table->entries[i].name,
                    sizeof larger->entries[i].name);
        larger->entries[i].folder_fd.store(table->entries[i].folder_fd.load());
    }
    larger->used.store(used);
    current_table.store(larger);
    return *larger;
}

}  // namespace

std::size_t keep_temporary(int folder_fd, const std::string& name) {
    temporary_table& table = table_with_room();
    const std::size_t slot = table.used.load();
    temporary_entry& entry = table.entries[slot];
    const std::size_t length = std::min(name.size(), sizeof entry.name - 1);
    std::memcpy(entry.name, name.data(), length);
    entry.name[length] = '\0';
    entry.folder_fd.store(folder_fd);
    table.used.store(slot + 1);
    return slot;
}

void forget_temporary(std::size_t slot) {
    temporary_table* table = current_table.load();
    if (table != nullptr && slot < table->used.load()) table->entries[slot].folder_fd.store(-1);
}

signals_held::signals_held() {
    holding.store(true);
}

signals_held::~signals_held() {
    holding.store(false);
    const int signal_number = held_signal.exchange(0);
    if (signal_number != 0) end_by_signal(signal_number);
}
