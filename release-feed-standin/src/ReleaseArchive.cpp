/*
 * Builds gzip-compressed tar archives in memory for tests, and turns a folder on disk into the
 * entry list they are built from. makeArchive writes each entry's header, and data for regular
 * files only, through libarchive into a string. folderEntries walks a folder and records files,
 * folders and symbolic links with paths relative to it.
 */
#include "ReleaseArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace releasefeed {

namespace {

la_ssize_t appendToString(struct archive *, void *output, const void *buffer, size_t length)
{
    // libarchive's write callback: appends to the string given as client data and reports every
    // byte as taken.
    static_cast<std::string *>(output)->append(static_cast<const char *>(buffer), length);
    return la_ssize_t(length);
}

} // namespace

std::string makeArchive(const std::vector<ArchiveEntry> &entries)
{
    std::string output;
    struct archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // Without this, libarchive pads the output out to a full block; with 1 the string ends where
    // the compressed data ends.
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open(writer, &output, nullptr, appendToString, nullptr) != ARCHIVE_OK)
        throw std::runtime_error("cannot start an archive");
    for (const ArchiveEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        // Only the permission bits; the file type is set separately below.
        archive_entry_set_perm(entry, mode_t(item.mode));
        switch (item.type) {
        case ArchiveEntry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Only plain files declare a size; the other types carry no data.
            archive_entry_set_size(entry, la_int64_t(item.contents.size()));
            break;
        case ArchiveEntry::Type::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Type::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.contents.c_str());
            break;
        case ArchiveEntry::Type::HardLink:
            // A hard link is typed as a regular file whose target path comes from contents; with
            // no size set, no data follows it.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.contents.c_str());
            break;
        case ArchiveEntry::Type::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        if (item.type == ArchiveEntry::Type::File && !item.contents.empty())
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing flushes the tar trailer and the gzip stream into output, so it must come before
    // output is returned.
    archive_write_close(writer);
    archive_write_free(writer);
    return output;
}

std::vector<ArchiveEntry> folderEntries(const std::string &root)
{
    namespace fs = std::filesystem;
    std::vector<ArchiveEntry> entries;
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(root)) {
        ArchiveEntry entry;
        // Paths are relative to root with forward slashes: root "/tmp/r" and "/tmp/r/bin/app" give
        // "bin/app".
        entry.path = fs::relative(item.path(), root).generic_string();
        // symlink_status describes the link itself, so a link is recorded as a link and not as its
        // target.
        const fs::file_status status = item.symlink_status();
        if (fs::is_symlink(status)) {
            entry.type = ArchiveEntry::Type::Link;
            entry.contents = fs::read_symlink(item.path()).string();
        } else if (fs::is_directory(status)) {
            entry.type = ArchiveEntry::Type::Folder;
            entry.mode = 0755;
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(item.path(), std::ios::binary);
            entry.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // Only the owner's execute bit decides: 0755 if it is set, else 0644; all other bits
            // are dropped.
            entry.mode = (status.permissions() & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644;
        } else {
            // Sockets, device files and FIFOs on disk are left out.
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace releasefeed
