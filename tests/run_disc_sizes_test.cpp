// Whole runs with ISO sizes: the written plan is the plan the search proved, a global run never
// writes more media than a batch run, units of one place go to different media, and an empty
// medium keeps its whole capacity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

// What the text plan's heading says: its media, the bound and whether the count is proven.
struct plan_heading {
    unsigned long media = 0;
    unsigned long lower = 0;
    bool from_search = false;
    bool proven = false;
};

unsigned long number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? 0
                                   : std::strtoul(text.c_str() + at + label.size(), nullptr, 10);
}

plan_heading text_plan(const std::vector<std::string>& args, const temp_tree& tree) {
    std::vector<std::string> all{"--format", "text"};
    all.insert(all.end(), args.begin(), args.end());
    const program_result result = run_trevisk(all, {{"LANG", "C.UTF-8"}}, tree.root());
    EXPECT_EQ(result.status, 0) << result.err;
    plan_heading heading;
    heading.media = number_after(result.out, "Media: ");
    heading.lower = number_after(result.out, "Lower bound: ");
    heading.from_search = result.out.find("media (global search)") != std::string::npos;
    heading.proven = result.out.find("Fewest media: proven") != std::string::npos;
    return heading;
}

// The written global plan against its bound and the batch plan of the same units.
void expect_global_plan_holds(const temp_tree& tree, const std::vector<std::string>& args) {
    std::vector<std::string> global{"-s", "-g", "-t", "2"};
    global.insert(global.end(), args.begin(), args.end());
    std::vector<std::string> batch{"-s"};
    batch.insert(batch.end(), args.begin(), args.end());
    const plan_heading g = text_plan(global, tree);
    const plan_heading b = text_plan(batch, tree);
    EXPECT_LE(g.media, b.media);
    if (g.from_search) {
        EXPECT_GE(g.media, g.lower);
        EXPECT_EQ(g.proven, g.media == g.lower);
    }
}

}  // namespace

// Eight files of 1.8 to 5.5 MB in three folders on 10M media: the search proves 3 media, and the
// plan written has 3 (it once had 4 while saying "proven").
TEST(run_disc_sizes, the_written_global_plan_is_the_proven_plan) {
    temp_tree tree;
    const std::pair<const char*, std::uint64_t> files[] = {
        {"eight/f0/file00.bin", 2507000}, {"eight/f0/file02.bin", 2733205},
        {"eight/f0/file04.bin", 2448159}, {"eight/f0/file05.bin", 5494041},
        {"eight/f1/file01.bin", 3349505}, {"eight/f1/file03.bin", 3453552},
        {"eight/f2/file06.bin", 5126634}, {"eight/f2/file07.bin", 2033343}};
    for (const auto& file : files) tree.file(file.first, file.second);
    const plan_heading g = text_plan({"-s", "-g", "-m", "10M", "eight"}, tree);
    EXPECT_EQ(g.media, 3u);
    EXPECT_EQ(g.lower, 3u);
    EXPECT_TRUE(g.from_search);
    EXPECT_TRUE(g.proven);
    EXPECT_EQ(text_plan({"-s", "-m", "10M", "eight"}, tree).media, 3u);
}

// Random trees of a few folders of files of 0.1 to 6 MB on small media: the written global plan
// never has fewer media than its proven bound says, never more while saying "proven", and never
// more than the batch plan.
TEST(run_disc_sizes, a_global_plan_never_passes_its_bound_or_the_batch_plan) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        temp_tree tree;
        const auto files = static_cast<unsigned>(4 + random() % 20);
        for (unsigned k = 0; k < files; ++k) {
            tree.file("t/f" + std::to_string(random() % 4) + "/" + std::to_string(k) + ".bin",
                      100000 + random() % 6000000);
        }
        expect_global_plan_holds(tree, {"-m", seed % 2 == 0 ? "10M" : "7M", "t"});
    }
}

// Two sources with the same relative paths: their units take the same places, so each pair goes
// to different media in both searches, and the path lists are written.
TEST(run_disc_sizes, units_of_one_place_go_to_different_media) {
    temp_tree tree;
    for (const char* source : {"a/photos", "b/photos"}) {
        for (int k = 0; k < 8; ++k) {
            tree.file(std::string(source) + "/" + std::to_string(k) + ".jpg", 1000000 + 1000 * k);
        }
    }
    for (const bool global : {false, true}) {
        SCOPED_TRACE(global ? "global" : "batch");
        std::vector<std::string> args{"-s", "-m", "10M", "-p", "lists", "a/photos", "b/photos"};
        if (global) args.insert(args.begin(), "-g");
        const program_result result = run_trevisk(args, {{"LANG", "C.UTF-8"}}, tree.root());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string first = tree.read("lists/medium-1.list");
        for (int k = 0; k < 8; ++k) {
            const std::string place = "photos/" + std::to_string(k) + ".jpg=";
            EXPECT_EQ(first.find(place), first.rfind(place)) << first;
        }
    }
}

// A first medium smaller than the first unit stays empty: it has no list and no image, so it keeps
// its whole capacity.
TEST(run_disc_sizes, an_empty_first_medium_keeps_its_whole_capacity) {
    temp_tree tree;
    tree.file("d/a.bin", 2 << 20);
    tree.file("d/b.bin", 3 << 20);
    const program_result result =
        run_trevisk({"-s", "-m", "10M", "-i", "1M", "d"}, {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string first =
        "\"index\" : 1,\n        \"files\" : [\n        ],\n        \"free\" : ";
    EXPECT_NE(result.out.find(first + "1048576\n"), std::string::npos) << result.out;
}
