#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace x3f {

// The complete contents of one file. Every read goes through hasBytes(), so no
// offset, however it was computed, can reach outside the bytes.
class FileImage {
public:
    FileImage() = default;
    explicit FileImage(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}

    std::uint64_t length() const { return _bytes.size(); }
    std::span<const std::uint8_t> bytes() const { return _bytes; }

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
    std::vector<std::uint8_t> _bytes;
};

} // namespace x3f
