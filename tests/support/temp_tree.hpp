// A temporary folder for one test, with helpers that make files of given sizes or bytes, folders
// and links; and a folder's names as readdir lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class temp_tree {
  public:
    temp_tree();   // a fresh folder under the system's temporary folder
    ~temp_tree();  // removed unless the test failed, so a failure can be inspected
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // Makes a file of that many bytes (sparse, so large sizes cost nothing), with its parents.
    std::string file(const std::string& relative, std::uint64_t size) const;
    // Makes a file holding exactly these bytes, with its parents.
    std::string write(const std::string& relative, const std::string& text) const;
    std::string folder(const std::string& relative) const;
    std::string symlink(const std::string& target, const std::string& relative) const;
    std::string read(const std::string& relative) const;

  private:
    std::string root_;
};

// Names in the order readdir gives them, without "." and "..".
std::vector<std::string> listing(const std::string& folder);
