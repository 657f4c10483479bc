/*
 * Replacing a file takes three steps: prepareReplacement writes the new bytes aside, moveToTrash
 * clears the path, and the commit renames the new file into place.
 */
#pragma once

#include "file_services.h"

namespace x3f {

// The product's disk access, on Qt Core.
class QtFileServices final : public FileServices {
public:
    bool isReadable(const std::string &path) override;
    bool isWritable(const std::string &path) override;
    bool exists(const std::string &path) override;
    // Empty after a failed or short read, as for an empty file.
    std::vector<std::uint8_t> readFile(const std::string &path) override;
    bool copyFile(const std::string &source, const std::string &destination) override;
    bool removeFile(const std::string &path) override;
    std::optional<TrashedFile> moveToTrash(const std::string &path) override;
    bool restoreFromTrash(const TrashedFile &trashed) override;
    // Null when a step before the commit fails.
    std::unique_ptr<PreparedReplacement> prepareReplacement(const std::string &path,
                                                            std::span<const std::uint8_t> bytes) override;
};

} // namespace x3f
