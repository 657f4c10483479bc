#pragma once

#include <cstddef>
#include <cstdint>

namespace x3f::disk {

// What reading a file whole came to.
struct WholeRead {
    bool shorter = false; // the file ended before the size asked for
    int error = 0;        // a read failed, with this error
    explicit operator bool() const { return !shorter && error == 0; }
};

// A large file is read in pieces at once, each at least this long.
inline constexpr std::size_t smallestReadPiece = std::size_t(8) << 20;
inline constexpr unsigned mostReadPieces = 4;

// Reads the first `size` bytes of `fd` into `into` (not zeroed, and fresh
// memory, perhaps). A large file is read in up to mostReadPieces pieces of at
// least `smallestPiece` bytes at
// once, each by a thread of its own, joined before this returns: the time of
// a large read goes in the kernel's zeroing of fresh memory on first touch
// and the copy from the page cache, both of which one processor does at a
// fraction of the memory's speed. Pieces start on `alignment` boundaries, so
// that each thread fills whole large pages.
WholeRead readWhole(int fd, std::uint8_t *into, std::size_t size, std::size_t alignment,
                    std::size_t smallestPiece = smallestReadPiece);

} // namespace x3f::disk
