/* A minimal folder walk, the floor the scan benchmark holds trevisk's walk against: threads take
 * folders from one stack, open each below the top (openat), list it (getdents64) and ask one
 * status query per entry (fstatat, following links, as trevisk does); they count the regular
 * files and their bytes and keep nothing else: no paths, no order, no folder set.
 * Usage: minimal_walk FOLDER [THREADS]   (THREADS: default the cores the process may run on)
 * Prints "FILES files, BYTES bytes". */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { listing_bytes = 32 * 1024, max_threads = 64 };

struct walk {
    int top_fd;
    pthread_mutex_t lock;
    pthread_cond_t ready;
    char** stack; /* paths below the top of the folders still to list; "." is the top */
    size_t size, capacity;
    size_t busy; /* threads listing a folder: more may come while any is */
    uint64_t files, bytes;
};

static void push(struct walk* w, char* path) {
    if (w->size == w->capacity) {
        w->capacity = w->capacity ? 2 * w->capacity : 1024;
        w->stack = realloc(w->stack, w->capacity * sizeof *w->stack);
        if (w->stack == NULL) {
            perror("minimal_walk");
            exit(1);
        }
    }
    w->stack[w->size++] = path;
}

static char* joined(const char* folder, const char* name) {
    const size_t a = strlen(folder), b = strlen(name);
    char* path = malloc(a + b + 2);
    if (path == NULL) {
        perror("minimal_walk");
        exit(1);
    }
    memcpy(path, folder, a);
    path[a] = '/';
    memcpy(path + a + 1, name, b + 1);
    return path;
}

/* Lists one folder; its sub-folders go onto the stack, its files into the counts. */
static void list_folder(struct walk* w, const char* path) {
    const int fd = openat(w->top_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    _Alignas(struct dirent64) char buffer[listing_bytes];
    uint64_t files = 0, bytes = 0;
    ssize_t got;
    while ((got = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < got;) {
            const struct dirent64* entry = (const struct dirent64*)(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            struct stat info;
            if (fstatat(fd, name, &info, 0) != 0) continue;
            if (S_ISREG(info.st_mode)) {
                ++files;
                bytes += (uint64_t)info.st_size;
            } else if (S_ISDIR(info.st_mode)) {
                char* child = joined(path, name);
                pthread_mutex_lock(&w->lock);
                push(w, child);
                pthread_cond_signal(&w->ready);
                pthread_mutex_unlock(&w->lock);
            }
        }
    }
    close(fd);
    pthread_mutex_lock(&w->lock);
    w->files += files;
    w->bytes += bytes;
    pthread_mutex_unlock(&w->lock);
}

static void* work(void* argument) {
    struct walk* w = argument;
    pthread_mutex_lock(&w->lock);
    for (;;) {
        while (w->size == 0 && w->busy > 0) pthread_cond_wait(&w->ready, &w->lock);
        if (w->size == 0) break; /* nothing queued and nobody listing: the walk is done */
        char* path = w->stack[--w->size];
        ++w->busy;
        pthread_mutex_unlock(&w->lock);
        list_folder(w, path);
        free(path);
        pthread_mutex_lock(&w->lock);
        if (--w->busy == 0 && w->size == 0) pthread_cond_broadcast(&w->ready);
    }
    pthread_mutex_unlock(&w->lock);
    return NULL;
}

static size_t usable_cores(void) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    const int count = CPU_COUNT(&cores);
    return count > 0 ? (size_t)count : 1;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: minimal_walk FOLDER [THREADS]\n");
        return 2;
    }
    size_t threads = argc == 3 ? (size_t)strtoul(argv[2], NULL, 10) : usable_cores();
    if (threads < 1) threads = 1;
    if (threads > max_threads) threads = max_threads;
    struct walk w = {.lock = PTHREAD_MUTEX_INITIALIZER, .ready = PTHREAD_COND_INITIALIZER};
    w.top_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (w.top_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    push(&w, strdup("."));
    pthread_t workers[max_threads];
    size_t started = 1; /* this thread is the first worker */
    while (started < threads && pthread_create(&workers[started], NULL, work, &w) == 0) ++started;
    work(&w);
    for (size_t k = 1; k < started; ++k) pthread_join(workers[k], NULL);
    printf("%llu files, %llu bytes\n", (unsigned long long)w.files, (unsigned long long)w.bytes);
    free(w.stack);
    close(w.top_fd);
    return 0;
}
