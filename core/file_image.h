#pragma once

#include "core/failure_cause.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace x3f {

// Where an image that is not held in memory takes its bytes from: the file
// itself, read a piece at a time, so that a file of any size costs the same
// memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `into` with the bytes at `offset`, which lie inside the image.
    // False when they could not all be read; failure() then says why. May be
    // called from several threads at once.
    virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
    // Why a read failed, or why the bytes read are of no one moment (the file
    // changed since its first read); empty while every read stands.
    virtual FailureCause failure() const = 0;
};

// The complete contents of one file, held in memory or read from the file
// through a ByteSource as they are asked for. Every read goes through
// hasBytes(), so no offset, however it was computed, can reach outside the
// bytes.
class FileImage {
public:
    // Frees a buffer, or, for a large one from allocate(), keeps it for the
    // thread's next allocate().
    struct FreeBytes {
        // No default member initializer: the enclosing class is not complete
        // yet, and unique_ptr needs this one default-constructible here.
        FreeBytes() noexcept : capacity(0) {}
        explicit FreeBytes(std::size_t room) noexcept : capacity(room) {}
        void operator()(std::uint8_t *bytes) const;
        std::size_t capacity; // what allocate() made room for; 0: just free it
    };
    using Buffer = std::unique_ptr<std::uint8_t[], FreeBytes>;

    // Room for `size` bytes, not zeroed: a file is read straight into it, and
    // zeroing a large buffer first costs about as much as the read. Large
    // ones start on a hugeAlignment boundary, so that the system can back
    // them with large pages. nullptr when there is no memory for it.
    //
    // The last large buffer a thread released is kept and given again when
    // it is large enough: the files of a folder are of much the same size,
    // and fresh memory costs the system a page fault and the zeroing of every
    // page on first touch, a fifth of a correction's processor time. It is
    // freed when the thread ends (a run's worker), and one larger than
    // largestKept is never kept. An image released after that, whatever
    // the order its storage is destroyed in, is simply freed.
    static constexpr std::size_t hugeAlignment = std::size_t(2) << 20;
    static constexpr std::size_t largestKept = std::size_t(256) << 20;
    static Buffer allocate(std::size_t size);
    // Frees the buffer this thread keeps, for a thread that waits with no
    // file to read (the window's inspection of its list, when idle).
    static void releaseKept();

    FileImage() = default;
    explicit FileImage(const std::vector<std::uint8_t> &bytes);
    // Takes over `length` bytes of `bytes` (from allocate()), which the
    // caller has filled.
    FileImage(Buffer bytes, std::size_t length) : _bytes(std::move(bytes)), _length(_bytes ? length : 0) {}
    // The `length` bytes of `source`, read as they are asked for.
    FileImage(std::shared_ptr<const ByteSource> source, std::uint64_t length);
    FileImage(const FileImage &other);
    FileImage &operator=(const FileImage &other);
    FileImage(FileImage &&other) noexcept;
    FileImage &operator=(FileImage &&other) noexcept;
    ~FileImage() = default;

    std::uint64_t length() const { return _length; }
    // Whether the bytes are all in memory, and so bytes() holds them.
    bool inMemory() const { return !_source; }
    // The bytes of an image held in memory; empty for one read from its file.
    std::span<const std::uint8_t> bytes() const { return {_bytes.get(), _source ? 0 : std::size_t(_length)}; }

    // Copies the `into.size()` bytes at `offset`, as overwritten, into `into`.
    // False when they do not lie inside the image or could not be read.
    bool readInto(std::uint64_t offset, std::span<std::uint8_t> into) const;

    // Why a read from the file failed, or why what was read of it is of no
    // one moment; empty for an image in memory and while every read stands.
    FailureCause failure() const;

    // True when `size` bytes are available at `offset`. Written so that it
    // cannot overflow, whatever the two values are.
    bool hasBytes(std::uint64_t offset, std::uint64_t size) const
    {
        return size <= length() && offset <= length() - size;
    }

    // The `size` bytes at `offset`. For an image read from its file they
    // are a piece of it held by the image, valid until the fourth read of
    // another piece.
    std::optional<std::span<const std::uint8_t>> block(std::uint64_t offset, std::uint64_t size) const;

    std::optional<std::uint32_t> readU32LE(std::uint64_t offset) const;
    std::optional<std::uint16_t> readU16BE(std::uint64_t offset) const;
    std::optional<std::uint32_t> readU32BE(std::uint64_t offset) const;

    // Overwrites bytes in place; refuses (and changes nothing) when the
    // range does not lie wholly inside the image.
    bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> replacement);

    // A piece of the file the image holds at a time.
    static constexpr std::size_t windowSize = std::size_t(64) << 10;

private:
    struct Window {
        std::uint64_t start = 0;
        std::vector<std::uint8_t> bytes; // empty: holds nothing
        std::uint64_t lastUsed = 0;
    };
    struct Patch {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    void applyPatches(std::uint64_t offset, std::span<std::uint8_t> into) const;

    Buffer _bytes;
    std::uint64_t _length = 0;
    std::shared_ptr<const ByteSource> _source;
    std::vector<Patch> _patches; // what overwrite() wrote over the file's bytes
    // Reading only changes what is held, never what is read: the readers
    // take the image by const reference.
    mutable std::array<Window, 4> _windows;
    mutable std::uint64_t _uses = 0;
};

} // namespace x3f
