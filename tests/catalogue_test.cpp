// The catalogue as a user meets it: a plan's catalogue to the byte, files inside folder units
// found again with their disc, hostile names through the catalogue and the lookup, the
// catalogue's own size counted in the plan, and the catalogue and each disc's index read back
// from real images built from the path lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "iso_tools.hpp"
#include "lookup/catalogue_reader.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace fs = boost::filesystem;

namespace {

// The date every run of these tests gives its set.
const std::map<std::string, std::string> fixed_date = {{"LANG", "C.UTF-8"},
                                                       {"SOURCE_DATE_EPOCH", "1700000000"}};

void set_time(const std::string& path, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Every file line of a catalogue: its disc and its place, as bytes.
std::vector<std::pair<std::uint64_t, std::string>> catalogue_entries(const std::string& text) {
    std::vector<std::pair<std::uint64_t, std::string>> entries;
    catalogue_set set;
    const catalogue_problem problem = read_catalogue(text, set, [&](const catalogue_entry& entry) {
        entries.emplace_back(entry.disc, entry.path);
    });
    EXPECT_EQ(problem.line, 0u) << encode_utf8(problem.what);
    return entries;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

bool has_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Two folder units and a file unit onto three discs: the catalogue names every file, those inside
// the folder units too, with its disc; the lookup finds them by a piece of the name, a name
// pattern or a path pattern, in one catalogue or several, and says when it finds none or cannot
// read a catalogue.
TEST(catalogue, a_plan_its_catalogue_and_the_lookup) {
    temp_tree tree;
    tree.file("Pics/2021/06/a.jpg", 600);
    tree.file("Pics/2021/06/b.jpg", 300);
    tree.file("Pics/2021/07/c.jpg", 500);
    tree.file("music/x.flac", 900);
    for (const char* file :
         {"Pics/2021/06/a.jpg", "Pics/2021/06/b.jpg", "Pics/2021/07/c.jpg", "music/x.flac"}) {
        set_time(tree.path(file), 1622548800);  // 2021-06-01 12:00:00 UTC
    }
    const std::vector<std::string> args = {
        "-m", "1000",  "--keep_order", "--sort",    "name", "-f",       "Pics/2021",
        "-r", "music", "--catalogue",  "cat.jsonl", "-o",   "plan.json"};
    const program_result run = run_trevisk(args, fixed_date, tree.root());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string arguments;
    for (const std::string& arg : args)
        arguments += (arguments.empty() ? "\"" : ",\"") + arg + "\"";
    const std::string time = "\"modified\":\"2021-06-01T12:00:00Z\"}\n";
    EXPECT_EQ(
        tree.read("cat.jsonl"),
        "{\"trevisk_catalogue\":1,\"set\":\"2021\",\"created\":\"2023-11-14T22:13:20Z\","
        "\"version\":\"" TREVISK_EXPECTED_VERSION "\",\"arguments\":[" +
            arguments + "],\"working_folder\":\"" + tree.root() +
            "\",\"media\":3,\"capacity\":{\"first\":1000,\"others\":1000},\"iso\":false,"
            "\"files\":4,\"bytes\":2300,\"disc_files\":null}\n"
            "{\"disc\":1,\"path\":\"2021/06/a.jpg\",\"source\":\"Pics/2021/06/a.jpg\","
            "\"size\":600," +
            time +
            "{\"disc\":1,\"path\":\"2021/06/b.jpg\",\"source\":\"Pics/2021/06/b.jpg\","
            "\"size\":300," +
            time +
            "{\"disc\":2,\"path\":\"2021/07/c.jpg\",\"source\":\"Pics/2021/07/c.jpg\","
            "\"size\":500," +
            time +
            "{\"disc\":3,\"path\":\"music/x.flac\",\"source\":\"music/x.flac\",\"size\":900," +
            time);
    // The same units on the same discs as the layout's.
    EXPECT_EQ(count_of(tree.read("plan.json"), "\"index\""), 3u);

    ASSERT_EQ(run_trevisk({"-m", "2000", "--label", "Music 2022", "-r", "music", "--catalogue",
                           "other.jsonl"},
                          fixed_date, tree.root())
                  .status,
              0);
    struct lookup_case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    };
    const lookup_case cases[] = {
        {{"--where", "b.jpg", "cat.jsonl"}, "2021\tdisc 1 of 3\t2021/06/b.jpg\n", "", 0},
        {{"--where", "*.jpg", "cat.jsonl"},
         "2021\tdisc 1 of 3\t2021/06/a.jpg\n2021\tdisc 1 of 3\t2021/06/b.jpg\n"
         "2021\tdisc 2 of 3\t2021/07/c.jpg\n",
         "",
         0},
        {{"--where", "2021/0?/c.*", "cat.jsonl"}, "2021\tdisc 2 of 3\t2021/07/c.jpg\n", "", 0},
        {{"--where", "x.flac", "cat.jsonl", "other.jsonl"},
         "2021\tdisc 3 of 3\tmusic/x.flac\nMusic 2022\tdisc 1 of 1\tmusic/x.flac\n",
         "",
         0},
        {{"--where", "a.jpg", "--where", "c.jpg", "cat.jsonl"},
         "2021\tdisc 1 of 3\t2021/06/a.jpg\n2021\tdisc 2 of 3\t2021/07/c.jpg\n",
         "",
         0},
        {{"--where", "nowhere", "cat.jsonl", "other.jsonl"}, "", "", 1},
        {{"--where", "a.jpg", "missing.jsonl"},
         "",
         "Error: cannot read catalogue 'missing.jsonl': No such file or directory\n",
         2},
        {{"--where", "x.flac", "other.jsonl", "missing.jsonl"},  // the lines before the error
         "Music 2022\tdisc 1 of 1\tmusic/x.flac\n",
         "Error: cannot read catalogue 'missing.jsonl': No such file or directory\n",
         2},
        {{"--where", "/music/x.flac", "other.jsonl"},  // a "/" first: the disc's root
         "Music 2022\tdisc 1 of 1\tmusic/x.flac\n",
         "",
         0},
        {{"--where", "a.jpg", "plan.json"},
         "",
         "Error: catalogue 'plan.json' line 1: no catalogue's header\n",
         2},
        {{"--where", "a.jpg"}, "", "Error: --where needs one or more catalogues\n", 2},
    };
    for (const lookup_case& row : cases) {
        SCOPED_TRACE(row.args[1]);
        const program_result result = run_trevisk(row.args, fixed_date, tree.root());
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, row.status);
    }
    // A unit --skip_too_big leaves out is on no disc, and no line names it.
    tree.file("music/huge.flac", 5000);
    const program_result skipped =
        run_trevisk({"-m", "1000", "--skip_too_big", "-r", "music", "--catalogue", "skip.jsonl"},
                    fixed_date, tree.root());
    EXPECT_EQ(skipped.status, 3);
    const std::string skip = tree.read("skip.jsonl");
    EXPECT_NE(skip.find("\"files\":1,\"bytes\":900,"), std::string::npos) << skip;
    EXPECT_EQ(skip.find("huge.flac"), std::string::npos);
}

// Names with every kind of byte a file system allows come back from the catalogue as the same
// bytes, are found by patterns holding them, and are shown escaped, never raw.
TEST(catalogue, hostile_names_round_trip) {
    temp_tree tree;
    const std::vector<std::string> names = {
        "tab\there",   "quote\"and\\back", std::string("bad\xFF") + "byte",
        "line\nbreak", "eq=ual",           "caf\xC3\xA9 \xF0\x9F\x8E\xB5",
        "esc\x1B[1m",  "sep\xE2\x80\xA8"};
    for (const std::string& name : names) tree.file("odd/" + name, 10);
    ASSERT_EQ(run_trevisk({"-m", "1M", "--sort", "name", "-r", "odd", "--catalogue", "c.jsonl"},
                          fixed_date, tree.root())
                  .status,
              0);
    const std::string catalogue = tree.read("c.jsonl");
    EXPECT_EQ(count_of(catalogue, "\n"), names.size() + 1);  // one line each, and the header's
    std::vector<std::string> read_back;
    for (const auto& entry : catalogue_entries(catalogue)) read_back.push_back(entry.second);
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back("odd/" + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read_back, expected);
    const std::map<std::string, std::string> found = {
        {"\xFF", "odd/bad\\xFFbyte"},   {"*\xFF*", "odd/bad\\xFFbyte"},
        {"\t", "odd/tab\\there"},       {"\"and\\", "odd/quote\"and\\\\back"},
        {"line\n", "odd/line\\nbreak"}, {"caf\xC3\xA9 *", "odd/caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"\x1B", "odd/esc\\u001B[1m"},  {"\xE2\x80\xA8", "odd/sep\\u2028"},
        {"odd/eq=*", "odd/eq=ual"}};
    for (const auto& [pattern, shown] : found) {
        SCOPED_TRACE(pattern);
        const program_result result =
            run_trevisk({"--where", pattern, "c.jsonl"}, fixed_date, tree.root());
        EXPECT_EQ(result.out, "odd\tdisc 1 of 1\t" + shown + "\n");
        EXPECT_EQ(result.status, 0);
    }
}

// On a tight medium the set's own files decide the count: three files of 100,000 bytes take two
// 588 KiB media without them, and three with the catalogue and an index beside each, which every
// list places at the disc's root. No image is larger than its medium, and the free space the
// report gives is never more than the image leaves.
TEST(catalogue, its_size_is_planned_on_every_disc) {
    temp_tree tree;
    for (const char* name : {"a", "b", "c"}) tree.file(std::string("d/") + name, 100000);
    const std::uint64_t medium = std::uint64_t{588} * 1024;
    const std::vector<std::string> plan = {"-s",   "-m",           "588K", "--sort",
                                           "name", "--keep_order", "-r",   "d"};
    std::vector<std::string> bare = plan;
    bare.insert(bare.end(), {"-o", "bare.json"});
    ASSERT_EQ(run_trevisk(bare, fixed_date, tree.root()).status, 0);
    EXPECT_EQ(count_of(tree.read("bare.json"), "\"index\""), 2u);

    std::vector<std::string> placed = plan;
    placed.insert(placed.end(), {"--catalogue", "c.jsonl", "-p", "L", "-o", "placed.json"});
    const program_result run = run_trevisk(placed, fixed_date, tree.root());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = tree.read("placed.json");
    ASSERT_EQ(count_of(report, "\"index\""), 3u);
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        const std::string number = std::to_string(m), list = "L/medium-" + number + ".list";
        EXPECT_NE(tree.read(list).find("\ntrevisk-catalogue.jsonl=" + tree.root() +
                                       "/c.jsonl\ntrevisk-index.txt=" + tree.root() + "/L/medium-" +
                                       number + ".index\n"),
                  std::string::npos)
            << tree.read(list);
        EXPECT_NE(tree.read("L/medium-" + number + ".index")
                      .find("d, disc " + number + " of 3 (label \"d " + number + "/3\")\n"),
                  std::string::npos);
        EXPECT_EQ(tree.read("L/medium-" + number + ".label"), "d " + number + "/3\n");
        if (!has_program("xorriso")) continue;
        const std::uint64_t image = image_size(xorriso_tool, tree.path(list));
        ASSERT_GT(image, 0u);
        EXPECT_LE(image, medium);
        const std::size_t at = report.find("\"free\" : ", report.find("\"index\" : " + number));
        EXPECT_LE(std::stoull(report.substr(at + 9)), medium - image) << report;
    }

    // A folder that fits a medium only without the set's files is too large with them, and
    // --split_big splits it.
    for (const char* name : {"a", "b"}) tree.file(std::string("top/e/") + name, 100000);
    const std::vector<std::string> folder = {"-m", "588K", "-f", "top", "-o", "folder.json"};
    std::vector<std::string> alone = folder;
    alone.push_back("-s");
    ASSERT_EQ(run_trevisk(alone, fixed_date, tree.root()).status, 0);
    EXPECT_EQ(count_of(tree.read("folder.json"), "\"index\""), 1u);
    std::vector<std::string> with_set = folder;
    with_set.insert(with_set.end(), {"--catalogue", "e.jsonl", "-p", "E"});
    EXPECT_EQ(run_trevisk(with_set, fixed_date, tree.root()).status, 1);
    with_set.push_back("--split_big");
    const program_result split = run_trevisk(with_set, fixed_date, tree.root());
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(count_of(tree.read("folder.json"), "\"index\""), 2u);
    EXPECT_NE(tree.read("folder.json").find("top/e/b"), std::string::npos);
}

// Images built from the lists hold the catalogue and their own index at the root, byte for byte,
// under names no unit takes there (here the names of two source folders, one in capitals), and a
// file inside a folder unit is found again on the disc that holds it; with --iso no image is
// larger than its medium. The catalogue named through a link reaches the discs as the file.
TEST(catalogue, read_back_from_real_images) {
    if (!has_program("xorriso")) GTEST_SKIP() << "xorriso is not installed";
    temp_tree tree;
    for (int k = 0; k < 6; ++k) {
        tree.write("Pics/m" + std::to_string(k) + "/img" + std::to_string(k) + ".jpg",
                   std::string(150000 + 1000 * k, static_cast<char>('a' + k)));
    }
    tree.write("TREVISK-CATALOGUE.JSONL/note.txt", "a folder of that name");
    tree.write("trevisk-index.txt/note.txt", "a folder of that name");
    tree.write("c.jsonl", "an older catalogue");
    tree.symlink("c.jsonl", "link.jsonl");
    const program_result run = run_trevisk(
        {"-s", "-m", "600K", "--sort", "name", "-f", "Pics", "-r", "TREVISK-CATALOGUE.JSONL", "-r",
         "trevisk-index.txt", "--label", "Photos", "--catalogue", "link.jsonl", "-p", "L"},
        fixed_date, tree.root());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string catalogue = tree.read("c.jsonl");
    EXPECT_NE(catalogue.find("\"disc_files\":{\"catalogue\":\"trevisk-catalogue-2.jsonl\","
                             "\"index\":\"trevisk-index-2.txt\"}"),
              std::string::npos);
    std::size_t media = 0;
    while (fs::exists(tree.path("L/medium-" + std::to_string(media + 1) + ".list"))) ++media;
    ASSERT_GE(media, 3u);
    for (std::size_t m = 1; m <= media; ++m) {
        SCOPED_TRACE(m);
        const std::string list = tree.path("L/medium-" + std::to_string(m) + ".list");
        EXPECT_LE(image_size(xorriso_tool, list), 600u * 1024);
        const std::string image = tree.path("m.iso"), out = tree.path("out");
        fs::remove_all(out);
        std::string label = tree.read("L/medium-" + std::to_string(m) + ".label");
        label.pop_back();  // its line end
        const std::string build = std::string(xorriso_tool) + " -quiet -graft-points -J -R -V '" +
                                  label + "' -path-list '" + list + "' -o '" + image +
                                  "' 2>/dev/null";
        ASSERT_EQ(std::system(build.c_str()), 0);
        ASSERT_EQ(std::system(("xorriso -osirrox on -indev '" + image + "' -extract / '" + out +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        EXPECT_EQ(tree.read("out/trevisk-catalogue-2.jsonl"), catalogue);
        EXPECT_EQ(tree.read("out/trevisk-index-2.txt"),
                  tree.read("L/medium-" + std::to_string(m) + ".index"));
        // Every photo the disc's catalogue places on this disc is on it.
        for (const auto& [disc, place] :
             catalogue_entries(tree.read("out/trevisk-catalogue-2.jsonl"))) {
            if (disc == m) {
                EXPECT_TRUE(fs::exists(out + "/" + place)) << place;
            }
        }
    }
    const program_result found = run_trevisk(
        {"--where", "img4.jpg", "out/trevisk-catalogue-2.jsonl"}, fixed_date, tree.root());
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out.rfind("Photos\tdisc ", 0), 0u) << found.out;
}
