#pragma once

// Plain C++ and POSIX: the stand-in programs include it too.
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

// The descriptors above standard error that a process holds, each as "<number> <what it is>" (a
// path, "socket:[inode]", "/memfd:name (deleted)"): this process's by default, else those /proc
// lists in `folder`. A program that lists its own first thing sees what it was started with.
inline std::vector<std::string> descriptorsAboveStandardError(const std::string &folder = "/proc/self/fd")
{
    std::vector<std::string> found;
    DIR *listing = ::opendir(folder.c_str());
    if (!listing)
        return found;
    const int own = folder == "/proc/self/fd" ? ::dirfd(listing) : -1;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int number = std::atoi(name.c_str());
        if (number <= STDERR_FILENO || number == own)
            continue;
        char target[PATH_MAX];
        const ssize_t length = ::readlink((folder + "/" + name).c_str(), target, sizeof target);
        found.push_back(name + " " + (length >= 0 ? std::string(target, std::size_t(length)) : "?"));
    }
    ::closedir(listing);
    return found;
}
