#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace x3f {

// One window per user: a second start (Open With on more files while the
// window is open) hands its files to the running window over a local socket
// in the user's runtime folder, and ends.
//
// Two locks keep other users out. The socket lives in
// $XDG_RUNTIME_DIR/x3f-timefix, which is used only when it is a real folder
// (not a link) of this user's that no one else may enter (mode 0700), and
// made so when missing; and the window takes files only from a peer whose
// uid, as the kernel reports it (SO_PEERCRED), is its own.

// The socket's path; nullopt when there is no runtime folder, or its
// folder could be reached by another user.
std::optional<QString> instanceSocketPath();

// Whether the peer on a connected local socket runs as this user.
bool peerIsThisUser(qintptr socketDescriptor);

// Hands `names` (absolute) to a window running for this user, which shows
// itself. False when there is none, or it does not answer in time; then
// this start opens a window of its own.
bool handToRunningWindow(const QStringList &names, int timeoutMs = 3000);

// The running window's end of the socket.
class WindowInstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit WindowInstanceServer(QObject *parent = nullptr);
    ~WindowInstanceServer() override;

    // False when the socket's folder is not safe to use, or the socket
    // could not be made; the window then works alone.
    bool listen();

signals:
    // The names another start of the program was given.
    void namesReceived(const QStringList &names);

private:
    void connectionArrived();
    void readFrom(QLocalSocket *socket);

    QLocalServer *_server = nullptr;
};

} // namespace x3f
