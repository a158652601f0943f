// The names of this process's threads, read from /proc/self/task/*/comm.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (dirent* entry = readdir(tasks)) {
        // Skips "." and "..", which are not threads.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread may end between the listing and the read; it is then simply left out.
        if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(tasks);
    return names;
}

// Compares whole names, so one longer than the kernel's 15 characters has to be passed already
// cut.
inline int ThreadsNamed(std::string const& name)
{
    auto const names = ThreadNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}
