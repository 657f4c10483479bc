#include "core/file_image.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace x3f {

namespace {

FileImage::Buffer copyOf(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return nullptr;
    FileImage::Buffer copy = FileImage::allocate(bytes.size());
    if (!copy)
        throw std::bad_alloc();
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
}

// Set once the thread's kept buffer is destroyed. An image may outlive it
// (one with static storage is destroyed at exit after the main thread's
// thread_locals, a thread_local made first after them): its bytes are then
// simply freed, and nothing is kept again. Trivially destructible, so it may
// be read until the thread's very end.
constinit thread_local bool keptGone = false;

// The large buffer this thread released last, for its next allocate().
struct KeptBuffer {
    std::uint8_t *bytes = nullptr;
    std::size_t capacity = 0;
    KeptBuffer() = default;
    KeptBuffer(const KeptBuffer &) = delete;
    KeptBuffer &operator=(const KeptBuffer &) = delete;
    ~KeptBuffer()
    {
        std::free(std::exchange(bytes, nullptr));
        capacity = 0;
        keptGone = true;
    }
};

thread_local KeptBuffer kept;

} // namespace

void FileImage::FreeBytes::operator()(std::uint8_t *bytes) const
{
    if (capacity < hugeAlignment || capacity > largestKept || keptGone) {
        std::free(bytes);
        return;
    }
    // The larger of the two is the more likely to fit the next file.
    if (kept.capacity > capacity) {
        std::free(bytes);
        return;
    }
    std::free(kept.bytes);
    kept.bytes = bytes;
    kept.capacity = capacity;
}

FileImage::Buffer FileImage::allocate(std::size_t size)
{
    if (size == 0)
        return nullptr;
    if (size < hugeAlignment)
        return Buffer(static_cast<std::uint8_t *>(std::malloc(size)));
    if (!keptGone && kept.bytes && kept.capacity >= size)
        return Buffer(std::exchange(kept.bytes, nullptr), FreeBytes{std::exchange(kept.capacity, 0)});
    // aligned_alloc wants a whole number of alignments.
    if (size > std::numeric_limits<std::size_t>::max() - hugeAlignment)
        return nullptr;
    const std::size_t rounded = (size + hugeAlignment - 1) / hugeAlignment * hugeAlignment;
    // A kept buffer too small for this file will not fit the next one either.
    if (!keptGone) {
        std::free(std::exchange(kept.bytes, nullptr));
        kept.capacity = 0;
    }
    auto *bytes = static_cast<std::uint8_t *>(std::aligned_alloc(hugeAlignment, rounded));
    return Buffer(bytes, FreeBytes{bytes ? rounded : 0});
}

void FileImage::releaseKept()
{
    if (keptGone)
        return;
    std::free(std::exchange(kept.bytes, nullptr));
    kept.capacity = 0;
}

FileImage::FileImage(const std::vector<std::uint8_t> &bytes) : _bytes(copyOf(bytes)), _length(bytes.size()) {}

FileImage::FileImage(std::shared_ptr<const ByteSource> source, std::uint64_t length)
    : _length(source ? length : 0), _source(std::move(source))
{
}

FileImage::FileImage(const FileImage &other)
    : _bytes(copyOf(other.bytes())), _length(other._length), _source(other._source), _patches(other._patches)
{
}

FileImage &FileImage::operator=(const FileImage &other)
{
    if (this != &other)
        *this = FileImage(other);
    return *this;
}

FileImage::FileImage(FileImage &&other) noexcept
    : _bytes(std::move(other._bytes)), _length(std::exchange(other._length, 0)), _source(std::move(other._source)),
      _patches(std::move(other._patches)), _windows(std::move(other._windows)), _uses(other._uses)
{
}

FileImage &FileImage::operator=(FileImage &&other) noexcept
{
    _bytes = std::move(other._bytes);
    _length = std::exchange(other._length, 0);
    _source = std::move(other._source);
    _patches = std::move(other._patches);
    _windows = std::move(other._windows);
    _uses = other._uses;
    return *this;
}

