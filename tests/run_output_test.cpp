// The output step as a user meets it: the report and the path lists written as one set, never
// through a planted link, never over each other, and old or new after a full disk or a signal.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace fs = boost::filesystem;

namespace {

// Every file below folder (links as links), path then content; a link's content is its target.
std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const std::string relative = it->path().string().substr(folder.size() + 1);
        if (fs::is_symlink(it->symlink_status())) {
            files[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_regular_file(it->symlink_status())) {
            std::string text;
            FILE* file = std::fopen(it->path().c_str(), "rb");
            char chunk[4096];
            for (std::size_t got; file && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
                text.append(chunk, got);
            }
            if (file) std::fclose(file);
            files[relative] = text;
        }
    }
    return files;
}

bool has_temporary_file(const std::map<std::string, std::string>& files) {
    return std::any_of(files.begin(), files.end(), [](const auto& file) {
        const std::string name = fs::path(file.first).filename().string();
        return name.size() > 1 && name[0] == '.';
    });
}

// Path lists plan with ISO sizes: on media of media_size each listed unit of unit_bytes takes a
// medium of its own.
constexpr const char* media_size = "500K";
constexpr int unit_bytes = 60000;

// count listed units of unit_bytes each, named prefix and a number from 100000 on, made below
// the folder the run starts in (path lists are planned on the files themselves).
std::string unit_list(const temp_tree& tree, int count, const std::string& prefix = "data/u",
                      const std::string& start = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string path = prefix + std::to_string(100000 + i) + ".bin";
        tree.file((start.empty() ? "" : start + "/") + path, unit_bytes);
        text += std::to_string(unit_bytes) + "\t" + path + "\n";
    }
    return text;
}

}  // namespace

// A link planted at a list's name, or at an older list's, is replaced or removed as a name: the
// file it leads to stays as it was.
TEST(run_output, a_planted_link_in_the_list_folder_is_replaced_as_a_name) {
    temp_tree tree;
    tree.write("units.tsv", unit_list(tree, 2));
    tree.write("victim", "precious");
    tree.symlink(tree.path("victim"), "L/medium-1.list");
    tree.symlink(tree.path("victim"), "L/medium-9.list");
    const program_result run = run_trevisk(
        {"-m", media_size, "--keep_order", "-l", "units.tsv", "-p", "L", "-o", "plan.json"},
        {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(tree.read("victim"), "precious");
    const std::map<std::string, std::string> lists = files_below(tree.path("L"));
    ASSERT_EQ(lists.size(), 3u);  // and the manifest
    EXPECT_EQ(lists.at("medium-1.list"),
              "data/u100000.bin=" + tree.path("data/u100000.bin") + "\n");
    EXPECT_EQ(lists.count("medium-2.list"), 1u);
}

// Each refusal comes before anything is written, and says why; -p . is the current folder.
TEST(run_output, outputs_that_would_collide_or_cannot_be_used_are_refused_first) {
    temp_tree tree;
    tree.write("units.tsv", unit_list(tree, 2));
    tree.write("plain", "a file");
    tree.symlink("nowhere", "dangling");
    tree.symlink("loop_b", "loop_a");
    tree.symlink("loop_a", "loop_b");
    struct case_row {
        std::vector<std::string> outputs;
        std::string out, err;
    };
    const case_row cases[] = {
        {{"-p", "L", "-o", "L/medium-1.list"},
         "",
         "Error: --output 'L/medium-1.list' names a file of the path list folder 'L'\n"},
        {{"-p", "L", "-o", "L/medium-9.list"},
         "",
         "Error: --output 'L/medium-9.list' names a file of the path list folder 'L'\n"},
        {{"-p", "M/", "-o", "M"}, "", "Error: --output and --path_lists name the same file: 'M'\n"},
        {{"-p", "plain", "-o", "plan.json"},
         "",
         "Error: Cannot make the path list folder plain: it is not a folder\n"},
        {{"-p", "dangling"},
         "",
         "Error: Cannot make the path list folder dangling: it is a link that leads nowhere\n"},
        {{"-p", "loop_a"},
         "",
         "Error: Cannot make the path list folder loop_a: it is a loop of links\n"},
        {{"-o", "dangling"},
         "Couldn't open file for JSON output: dangling: it is a link that leads nowhere\n",
         ""},
        {{"-o", "L"}, "Couldn't open file for JSON output: L: Is a directory\n", ""},
    };
    fs::create_directory(tree.path("L"));
    tree.write("L/medium-1.list", "old list");
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.outputs[1] + (row.outputs.size() > 2 ? " " + row.outputs[3] : ""));
        std::vector<std::string> args{"-m", media_size, "--keep_order", "-l", "units.tsv"};
        args.insert(args.end(), row.outputs.begin(), row.outputs.end());
        const std::map<std::string, std::string> before = files_below(tree.root());
        const program_result run = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(files_below(tree.root()), before);
        EXPECT_FALSE(fs::exists(tree.path("M")));
    }
    // -p . writes into the folder the run starts in.
    unit_list(tree, 2, "data/u", "here");  // the listed files, as the run in here names them
    const program_result here = run_trevisk({"-m", media_size, "-l", "../units.tsv", "-p", "."},
                                            {{"LANG", "C"}}, tree.folder("here"));
    EXPECT_EQ(here.err, "");
    EXPECT_EQ(here.status, 0);
    EXPECT_TRUE(fs::exists(tree.path("here/medium-2.list")));
}

