// A folder the tool writes into, opened once: every later step works relative to its descriptor,
// and every file the tool names itself is made there with one function that never follows a link.
#pragma once

#include <sys/types.h>

#include <string>

class output_folder {
  public:
    output_folder() = default;
    output_folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~output_folder();
    output_folder(output_folder&& other) noexcept;
    output_folder& operator=(output_folder&& other) noexcept;
    output_folder(const output_folder&) = delete;
    output_folder& operator=(const output_folder&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }  // as the user gave it, for messages

  private:
    int fd_ = -1;
    std::string path_;
};

// The folder opened (following links in path, which the user named), made first with its
// missing parents when make is true. When it cannot be, reason tells why in words: "it is not a
// folder", "it is a link that leads nowhere", "it is a loop of links", or the system's text.
output_folder open_output_folder(const std::string& path, bool make, std::wstring& reason);

// The one way to make a file the tool names itself: name in folder, created new (O_EXCL), never
// through a link (O_NOFOLLOW), with mode less the umask. The descriptor, or -1 with errno set.
int create_tool_file(const output_folder& folder, const std::string& name, mode_t mode = 0666);
// A fresh name for a temporary file beside name: "." + name + "." + six random characters.
std::string temporary_name(const std::string& name);
