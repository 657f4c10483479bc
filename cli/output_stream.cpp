#include "cli/output_stream.h"

#include "cli/exit_status.h"
#include "cli/texts.h"

#include <QByteArray>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace x3f::cli {

void takeClosedStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor, which is `fd`: those below it are
        // taken by now.
        const int taken = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (taken != fd && taken >= 0)
            ::close(taken);
    }
}

bool OutputStream::write(const QString &text)
{
    if (_error.load() != 0)
        return false;
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, _file) == size && std::fflush(_file) == 0)
        return true;
    // A failed write leaves errno; stdio's own failures without one are I/O
    // errors to the reader all the same.
    int expected = 0;
    _error.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
    return false;
}

void sayWriteError(int error, OutputStream &err)
{
    if (error != EPIPE)
        err.write(QStringLiteral("x3f-timefix-cli: %1\n").arg(CommandLine::writeError(error)));
}

int lostOutputStatus(int error)
{
    return error == EPIPE ? ReaderGone : SomeFileLeft;
}

} // namespace x3f::cli