FailureCause FileImage::failure() const
{
    return _source ? _source->failure() : FailureCause{};
}

void FileImage::applyPatches(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    for (const Patch &patch : _patches) {
        const std::uint64_t from = std::max(offset, patch.offset);
        const std::uint64_t to = std::min(offset + into.size(), patch.offset + patch.bytes.size());
        if (from < to)
            std::copy_n(patch.bytes.begin() + std::ptrdiff_t(from - patch.offset), to - from,
                        into.begin() + std::ptrdiff_t(from - offset));
    }
}

bool FileImage::readInto(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    if (!hasBytes(offset, into.size()))
        return false;
    if (!_source) {
        std::copy_n(_bytes.get() + offset, into.size(), into.begin());
        return true;
    }
    if (into.empty())
        return true;
    if (!_source->readAt(offset, into))
        return false;
    applyPatches(offset, into);
    return true;
}

std::optional<std::span<const std::uint8_t>> FileImage::block(std::uint64_t offset, std::uint64_t size) const
{
    if (!hasBytes(offset, size))
        return std::nullopt;
    if (!_source)
        return bytes().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    const std::uint64_t stamp = ++_uses;
    Window *oldest = &_windows[0];
    for (Window &window : _windows) {
        if (!window.bytes.empty() && window.start <= offset && size <= window.bytes.size()
            && offset - window.start <= window.bytes.size() - size) {
            window.lastUsed = stamp;
            return std::span<const std::uint8_t>(window.bytes).subspan(std::size_t(offset - window.start),
                                                                      std::size_t(size));
        }
        if (window.lastUsed < oldest->lastUsed)
            oldest = &window;
    }
    // A whole window from a page boundary where the block fits in one, so
    // that the reads near it that follow (the entries after an entry, the
    // string after its table) find their bytes held.
    constexpr std::uint64_t page = 4096;
    std::uint64_t start = offset / page * page;
    if (size > windowSize || offset + size - start > windowSize)
        start = offset;
    const std::uint64_t length = std::min<std::uint64_t>(std::max<std::uint64_t>(size, windowSize), _length - start);
    Window &window = *oldest;
    window.bytes.resize(std::size_t(length));
    if (!readInto(start, window.bytes)) {
        window.bytes.clear();
        return std::nullopt;
    }
    window.start = start;
    window.lastUsed = stamp;
    return std::span<const std::uint8_t>(window.bytes).subspan(std::size_t(offset - start), std::size_t(size));
}

std::optional<std::uint32_t> FileImage::readU32LE(std::uint64_t offset) const
{
    const auto b = block(offset, 4);
    if (!b)
        return std::nullopt;
    const auto &v = *b;
    // The lowest byte comes first: 10 02 00 00 in hex reads as 0x210, or 528.
    return std::uint32_t(v[0]) | std::uint32_t(v[1]) << 8 | std::uint32_t(v[2]) << 16 | std::uint32_t(v[3]) << 24;
}

std::optional<std::uint16_t> FileImage::readU16BE(std::uint64_t offset) const
{
    const auto b = block(offset, 2);
    if (!b)
        return std::nullopt;
    return static_cast<std::uint16_t>((*b)[0] << 8 | (*b)[1]);
}

std::optional<std::uint32_t> FileImage::readU32BE(std::uint64_t offset) const
{
    const auto b = block(offset, 4);
    if (!b)
        return std::nullopt;
    const auto &v = *b;
    return std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | std::uint32_t(v[3]);
}

bool FileImage::overwrite(std::uint64_t offset, std::span<const std::uint8_t> replacement)
{
    if (!hasBytes(offset, replacement.size()))
        return false;
    if (!_source) {
        std::copy(replacement.begin(), replacement.end(), _bytes.get() + offset);
        return true;
    }
    // The file keeps its bytes; the image holds what replaces them, which
    // the pieces it holds take too.
    _patches.push_back({offset, std::vector<std::uint8_t>(replacement.begin(), replacement.end())});
    for (Window &window : _windows) {
        if (!window.bytes.empty())
            applyPatches(window.start, window.bytes);
    }
    return true;
}

} // namespace x3f