// A list folder that cannot be made says why the making failed, not that it is still missing:
// as a user who may not write where it goes (root may write anywhere, so nobody by setpriv).
TEST(run_output, a_list_folder_that_cannot_be_made_gives_the_reason) {
    temp_tree tree;
    tree.write("units.tsv", unit_list(tree, 1));
    fs::create_directory(tree.path("closed"));
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.path("closed").c_str(), 0555);
    std::vector<std::string> command{trevisk_binary(), "-m", media_size, "-l",
                                     "units.tsv",      "-p", "closed/L"};
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const program_result run = run_command(command, {{"LANG", "C"}}, tree.root());
    if (run.status == 126 || run.status == 127) GTEST_SKIP() << "the binary is not reachable";
    EXPECT_EQ(run.err, "Error: Cannot make the path list folder closed/L: Permission denied\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(tree.path("closed/L")));
}

// -o keeps its meaning through a link to an existing file: that file is replaced, the link stays.
TEST(run_output, the_report_is_written_through_a_link_to_an_existing_file) {
    temp_tree tree;
    tree.write("units.tsv", unit_list(tree, 1));
    tree.write("plans/real.json", "old report");
    tree.symlink("plans/real.json", "plan.json");
    const program_result run = run_trevisk({"-m", media_size, "-l", "units.tsv", "-o", "plan.json"},
                                           {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_symlink(tree.path("plan.json")));
    EXPECT_EQ(tree.read("plans/real.json").rfind("[\n", 0), 0u);
    EXPECT_FALSE(has_temporary_file(files_below(tree.root())));
}

// A disk that fills up while the lists are written leaves the old set whole and no temporary
// file: here a small tmpfs holds both outputs.
TEST(run_output, a_full_disk_leaves_the_old_set_and_no_temporary_file) {
    temp_tree tree;
    const std::string disk = tree.folder("disk");
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a small tmpfs needs root and the right to mount";
    }
    tree.write("old.tsv", unit_list(tree, 3));
    // The report (180 KB) fits; 2000 lists, a page of tmpfs each, do not.
    tree.write("new.tsv", unit_list(tree, 2000));
    const std::vector<std::string> outputs{"-p", "disk/L", "-o", "disk/plan.json"};
    std::vector<std::string> old_run{"-m", media_size, "--keep_order", "-l", "old.tsv"};
    old_run.insert(old_run.end(), outputs.begin(), outputs.end());
    ASSERT_EQ(run_trevisk(old_run, {{"LANG", "C"}}, tree.root()).status, 0);
    const std::map<std::string, std::string> old_set = files_below(disk);
    ASSERT_EQ(old_set.size(), 5u);  // the report, three lists and their manifest
    std::vector<std::string> new_run{"-m", media_size, "--keep_order", "-l", "new.tsv"};
    new_run.insert(new_run.end(), outputs.begin(), outputs.end());
    const program_result full = run_trevisk(new_run, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err.rfind("Error: Cannot write path list disk/L/medium-", 0), 0u) << full.err;
    EXPECT_NE(full.err.find(": No space left on device\n"), std::string::npos) << full.err;
    EXPECT_EQ(files_below(disk), old_set);
    ::umount(disk.c_str());
}

// The catalogue is written beside the report: when it cannot be, its failure is the one told
// (whether the report could be written or not), and the old report and catalogue stay.
TEST(run_output, a_catalogue_that_fills_the_disk_is_told_and_leaves_the_old_set) {
    temp_tree tree;
    const std::string disk = tree.folder("disk");
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a small tmpfs needs root and the right to mount";
    }
    // Units that need not exist: a catalogue of 2.4 MB, a report of 1.1 MB; each fills the disk.
    std::string units;
    for (int i = 0; i < 25000; ++i)
        units += "60000\tdata/u" + std::to_string(100000 + i) + ".bin\n";
    tree.write("old.tsv", "60000\tdata/u1.bin\n");
    tree.write("new.tsv", units);
    for (const char* report : {"disk/plan.json", "plan.json"}) {
        SCOPED_TRACE(report);
        const std::vector<std::string> outputs{"-m",   media_size,    "--keep_order",   "-o",
                                               report, "--catalogue", "disk/cat.jsonl", "-l"};
        std::vector<std::string> old_run = outputs;
        old_run.push_back("old.tsv");
        ASSERT_EQ(run_trevisk(old_run, {{"LANG", "C"}}, tree.root()).status, 0);
        const std::map<std::string, std::string> old_set = files_below(tree.root());
        std::vector<std::string> new_run = outputs;
        new_run.push_back("new.tsv");
        const program_result full = run_trevisk(new_run, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(
            full.err,
            "Error: cannot write the catalogue to 'disk/cat.jsonl': No space left on device\n");
        EXPECT_EQ(files_below(tree.root()), old_set);
    }
    ::umount(disk.c_str());
}

