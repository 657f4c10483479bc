#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace x3f::testing {

// Two disk images served by a FUSE file system of the test's own, for loop
// devices to stand on: "disk", whose every write and flush can be recorded
// as a block device sees them, and "replay", a state that disk could have
// been left in by a power cut (what was written before a flush, and any
// part of what came after it), on which a volume is mounted again.
// Mounting it needs root and /dev/fuse; where either is missing, served()
// is false and error() says why.
class RecordedDisk {
public:
    static constexpr std::size_t sectorSize = 512;

    struct Event {
        bool flush = false;
        std::uint64_t offset = 0; // of a write, in bytes
        std::vector<std::uint8_t> bytes;
    };
    using Sector = std::vector<std::uint8_t>;
    using Sectors = std::map<std::uint64_t, Sector>;
    // What "disk" held when recording started, and what reached it since.
    struct Recording {
        Sectors base;
        std::vector<Event> events;
    };

    // Serves the two files in `at`, each `size` bytes; "disk" starts as the
    // contents of `image`.
    RecordedDisk(const std::filesystem::path &at, const std::filesystem::path &image, std::uint64_t size);
    ~RecordedDisk();
    RecordedDisk(const RecordedDisk &) = delete;
    RecordedDisk &operator=(const RecordedDisk &) = delete;

    bool served() const { return _served; }
    const std::string &error() const { return _error; }
    std::filesystem::path disk() const { return _at / "disk"; }
    std::filesystem::path replay() const { return _at / "replay"; }

    // From now on every write and flush reaching "disk" is kept, over the
    // contents it has now.
    void startRecording();
    // What was written and flushed since startRecording(), and the contents
    // it started from.
    Recording stopRecording();
    // "replay" becomes the contents `recording` started from, with its
    // writes `applied` on them, in their order; what is written to it
    // afterwards (a journal's replay, a second run) lasts until the next call.
    void replayState(const Recording &recording, const std::vector<std::size_t> &applied);

private:
    void serve();
    void answer(const std::uint8_t *request, std::size_t length);
    void reply(std::uint64_t unique, int error, const void *body, std::size_t length);
    void readFrom(std::uint64_t node, std::uint64_t offset, std::uint8_t *out, std::size_t length);
    void writeTo(std::uint64_t node, std::uint64_t offset, const std::uint8_t *bytes, std::size_t length);

    std::filesystem::path _at;
    std::uint64_t _size = 0;
    int _device = -1;
    bool _served = false;
    std::string _error;
    std::thread _server;

    std::mutex _lock;
    Sectors _disk;
    Sectors _recordedFrom; // what "disk" held when recording started
    const Sectors *_base = nullptr; // what "replay" stands on
    Sectors _replay;       // written to "replay", or applied to it, over _base
    bool _recording = false;
    std::vector<Event> _events;
};

} // namespace x3f::testing
