// The batch driver: one kernel launch per batch, its block results reduced in block order.
#include "fit/fit_search.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#include "fit/device_setup.hpp"
#include "fit/fit_kernel.hpp"

namespace {

// The two result buffers of a call, released when it returns.
struct result_buffers {
    fit_runtime& runtime;
    std::uint64_t* h_result_buf = nullptr;
    std::uint64_t* d_result_buf = nullptr;

    explicit result_buffers(fit_runtime& rt) : runtime(rt) {
        int status = runtime.alloc_host(&h_result_buf, RESULT_BUF_BYTES);
        if (status != 0) report_cuda_error(runtime, status, SEARCH_SITE, SITE_HOST_BUFFER);
        status = runtime.alloc_device(&d_result_buf, RESULT_BUF_BYTES);
        if (status != 0) {
            runtime.free_host(h_result_buf);
            report_cuda_error(runtime, status, SEARCH_SITE, SITE_DEVICE_BUFFER);
        }
    }
    ~result_buffers() {
        runtime.free_device(d_result_buf);
        runtime.free_host(h_result_buf);
    }
    result_buffers(const result_buffers&) = delete;
    result_buffers& operator=(const result_buffers&) = delete;
};

// One launch over every ordering of the batch (base 0): a later launch from a higher base would
// only repeat orderings this one already scored.
std::vector<batch_improvement> launch_batch(fit_runtime& runtime, result_buffers& buffers,
                                            const PackedFile* words, unsigned files,
                                            const media_capacity& capacity) {
    const std::uint64_t permutations = permutation_count(files);
    const std::uint64_t blocks = block_count(permutations);
    // The upload's and the launch's statuses are not examined: a failed launch leaves the
    // device buffer as it was, and the copy-back below reports what the device holds.
    runtime.upload_batch(words, files);
    runtime.launch_fit_kernel(blocks, 0, permutations, files, buffers.d_result_buf, capacity);
    const int status = runtime.copy_results(buffers.h_result_buf, buffers.d_result_buf,
                                            2 * sizeof(std::uint64_t) * blocks);
    if (status != 0) report_cuda_error(runtime, status, SEARCH_SITE, SITE_COPY_BACK);
    return improvements_in_block_order(buffers.h_result_buf, blocks);
}

// The seam where a batch is decided: a GPU scores every ordering; the CPU device takes the exact
// search, which yields the same improvements without scoring all of them.
std::vector<batch_improvement> batch_improvements(fit_runtime& runtime, result_buffers& buffers,
                                                  const PackedFile* words, unsigned files,
                                                  const media_capacity& capacity) {
    if (runtime.selected_device_is_cpu()) return exact_batch_search(words, files, capacity);
    return launch_batch(runtime, buffers, words, files, capacity);
}

// Bytes of verbose lines gathered before they are written.
constexpr std::size_t line_buffer_bytes = std::size_t{1} << 16;

// A number as printf's %" PRId64 " writes it.
void append_signed(std::string& text, std::uint64_t value) {
    char digits[24];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
    text.append(digits, end.ptr);
}

void append_batch_line(std::string& text, std::uint64_t batch, std::uint64_t batches,
                       unsigned files) {
    text += "Batch: ";
    append_signed(text, batch + 1);
    text += '/';
    append_signed(text, batches);
    text += "  Files: ";
    append_signed(text, files);
    text += "  Permutations: ";
    append_signed(text, permutation_count(files));
    text += '\n';
}

void append_best_fit_line(std::string& text, const batch_improvement& found) {
    text += "New best fit: Permutation: ";
    append_signed(text, found.permutation);
    text += "  Media: ";
    append_signed(text, found.media);
    text += "  Free: ";
    append_signed(text, found.free);
    text += '\n';
}

void put_lines(std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
}

}  // namespace

std::vector<batch_improvement> improvements_in_block_order(const std::uint64_t* h_result_buf,
                                                           std::uint64_t blocks) {
    std::vector<batch_improvement> improvements;
    for (std::uint64_t j = 0; j < blocks; ++j) {
        const std::uint64_t media = score_media(h_result_buf[j]);
        const std::uint64_t free = score_free(h_result_buf[j]);
        if (improvements.empty() ||
            is_better_fit(media, free, improvements.back().media, improvements.back().free)) {
            improvements.push_back({h_result_buf[blocks + j], media, free});
        }
    }
    return improvements;
}

void fit_files(fit_runtime& runtime, PackedFile* words, std::uint64_t* unit_numbers,
               std::uint64_t count, const media_capacity& capacity, bool verbose) {
    result_buffers buffers(runtime);
    const std::uint64_t batches = batch_count(count);
    std::uint64_t free = capacity.first;
    std::string lines;
    for (std::uint64_t b = 0; b < batches; ++b) {
        const unsigned files = batch_files(count, b);
        PackedFile* batch = words + b * MAX_BATCH_FILES;
        if (verbose) {
            // Written before the batch is searched: a failing device call follows its line.
            append_batch_line(lines, b, batches, files);
            put_lines(lines);
        }
        // The batch starts where the one before left the open medium.
        const std::vector<batch_improvement> improvements =
            batch_improvements(runtime, buffers, batch, files, {free, capacity.others});
        if (verbose) {
            for (const batch_improvement& found : improvements) append_best_fit_line(lines, found);
            put_lines(lines);
        }
        const batch_improvement& winner = improvements.back();
        apply_permutation(batch, files, winner.permutation);
        if (unit_numbers)
            apply_permutation(unit_numbers + b * MAX_BATCH_FILES, files, winner.permutation);
        free = winner.free;
    }
}

void print_batch_lines(std::uint64_t count, const std::vector<batch_improvement>& improvements,
                       const std::vector<std::uint32_t>& improvement_counts) {
    const std::uint64_t batches = batch_count(count);
    std::string lines;
    std::size_t next = 0;
    for (std::uint64_t b = 0; b < batches && b < improvement_counts.size(); ++b) {
        append_batch_line(lines, b, batches, batch_files(count, b));
        for (std::uint32_t k = 0; k < improvement_counts[b] && next < improvements.size(); ++k) {
            append_best_fit_line(lines, improvements[next++]);
        }
        if (lines.size() >= line_buffer_bytes) put_lines(lines);
    }
    put_lines(lines);
}
