#include "ui/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace x3f {

namespace {

constexpr quint32 handOverMagic = 0x58334654; // "X3FT"
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
// Far more than any file manager hands over; a longer message is no
// message of ours.
constexpr qint64 largestMessage = 64 * 1024 * 1024;
constexpr char taken = 1;

// A real folder of this user's that no one else can enter.
bool onlyOursToEnter(const QByteArray &folder)
{
    struct stat status {};
    if (::lstat(folder.constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

} // namespace

std::optional<QString> instanceSocketPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith('/'))
        return std::nullopt;
    const QByteArray folder = runtime + "/x3f-timefix";
    // Made with the mode it needs, never widened or narrowed afterwards: a
    // folder that is not already safe is not ours to fix.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!onlyOursToEnter(folder))
        return std::nullopt;
    return QFile::decodeName(folder) + QStringLiteral("/window");
}

bool peerIsThisUser(qintptr socketDescriptor)
{
    struct ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        length != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

bool handToRunningWindow(const QStringList &names, int timeoutMs)
{
    const std::optional<QString> path = instanceSocketPath();
    if (!path)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(*path);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << handOverMagic << names;
    socket.write(message);
    // Taken once the window says so; a window that hangs is no window to
    // leave the files with.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == taken;
}

WindowInstanceServer::WindowInstanceServer(QObject *parent) : QObject(parent) {}

WindowInstanceServer::~WindowInstanceServer() = default;

bool WindowInstanceServer::listen()
{
    const std::optional<QString> path = instanceSocketPath();
    if (!path)
        return false;
    _server = new QLocalServer(this);
    // The folder keeps others out; the socket itself is the user's alone
    // too.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a window that ended without removing it answers no
    // one; one that answers belongs to a window still running, and this
    // start would have handed its files to it.
    QLocalSocket probe;
    probe.connectToServer(*path);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(*path);
    if (!_server->listen(*path))
        return false;
    connect(_server, &QLocalServer::newConnection, this, &WindowInstanceServer::connectionArrived);
    return true;
}

void WindowInstanceServer::connectionArrived()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void WindowInstanceServer::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > largestMessage) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(streamVersion);
    in.startTransaction();
    quint32 magic = 0;
    QStringList names;
    in >> magic >> names;
    // Not all of it yet: wait for the rest.
    if (!in.commitTransaction())
        return;
    if (magic != handOverMagic) {
        socket->abort();
        return;
    }
    socket->putChar(taken);
    socket->flush();
    socket->disconnectFromServer();
    emit namesReceived(names);
}

} // namespace x3f
