/*
 * Speaks the FUSE kernel protocol directly over /dev/fuse to present one file, whose contents live
 * in memory as a sparse map of 512-byte sectors. The constructor loads the image, mounts the file
 * system and starts a thread; there serve() reads one request at a time and passes it to answer(),
 * which goes through readFrom() and writeTo() for data and sends the result with reply(). That
 * thread and the caller's share the contents, the recording and the replayed state under _lock.
 * Recording comes before replaying: once replayState() has set _base, reads and writes work on
 * _replay over that base, and _disk is left as it was.
 */
#include "recorded_disk.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace x3f::testing {

namespace {

// Any number but FUSE_ROOT_ID, which is 1, will do for the one file.
constexpr std::uint64_t diskNode = 2;
constexpr std::uint32_t largestWrite = 128 * 1024;

// Attributes are made up from the node number alone: the root is an empty directory, any other
// node the disk file. Blocks are counted in units of 512 bytes, as stat does, whatever blksize
// says.
fuse_attr attributesOf(std::uint64_t node, std::uint64_t size)
{
    fuse_attr attr {};
    attr.ino = node;
    attr.nlink = node == FUSE_ROOT_ID ? 2 : 1;
    attr.mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0600);
    attr.size = node == FUSE_ROOT_ID ? 0 : size;
    attr.blocks = attr.size / 512;
    attr.blksize = 4096;
    return attr;
}

} // namespace

RecordedDisk::RecordedDisk(const std::filesystem::path &at, const std::filesystem::path &image, std::uint64_t size)
    : _at(at), _size(size)
{
    // Each early return leaves _served false, the thread not started and _device at -1, so the
    // destructor then has nothing to undo.
    if (::geteuid() != 0) {
        _error = "serving a disk image through FUSE needs root";
        return;
    }
    // The image's sectors that hold anything; the rest reads as zeros.
    std::ifstream in(image, std::ios::binary);
    Sector sector(sectorSize);
    for (std::uint64_t offset = 0; in.read(reinterpret_cast<char *>(sector.data()), sectorSize); offset += sectorSize) {
        // Sectors of zeros are left out, since readFrom() gives zeros for a sector missing from
        // the map. This keeps a large, mostly empty image small in memory.
        if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t byte) { return byte != 0; }))
            _disk.emplace(offset / sectorSize, sector);
    }
    _device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (_device < 0) {
        _error = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        return;
    }
    std::filesystem::create_directories(at);
    // The kernel ties the mount to this open descriptor, so it must be open first. It reads
    // rootmode as octal: 40000 is S_IFDIR.
    const std::string options =
        "fd=" + std::to_string(_device) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("x3f-recorded-disk", at.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        _error = std::string("cannot mount a FUSE file system: ") + std::strerror(errno);
        ::close(_device);
        // Back to -1, or the destructor would close the same descriptor number again.
        _device = -1;
        return;
    }
    _served = true;
    // Started last, when _device and the contents are in place. Requests the kernel has queued
    // since the mount wait until serve() reads them.
    _server = std::thread([this] { serve(); });
}

RecordedDisk::~RecordedDisk()
{
    if (_served) {
        // A loop device still open on the disk would keep the connection,
        // and the server, alive: it is cut off, so that the server ends.
        struct stat mounted {};
        // Must come before the unmount, while the path still leads to the mount: the minor number
        // of its device names the connection's folder under /sys/fs/fuse. The server has to be
        // running still, as it answers this stat.
        const bool known = ::stat(_at.c_str(), &mounted) == 0;
        ::umount2(_at.c_str(), MNT_DETACH);
        if (known) {
            std::ofstream abort("/sys/fs/fuse/connections/" + std::to_string(minor(mounted.st_dev)) + "/abort");
            abort << "1";
        }
    }
    if (_server.joinable())
        _server.join();
    // Only after the join, as serve() reads from this descriptor until it returns.
    if (_device >= 0)
        ::close(_device);
}

void RecordedDisk::startRecording()
{
    // Waits for a request in progress, so a write is either wholly in the base copied here or
    // wholly in the events. The base is taken from _disk, hence the order: record first, replay
    // later.
    const std::lock_guard guard(_lock);
    _recordedFrom = _disk;
    _events.clear();
    _recording = true;
}

RecordedDisk::Recording RecordedDisk::stopRecording()
{
    const std::lock_guard guard(_lock);
    _recording = false;
    // Both are moved out, not copied. startRecording() assigns one and clears the other, so a new
    // recording can follow.
    return {std::move(_recordedFrom), std::move(_events)};
}

