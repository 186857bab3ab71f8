// Temporary test trees made with plain POSIX calls.
#include "support/temp_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = boost::filesystem;

temp_tree::temp_tree() {
    std::string pattern = (fs::temp_directory_path() / "trevisk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

temp_tree::~temp_tree() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr && info->result()->Failed()) {
        std::fprintf(stderr, "kept test folder %s\n", root_.c_str());
        return;
    }
    boost::system::error_code ignored;
    fs::permissions(root_, fs::add_perms | fs::owner_all, ignored);
    fs::remove_all(root_, ignored);
}

std::string temp_tree::file(const std::string& relative, std::uint64_t size) const {
    std::string full = path(relative);
    fs::create_directories(fs::path(full).parent_path());
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        throw std::runtime_error("cannot make " + full);
    }
    close(fd);
    return full;
}

std::string temp_tree::write(const std::string& relative, const std::string& text) const {
    std::string full = path(relative);
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << text;
    return full;
}

std::string temp_tree::folder(const std::string& relative) const {
    std::string full = path(relative);
    fs::create_directories(full);
    return full;
}

std::string temp_tree::symlink(const std::string& target, const std::string& relative) const {
    std::string full = path(relative);
    fs::create_directories(fs::path(full).parent_path());
    if (::symlink(target.c_str(), full.c_str()) != 0) throw std::runtime_error("symlink failed");
    return full;
}

std::string temp_tree::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) throw std::runtime_error("cannot list " + folder);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}
