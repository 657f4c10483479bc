#pragma once

#include <unistd.h>

#include <utility>

namespace x3f::disk {

// A file descriptor owned by one object, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : _fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            _fd = std::exchange(other._fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }
    // Some file systems (NFS, FUSE) report a failed write only at the close.
    bool close() { return ::close(std::exchange(_fd, -1)) == 0; }
    void reset()
    {
        if (_fd >= 0)
            ::close(std::exchange(_fd, -1));
    }

private:
    int _fd = -1;
};

} // namespace x3f::disk
