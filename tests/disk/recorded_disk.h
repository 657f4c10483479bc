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

// A disk image served by a FUSE file system of the test's own, for a loop
// device to stand on. Each write and flush reaching it can be recorded as a
// block device sees them; afterwards it can be made to hold a state a power
// cut could have left it in (what was written before a flush, and any part
// of what came after it), for the volume to be mounted again from the same
// device, as after a reboot. Mounting it needs root and /dev/fuse; where
// either is missing, served() is false and error() says why.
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

    // Serves the file "disk" in `at`, of `size` bytes, holding the contents
    // of `image`.
    RecordedDisk(const std::filesystem::path &at, const std::filesystem::path &image, std::uint64_t size);
    ~RecordedDisk();
    RecordedDisk(const RecordedDisk &) = delete;
    RecordedDisk &operator=(const RecordedDisk &) = delete;

    bool served() const { return _served; }
    const std::string &error() const { return _error; }
    std::filesystem::path disk() const { return _at / "disk"; }

    // From now on every write and flush is kept, over the contents the disk
    // has now.
    void startRecording();
    // What was written and flushed since startRecording(), and the contents
    // it started from.
    Recording stopRecording();
    // The disk holds from now on the contents `recording` started from, with
    // its writes `applied` on them, in their order; what is written to it
    // afterwards (a journal's replay, a second run) lasts until the next
    // call. Only while nothing is mounted from it, and with the device's
    // cache emptied before and after.
    void replayState(const Recording &recording, const std::vector<std::size_t> &applied);

private:
    void serve();
    void answer(const std::uint8_t *request, std::size_t length);
    void reply(std::uint64_t unique, int error, const void *body, std::size_t length);
    void readFrom(std::uint64_t offset, std::uint8_t *out, std::size_t length);
    void writeTo(std::uint64_t offset, const std::uint8_t *bytes, std::size_t length);

    std::filesystem::path _at;
    std::uint64_t _size = 0;
    int _device = -1;
    bool _served = false;
    std::string _error;
    std::thread _server;

    std::mutex _lock;
    Sectors _disk;
    Sectors _recordedFrom; // what "disk" held when recording started
    const Sectors *_base = nullptr; // what a replayed state stands on; null until one is
    Sectors _replay;       // written to a replayed state, or applied to it, over _base
    bool _recording = false;
    std::vector<Event> _events;
};

} // namespace x3f::testing
