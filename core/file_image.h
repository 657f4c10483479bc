#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace x3f {

// The complete contents of one file. Every read goes through hasBytes(), so no
// offset, however it was computed, can reach outside the bytes.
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

    FileImage() = default;
    explicit FileImage(const std::vector<std::uint8_t> &bytes);
    // Takes over `length` bytes of `bytes` (from allocate()), which the
    // caller has filled.
    FileImage(Buffer bytes, std::size_t length) : _bytes(std::move(bytes)), _length(_bytes ? length : 0) {}
    FileImage(const FileImage &other);
    FileImage &operator=(const FileImage &other);
    FileImage(FileImage &&other) noexcept;
    FileImage &operator=(FileImage &&other) noexcept;
    ~FileImage() = default;

    std::uint64_t length() const { return _length; }
    std::span<const std::uint8_t> bytes() const { return {_bytes.get(), _length}; }

    // True when `size` bytes are available at `offset`. Written so that it
    // cannot overflow, whatever the two values are.
    bool hasBytes(std::uint64_t offset, std::uint64_t size) const
    {
        return size <= length() && offset <= length() - size;
    }

    std::optional<std::span<const std::uint8_t>> block(std::uint64_t offset, std::uint64_t size) const;

    std::optional<std::uint32_t> readU32LE(std::uint64_t offset) const;
    std::optional<std::uint16_t> readU16BE(std::uint64_t offset) const;
    std::optional<std::uint32_t> readU32BE(std::uint64_t offset) const;

    // Overwrites bytes in place; refuses (and changes nothing) when the
    // range does not lie wholly inside the image.
    bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> replacement);

private:
    Buffer _bytes;
    std::size_t _length = 0;
};

} // namespace x3f
