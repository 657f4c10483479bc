#pragma once

#include "core/file_image.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace x3f::testing {

// Bytes served as the disk layer serves a large file, a read at a time, so
// that an image over them holds none but the pieces it reads. It counts the
// reads and their largest size, and fails every read that reaches
// `failFrom` (once set), as a read error of the disk would.
class PieceSource final : public ByteSource {
public:
    explicit PieceSource(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}

    static FileImage imageOf(std::vector<std::uint8_t> bytes)
    {
        const std::uint64_t length = bytes.size();
        return FileImage(std::make_shared<PieceSource>(std::move(bytes)), length);
    }
    static std::pair<FileImage, std::shared_ptr<PieceSource>> imageAndSource(std::vector<std::uint8_t> bytes)
    {
        const std::uint64_t length = bytes.size();
        auto source = std::make_shared<PieceSource>(std::move(bytes));
        return {FileImage(source, length), source};
    }

    bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override
    {
        ++reads;
        std::size_t seen = largestRead.load();
        while (seen < into.size() && !largestRead.compare_exchange_weak(seen, into.size())) {
        }
        if (offset > _bytes.size() || into.size() > _bytes.size() - offset)
            return fail(FailureCause::refusedBy(FailureCause::Rule::ChangedWhileRead, FailureCause::Step::Read));
        if (failFrom && offset + into.size() > *failFrom)
            return fail(FailureCause::at(FailureCause::Step::Read, 5 /* EIO */));
        std::copy_n(_bytes.begin() + std::ptrdiff_t(offset), into.size(), into.begin());
        return true;
    }
    FailureCause failure() const override
    {
        const std::lock_guard lock(_mutex);
        return _failure;
    }

    std::optional<std::uint64_t> failFrom;
    mutable std::atomic<std::size_t> reads{0};
    mutable std::atomic<std::size_t> largestRead{0};

private:
    bool fail(FailureCause cause) const
    {
        const std::lock_guard lock(_mutex);
        if (!_failure.known())
            _failure = cause;
        return false;
    }

    std::vector<std::uint8_t> _bytes;
    mutable std::mutex _mutex;
    mutable FailureCause _failure;
};

} // namespace x3f::testing