void RecordedDisk::replayState(const Recording &recording, const std::vector<std::size_t> &applied)
{
    const std::lock_guard guard(_lock);
    // Only a pointer is kept: the recording must stay alive and unchanged for as long as the disk
    // is read or written after this call.
    _base = &recording.base;
    _replay.clear();
    // A later index overwrites the sectors of an earlier one, so the order of `applied` is the
    // order of the writes. The index of a flush does nothing, as its bytes are empty.
    for (const std::size_t index : applied) {
        const Event &event = recording.events[index];
        // Whole sectors are replaced, so a write's offset and length must be multiples of 512. A
        // write of 1024 bytes at offset 1024 fills sectors 2 and 3.
        for (std::size_t done = 0; done < event.bytes.size(); done += sectorSize) {
            const auto first = event.bytes.begin() + std::ptrdiff_t(done);
            _replay[(event.offset + done) / sectorSize] = Sector(first, first + sectorSize);
        }
    }
}

void RecordedDisk::serve()
{
    // Room for the largest write and the headers before it: the kernel hands over a request in one
    // read and refuses a buffer too small for it.
    std::vector<std::uint8_t> buffer(largestWrite + 4096);
    for (;;) {
        const ssize_t length = ::read(_device, buffer.data(), buffer.size());
        if (length < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
            continue; // ENOENT: a request interrupted before it was read
        // The cast keeps the comparison signed; against a plain sizeof, -1 would turn into a huge
        // number and pass as a full request.
        if (length < ssize_t(sizeof(fuse_in_header)))
            return; // ENODEV: unmounted
        answer(buffer.data(), std::size_t(length));
    }
}

void RecordedDisk::reply(std::uint64_t unique, int error, const void *body, std::size_t length)
{
    // An error is sent as the header alone. Header and body go out in a single write, because the
    // kernel takes each write to the device as one complete reply.
    std::vector<std::uint8_t> out(sizeof(fuse_out_header) + (error == 0 ? length : 0));
    fuse_out_header header {};
    header.len = std::uint32_t(out.size());
    // The protocol wants errors negative; callers pass the plain errno value. The unique number is
    // what pairs the reply with its request.
    header.error = -error;
    header.unique = unique;
    std::memcpy(out.data(), &header, sizeof header);
    if (error == 0 && length > 0)
        std::memcpy(out.data() + sizeof header, body, length);
    // A request interrupted meanwhile is answered in vain (ENOENT).
    [[maybe_unused]] const ssize_t written = ::write(_device, out.data(), out.size());
}

// Copies sector by sector, the caller holding _lock. Reading 100 bytes at offset 1000 takes 24
// bytes from sector 1, starting at its byte 488, then 76 from the start of sector 2. With a base
// set, a sector is looked for in _replay first, then in the base.
void RecordedDisk::readFrom(std::uint64_t offset, std::uint8_t *out, std::size_t length)
{
    for (std::size_t done = 0; done < length;) {
        const std::uint64_t at = offset + done;
        const std::uint64_t index = at / sectorSize;
        const std::size_t within = std::size_t(at % sectorSize);
        const std::size_t n = std::min(length - done, sectorSize - within);
        const Sector *sector = nullptr;
        if (_base) {
            if (const auto found = _replay.find(index); found != _replay.end())
                sector = &found->second;
            else if (_base) {
                if (const auto based = _base->find(index); based != _base->end())
                    sector = &based->second;
            }
        } else if (const auto found = _disk.find(index); found != _disk.end()) {
            sector = &found->second;
        }
        if (sector)
            std::memcpy(out + done, sector->data() + within, n);
        else
            std::memset(out + done, 0, n);
        done += n;
    }
}

void RecordedDisk::writeTo(std::uint64_t offset, const std::uint8_t *bytes, std::size_t length)
{
    // The recorded base is const and stays as it was, so the same recording can be replayed again
    // with other writes applied.
    Sectors &sectors = _base ? _replay : _disk;
    for (std::size_t done = 0; done < length;) {
        const std::uint64_t at = offset + done;
        const std::uint64_t index = at / sectorSize;
        const std::size_t within = std::size_t(at % sectorSize);
        const std::size_t n = std::min(length - done, sectorSize - within);
        auto found = sectors.find(index);
        if (found == sectors.end()) {
            Sector sector(sectorSize);
            // Filled with what the disk holds now, since the write may cover only part of the
            // sector. In a replayed state this brings the base's sector up into _replay.
            readFrom(index * sectorSize, sector.data(), sectorSize);
            found = sectors.emplace(index, std::move(sector)).first;
        }
        std::memcpy(found->second.data() + within, bytes + done, n);
        done += n;
    }
    if (_recording)
        _events.push_back({false, offset, std::vector<std::uint8_t>(bytes, bytes + length)});
}

void RecordedDisk::answer(const std::uint8_t *request, std::size_t length)
{
    fuse_in_header in {};
    std::memcpy(&in, request, sizeof in);
    const std::uint8_t *body = request + sizeof in;
    const std::size_t bodyLength = std::min<std::size_t>(length, in.len) - sizeof in;
    // Copies no more than arrived and leaves the rest zero, so a kernel that sends a shorter
    // structure gives zeros for the fields it lacks.
    const auto bodyAs = [&](auto &value) {
        std::memset(&value, 0, sizeof value);
        std::memcpy(&value, body, std::min(sizeof value, bodyLength));
    };
    // Held until the reply is sent; readFrom() and writeTo() rely on it and must not lock again,
    // as the mutex is not recursive.
    const std::lock_guard guard(_lock);
    switch (in.opcode) {
    case FUSE_INIT: {
        fuse_init_in init {};
        bodyAs(init);
        fuse_init_out out {};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = init.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = largestWrite;
        out.time_gran = 1;
        // Of the features the kernel offers, only this one is accepted, and only if offered. It
        // makes max_pages count: 131072 / 4096 is 32 pages, enough for largestWrite.
        out.flags = init.flags & FUSE_MAX_PAGES;
        out.max_pages = std::uint16_t(largestWrite / 4096);
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_LOOKUP: {
        const std::string name(reinterpret_cast<const char *>(body), strnlen(reinterpret_cast<const char *>(body), bodyLength));
        const std::uint64_t node = diskNode;
        if (in.nodeid != FUSE_ROOT_ID || name != "disk") {
            reply(in.unique, ENOENT, nullptr, 0);
            return;
        }
        // The validity times stay zero, so the kernel does not rely on a cached name or attributes
        // but asks again.
        fuse_entry_out out {};
        out.nodeid = node;
        out.attr = attributesOf(node, _size);
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_GETATTR:
    case FUSE_SETATTR: {
        fuse_attr_out out {};
        // A SETATTR changes nothing: the answer is the attributes as they are, the size fixed at
        // _size.
        out.attr = attributesOf(in.nodeid, _size);
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
        fuse_open_out out {};
        // Around the page cache: each write of the loop device reaches the
        // image as it was issued, and a flush is a flush.
        out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_READ: {
        fuse_read_in read {};
        bodyAs(read);
        std::vector<std::uint8_t> out;
        // A read across the end is shortened and one past it gets an empty reply, which means end
        // of file. On a disk of 4096 bytes, 1024 bytes asked for at 3584 give 512.
        if (read.offset < _size) {
            out.resize(std::size_t(std::min<std::uint64_t>(read.size, _size - read.offset)));
            readFrom(read.offset, out.data(), out.size());
        }
        reply(in.unique, 0, out.data(), out.size());
        return;
    }
    case FUSE_WRITE: {
        fuse_write_in write {};
        bodyAs(write);
        // The data follows the fuse_write_in structure in the body, so the size claimed is held to
        // what arrived behind it.
        const std::size_t available = bodyLength > sizeof write ? bodyLength - sizeof write : 0;
        const std::size_t size = std::min<std::size_t>(write.size, available);
        // Refused whole, before anything is stored or recorded.
        if (write.offset + size > _size) {
            reply(in.unique, ENOSPC, nullptr, 0);
            return;
        }
        writeTo(write.offset, body + sizeof write, size);
        // A write the device was told to put on disk before it completes
        // (FUA, which the loop device passes on as a synchronous write) is
        // on disk with all that came before it once answered: a flush, at
        // the least the disk may do.
        if (_recording && (write.flags & (O_DSYNC | O_SYNC)) != 0)
            _events.push_back({true, 0, {}});
        fuse_write_out out {};
        out.size = std::uint32_t(size);
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_FSYNC:
        // Nothing needs moving, as writeTo() stores at once. The event only marks the point in the
        // recording that earlier writes are on disk by.
        if (_recording)
            _events.push_back({true, 0, {}});
        reply(in.unique, 0, nullptr, 0);
        return;
    case FUSE_STATFS: {
        fuse_statfs_out out {};
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    // FUSE_FLUSH is sent when a descriptor is closed and is no flush of the device, so it leaves
    // no event.
    case FUSE_FLUSH:
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_ACCESS:
        reply(in.unique, 0, nullptr, 0);
        return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        return; // answered by nothing
    case FUSE_DESTROY:
        reply(in.unique, 0, nullptr, 0);
        return;
    default:
        reply(in.unique, ENOSYS, nullptr, 0);
        return;
    }
}

} // namespace x3f::testing
