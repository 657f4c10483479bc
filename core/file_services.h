#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace x3f {

// Corrected bytes written to a temporary file beside their target but not yet
// in place. Destroying it without commit() discards the temporary file.
class PreparedReplacement {
public:
    virtual ~PreparedReplacement() = default;
    // Puts the bytes at the target path, atomically, and makes the rename
    // durable. False when that failed; the target path is then unchanged.
    virtual bool commit() = 0;
};

// Where moveToTrash put a file, so that it can be put back.
struct TrashedFile {
    std::string originalPath; // the file itself, a symbolic link resolved
    std::string pathInTrash;
};

// Everything the converter needs of the disk. Paths are native (UTF-8 on
// Linux) byte strings.
class FileServices {
public:
    virtual ~FileServices() = default;

    // Readable as a regular file (after following links): a FIFO or a device
    // would block or never end.
    virtual bool isReadable(const std::string &path) = 0;
    virtual bool isWritable(const std::string &path) = 0;
    virtual bool exists(const std::string &path) = 0;
    // The whole file; empty when it cannot be read.
    virtual std::vector<std::uint8_t> readFile(const std::string &path) = 0;
    // Copies to a path where nothing exists yet; never replaces a file.
    virtual bool copyFile(const std::string &source, const std::string &destination) = 0;
    virtual bool removeFile(const std::string &path) = 0;
    // Moves the file to the user's Trash. nullopt unless it has really left
    // its path for a Trash.
    virtual std::optional<TrashedFile> moveToTrash(const std::string &path) = 0;
    // Puts a trashed file back where it was, and forgets its Trash entry.
    virtual bool restoreFromTrash(const TrashedFile &trashed) = 0;
    // Writes `bytes` to a temporary file in the folder of `path`, with the
    // permission bits of the file now at `path`. nullptr when that failed, in
    // which case nothing is left behind.
    virtual std::unique_ptr<PreparedReplacement> prepareReplacement(const std::string &path,
                                                                    std::span<const std::uint8_t> bytes) = 0;

    // A hint that `path` will be read soon; it may start reading it ahead.
    virtual void readAhead(const std::string &path) { (void)path; }
};

} // namespace x3f
