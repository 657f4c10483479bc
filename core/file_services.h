#pragma once

#include <cstdint>
#include <memory>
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

// Everything the converter needs of the disk. Paths are native (UTF-8 on
// Linux) byte strings.
class FileServices {
public:
    virtual ~FileServices() = default;

    virtual bool isReadable(const std::string &path) = 0;
    virtual bool isWritable(const std::string &path) = 0;
    virtual bool exists(const std::string &path) = 0;
    // The whole file; empty when it cannot be read.
    virtual std::vector<std::uint8_t> readFile(const std::string &path) = 0;
    // Copies to a path where nothing exists yet; never replaces a file.
    virtual bool copyFile(const std::string &source, const std::string &destination) = 0;
    virtual bool removeFile(const std::string &path) = 0;
    // True only when the file has left its path for the user's Trash.
    virtual bool moveToTrash(const std::string &path) = 0;
    // Writes `bytes` to a temporary file in the folder of `path`, with the
    // permission bits of the file now at `path`. nullptr when that failed, in
    // which case nothing is left behind.
    virtual std::unique_ptr<PreparedReplacement> prepareReplacement(const std::string &path,
                                                                    std::span<const std::uint8_t> bytes) = 0;
};

} // namespace x3f
