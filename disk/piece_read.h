#pragma once

#include "core/file_image.h"
#include "disk/corrected_copy.h"
#include "disk/unique_fd.h"

#include <cstdint>
#include <mutex>

namespace x3f::disk {

// Files up to this size are read whole into memory, in one read; a larger
// one is read a piece at a time as the searches and the rules ask for its
// bytes, so that the memory a file costs does not grow with it.
inline constexpr std::uint64_t largestFileHeldWhole = std::uint64_t(4) << 20;

// The bytes of an open file, read through a descriptor of its own (the
// image may outlive the object that opened the file) with pread, which
// several threads may call at once. The file must be unchanged since
// `stamp`, a settled one: then the change time tells any later write, and
// every piece read is of the same moment. failure() asks the file again.
class PieceSource final : public ByteSource {
public:
    PieceSource(UniqueFd file, const ReadStamp &stamp) : _file(std::move(file)), _stamp(stamp) {}

    bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;
    // The first read that failed, or the file's change since the stamp
    // (Rule::ChangedWhileRead: its size or change time is no longer the
    // stamp's); empty while neither happened.
    FailureCause failure() const override;

private:
    void failed(FailureCause cause) const;

    UniqueFd _file;
    const ReadStamp _stamp;
    mutable std::mutex _mutex;
    mutable FailureCause _failure; // guarded by _mutex
};

} // namespace x3f::disk