// A signal at any moment of the writes: the old set or the new one, never a mix, and no
// temporary file. SIGINT is left out: a shell starts a background job with it ignored.
TEST(run_output, a_signal_during_the_writes_leaves_the_old_set_or_the_new) {
    temp_tree tree;
    tree.write("old.tsv", unit_list(tree, 150, "old/u"));
    tree.write("new.tsv", unit_list(tree, 300, "new/u"));  // a list per unit
    const std::string base =
        "'" + trevisk_binary() + "' -m " + media_size + " --keep_order -p L -o plan.json -l ";
    ASSERT_EQ(run_command({"/bin/sh", "-c", base + "old.tsv"}, {{"LANG", "C"}}, tree.root()).status,
              0);
    const std::map<std::string, std::string> old_set = files_below(tree.path("L"));
    const std::string old_report = tree.read("plan.json");
    std::map<std::string, int> endings;
    // From early in the writes to past the end of the run (0.3 to 0.6 s here).
    const char* const delays[] = {"0.01", "0.05", "0.1", "0.15", "0.2", "0.3", "0.4", "0.6", "1"};
    for (std::size_t d = 0; d < std::size(delays); ++d) {
        const char* delay = delays[d];
        {
            const char* signal = d % 2 == 0 ? "TERM" : "HUP";
            SCOPED_TRACE(std::string(signal) + " after " + delay + " s");
            const std::string script = base + "new.tsv & sleep " + delay + "; kill -" + signal +
                                       " $! 2>/dev/null; wait $!; echo $?";
            const program_result run =
                run_command({"/bin/sh", "-c", script}, {{"LANG", "C"}}, tree.root());
            const std::map<std::string, std::string> lists = files_below(tree.path("L"));
            EXPECT_FALSE(has_temporary_file(lists));
            EXPECT_FALSE(has_temporary_file(files_below(tree.root())));
            const bool old_report_kept = tree.read("plan.json") == old_report;
            if (old_report_kept) {
                EXPECT_EQ(lists, old_set);
            } else {
                EXPECT_EQ(lists.size(), 301u);  // and the manifest
                for (const auto& [name, text] : lists) {
                    if (name != "medium-lists.sha256") {
                        EXPECT_EQ(text.rfind("new/", 0), 0u) << name;
                    }
                }
            }
            // Either way the manifest holds for the lists and the report.
            EXPECT_EQ(run_command({"/bin/sh", "-c", "sha256sum -c --quiet medium-lists.sha256"}, {},
                                  tree.path("L"))
                          .status,
                      0);
            ++endings[run.out + (old_report_kept ? " old" : " new")];
            // Back to the old set for the next signal.
            ASSERT_EQ(run_command({"/bin/sh", "-c", base + "old.tsv"}, {{"LANG", "C"}}, tree.root())
                          .status,
                      0);
        }
    }
    EXPECT_GT(endings["143\n old"] + endings["129\n old"], 0) << "no signal came in time";
    for (const auto& [ending, count] : endings) {
        EXPECT_TRUE(ending == "143\n old" || ending == "129\n old" || ending == "143\n new" ||
                    ending == "129\n new" || ending == "0\n new")
            << ending << " x" << count;
    }
}

// The manifest names the set: sha256sum checks it in the list folder, and a list of another plan
// among them fails the check.
TEST(run_output, the_manifest_tells_a_mixed_set) {
    temp_tree tree;
    tree.write("one.tsv", unit_list(tree, 3, "one/u"));
    tree.write("two.tsv", unit_list(tree, 3, "two/u"));
    const std::vector<std::string> outputs{"-m", media_size, "-p", "L", "-o", "plan.json", "-l"};
    std::vector<std::string> first = outputs;
    first.push_back("one.tsv");
    ASSERT_EQ(run_trevisk(first, {{"LANG", "C"}}, tree.root()).status, 0);
    const std::string list_of_one = tree.read("L/medium-2.list");
    const std::string manifest = tree.read("L/medium-lists.sha256");
    EXPECT_NE(manifest.find("  medium-1.list\n"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("  " + tree.path("plan.json") + "\n"), std::string::npos) << manifest;
    const auto check = [&] {
        return run_command({"/bin/sh", "-c", "sha256sum -c --quiet medium-lists.sha256"}, {},
                           tree.path("L"))
            .status;
    };
    EXPECT_EQ(check(), 0);
    std::vector<std::string> second = outputs;
    second.push_back("two.tsv");
    ASSERT_EQ(run_trevisk(second, {{"LANG", "C"}}, tree.root()).status, 0);
    EXPECT_EQ(check(), 0);
    tree.write("L/medium-2.list", list_of_one);
    EXPECT_NE(check(), 0);
}
