#pragma once

#include <string>
#include <vector>

namespace releasefeed {

// One entry of a release archive, written as given (also entries an updater must refuse).
struct ArchiveEntry {
    enum class Type { File, Folder, Link, HardLink, Fifo };
    Type type = Type::File;
    std::string path;
    std::string contents; // a file's bytes, or a link's target
    int mode = 0644;
};

// A .tar.gz holding the entries in order.
std::string makeArchive(const std::vector<ArchiveEntry> &entries);

// The entries of a folder tree below `root`, paths relative to it (links kept as links).
std::vector<ArchiveEntry> folderEntries(const std::string &root);

} // namespace releasefeed
