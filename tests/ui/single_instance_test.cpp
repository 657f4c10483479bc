// One window per user: a second start hands over what it was given, and no
// other user's socket is ever used.

#include "ui/single_instance.h"
#include "window_test.h"
#include "tests/support/x3f_fixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace x3f::testing {
namespace {

// Points XDG_RUNTIME_DIR elsewhere for as long as it lives.
class RuntimeDir {
public:
    // The old value is read in the initializer list, before the body overwrites it. The variable
    // belongs to the whole process, so instanceSocketPath(), the server and handToRunningWindow()
    // see the new folder while this object is in scope.
    explicit RuntimeDir(const QByteArray &path) : _previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", path);
    }
    ~RuntimeDir() { qputenv("XDG_RUNTIME_DIR", _previous); }
    // A copy would put the old value back when it ends, while the first object is still meant to
    // hold the new one.
    RuntimeDir(const RuntimeDir &) = delete;
    RuntimeDir &operator=(const RuntimeDir &) = delete;

private:
    QByteArray _previous;
};

// The uid of a user other than this one, for folders another user owns.
constexpr uid_t someoneElse = 65534;

struct FolderCase {
    const char *name;
    // Makes the socket's folder, given the runtime folder.
    std::function<void(const QString &)> make;
    // The one verdict for a case: whether instanceSocketPath() gives a path and whether
    // WindowInstanceServer::listen() succeeds. Where it is false, handing names over has to fail
    // too.
    bool used;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages,
// in place of the struct's raw bytes.
void PrintTo(const FolderCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class SocketFolderTest : public ::testing::TestWithParam<FolderCase> {};

INSTANTIATE_TEST_SUITE_P(
    Folders, SocketFolderTest,
    ::testing::Values(
        FolderCase{"MadeWhenMissing", [](const QString &) {}, true},
        FolderCase{"OursAndClosed",
                   [](const QString &runtime) { ::mkdir(QFile::encodeName(runtime + "/x3f-timefix"), 0700); }, true},
        FolderCase{"OpenToTheGroup",
                   [](const QString &runtime) {
                       // mkdir() has its mode cut by the umask and chmod() does not, so the
                       // group's bits are there whatever umask the tests run under.
                       const QByteArray folder = QFile::encodeName(runtime + "/x3f-timefix");
                       ::mkdir(folder, 0700);
                       ::chmod(folder, 0750);
                   },
                   false},
        FolderCase{"OpenToEveryone",
                   [](const QString &runtime) {
                       // The sticky bit in 01777 keeps users from deleting each other's entries,
                       // but they can still enter and make their own, so this folder has to be
                       // refused as well.
                       const QByteArray folder = QFile::encodeName(runtime + "/x3f-timefix");
                       ::mkdir(folder, 0700);
                       ::chmod(folder, 01777);
                   },
                   false},
        FolderCase{"AnotherUsers",
                   [](const QString &runtime) {
                       const QByteArray folder = QFile::encodeName(runtime + "/x3f-timefix");
                       ::mkdir(folder, 0700);
                       // The test skips this case before calling make() unless it runs as root, so
                       // a failure here means that even root could not change the owner.
                       if (::chown(folder, someoneElse, someoneElse) != 0)
                           ADD_FAILURE() << "chown needs root, as the tests run";
                   },
                   false},
        FolderCase{"ALinkToAFolderOfOurs",
                   [](const QString &runtime) {
                       ::mkdir(QFile::encodeName(runtime + "/elsewhere"), 0700);
                       // The target is a folder of ours with mode 0700, one that would pass by
                       // itself. What is left to refuse is the link standing in the folder's
                       // place.
                       QFile::link(runtime + "/elsewhere", runtime + "/x3f-timefix");
                   },
                   false}),
    [](const auto &tested) { return std::string(tested.param.name); });

// Each case prepares the folder, then asks the same question three ways: is there a path, can a
// server listen, and do names get handed over. A used folder is checked for path and mode and
// returns early; a refused one goes on to show that nothing reached the listener waiting in it.
TEST_P(SocketFolderTest, OnlyAFolderNoOtherUserCanEnterIsUsed)
{
    if (GetParam().name == std::string("AnotherUsers") && ::geteuid() != 0)
        GTEST_SKIP() << "making a folder another user owns needs root";
    // Declared first so that it is destroyed last: the server and the stranger close their sockets
    // and RuntimeDir restores the variable before the folder is deleted.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()), 0700);
    GetParam().make(runtime.path());
    const RuntimeDir pointed(QFile::encodeName(runtime.path()));
    const QString socketPath = runtime.path() + QStringLiteral("/x3f-timefix/window");

    // Whoever could reach the folder could be listening there already.
    QLocalServer stranger;
    // The order of the conditions matters. A used case stops at the first one, which leaves the
    // socket path free for the server below. isDir() follows links, so in the link case the
    // stranger listens too, inside the link's target.
    const bool strangerListens = !GetParam().used && QFileInfo(runtime.path() + "/x3f-timefix").isDir() &&
                                 stranger.listen(socketPath);
    QSignalSpy strangerHeard(&stranger, &QLocalServer::newConnection);

    const std::optional<QString> path = instanceSocketPath();
    EXPECT_EQ(path.has_value(), GetParam().used);
    WindowInstanceServer server;
    EXPECT_EQ(server.listen(), GetParam().used);
    if (GetParam().used) {
        EXPECT_EQ(*path, socketPath);
        // lstat() looks at the entry itself and does not follow a link, so the mode compared below
        // is that of the folder at this very path. The mask 0777 drops the file type bits from
        // st_mode.
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(runtime.path() + "/x3f-timefix"), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        return;
    }
    EXPECT_FALSE(handToRunningWindow({QStringLiteral("/photos/a.X3F")}, 1000));
    if (strangerListens) {
        // QLocalServer reports a connection from the event loop. Without handling events here the
        // spy would count 0 even if somebody had connected.
        QTest::qWait(100);
        EXPECT_EQ(strangerHeard.size(), 0) << "the names went to a socket another user could reach";
    }
}

TEST(SocketFolder, NoRuntimeFolderNoSocket)
{
    // Neither an empty value nor a relative one gives a path. A relative one would name a
    // different folder for each working directory, so two starts could miss each other.
    for (const QByteArray &value : {QByteArray(), QByteArray("relative/run")}) {
        // Made inside the loop, so one value is undone before the next is set, and the variable is
        // back in place for the tests that follow.
        const RuntimeDir pointed(value);
        EXPECT_FALSE(instanceSocketPath().has_value()) << value.toStdString();
        EXPECT_FALSE(handToRunningWindow({}, 500));
    }
}

// The kernel's word on who is at the other end: a peer running as another
// user is told apart from one running as this user.
TEST(PeerCheck, TellsAnotherUserApart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a peer as another user needs root";
    // QTemporaryDir makes its folder for the owner alone. Both the folder and the socket in it are
    // opened with chmod(), because the child must pass the one and write to the other after it has
    // become another user.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()), 0777);
    const QByteArray path = QFile::encodeName(folder.path() + QStringLiteral("/socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one byte of the zeroed sun_path stays after the copied name
    // and ends it.
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::chmod(path.constData(), 0777);
    // Listening begins before the first fork, so a child's connect() is queued at once and need
    // not wait until the parent reaches accept().
    ASSERT_EQ(::listen(listening, 2), 0);

    // Starts a child that becomes `uid`, connects and stays connected. The parent gets the child's
    // pid, or -1 if fork() failed. The child leaves through _exit() with a code that tells the
    // step: 2 for the change of user, 3 for the connection, 0 for success.
    const auto connectAs = [&](uid_t uid) -> pid_t {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only calls safe after fork in a process with threads.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(2);
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (s < 0 || ::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                ::_exit(3);
            // read() blocks until the parent closes its end, then returns 0 at the end of the
            // stream, and the child exits with 0.
            char byte = 0;
            // Held open until the parent has asked who it is.
            [[maybe_unused]] const ssize_t ignored = ::read(s, &byte, 1);
            ::_exit(0);
        }
        return child;
    };
    // Run as root, this goes through 65534 and then 0: the check has to say false for the first
    // peer and true for the second, so an answer that is the same for everyone fails.
    for (const uid_t uid : {someoneElse, ::geteuid()}) {
        const pid_t child = connectAs(uid);
        ASSERT_GT(child, 0);
        const int accepted = ::accept(listening, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        EXPECT_EQ(peerIsThisUser(accepted), uid == ::geteuid()) << uid;
        ::close(accepted);
        // Waiting comes after the close: the child's read() ends only then, and with the two
        // swapped parent and child would wait for each other.
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << uid;
    }
    ::close(listening);
}

// The window program, started a second time with files and a folder, as a
// file manager's Open With starts it; the window of this test listens as
// the first start would.
class SecondStartTest : public WindowTest {
protected:
    // Runs the program in the photos folder, with `names` relative to it.
    int startAgain(const QStringList &names)
    {
        // Gives the program's exit code, or a negative number when there is none to give: -1 if it
        // did not start, -2 if it was still running after 30 seconds, -3 if it crashed.
        QProcess second;
        // The child inherits the runtime folder with the rest of the environment, which is how it
        // finds the socket the test's server listens on.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(photos.path());
        second.start(QStringLiteral(X3F_WINDOW_PATH), names);
        if (!second.waitForStarted(30000))
            return -1;
        // The test's window answers only while events are handled here.
        const bool ended = waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000);
        if (!ended) {
            // The process has to be gone before `second` leaves scope, so it is killed and then
            // waited for.
            second.kill();
            second.waitForFinished();
            return -2;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
    }

    void writePhotos()
    {
        ASSERT_TRUE(QDir().mkpath(photo("100SIGMA")));
        for (const char *name : {"a.X3F", "100SIGMA/SDIM0001.X3F", "100SIGMA/SDIM0002.X3F"})
            X3FBuilder().write(QFile::encodeName(photo(QLatin1String(name))).toStdString());
    }
};

TEST_F(SecondStartTest, HandsItsFilesToTheRunningWindowAndEnds)
{
    writePhotos();
    WindowInstanceServer server;
    ASSERT_TRUE(server.listen());
    QObject::connect(&server, &WindowInstanceServer::namesReceived, window.get(),
                     &MainWindowController::namesFromAnotherStart);
    // Minimized on purpose: the checks at the end then show that the names' arrival brought the
    // window back up.
    window->showMinimized();

    // Two of the three names lead to photos: the file itself and the folder, which holds two more.
    // notes.txt is never written, and it must not show up in the list.
    EXPECT_EQ(startAgain({QStringLiteral("a.X3F"), QStringLiteral("./100SIGMA"), QStringLiteral("notes.txt")}), 0);
    // The exit code comes back before the folder has been walked, so the test waits for 1 + 2 = 3
    // paths and for the walk to end. The list is then in path order, not in the order given.
    EXPECT_TRUE(waitUntil([&] { return window->pathArray().size() == 3 && !window->isWalkingFolders(); }));
    EXPECT_EQ(window->pathArray(),
              (QStringList{photo("100SIGMA/SDIM0001.X3F"), photo("100SIGMA/SDIM0002.X3F"), photo("a.X3F")}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized()) << "the window comes to the front";
}

TEST_F(SecondStartTest, DuringARunTheFilesAreRefusedWithALogLine)
{
    ConversionWorker::Timing slow = quickTiming();
    // The pause after the first file keeps the run going while the program is started twice below.
    slow.afterEachFile = std::chrono::seconds(60);
    // This replaces the window, so it has to come before the connection to window.get(); a
    // connection made earlier would belong to the old one.
    buildWindow(slow);
    writePhotos();
    WindowInstanceServer server;
    ASSERT_TRUE(server.listen());
    QObject::connect(&server, &WindowInstanceServer::namesReceived, window.get(),
                     &MainWindowController::namesFromAnotherStart);
    window->openPanelDidEnd(QDialog::Accepted, {photo("a.X3F")});
    c.changeButton->click();
    ASSERT_TRUE(window->isConvThreadWorking());

    // The count in its plural form: "(1 names)" read wrong.
    const std::pair<QStringList, const char *> starts[] = {
        {{QStringLiteral("100SIGMA/SDIM0001.X3F"), QStringLiteral("100SIGMA")}, "2 names"},
        {{QStringLiteral("100SIGMA")}, "1 name"},
    };
    // The count is of names as given, not of the files behind them: a file and a folder make 2,
    // and the folder alone makes 1 although two photos lie in it.
    for (const auto &[names, count] : starts) {
        // The exit code is 0 although nothing is added: handing over worked, and the refusal is
        // told in the running window's log.
        EXPECT_EQ(startAgain(names), 0);
        const QString said = QStringLiteral("Not added, as a run is in progress: what was opened with the program "
                                            "meanwhile (%1). Open it again once the run is over.")
                                 .arg(QLatin1String(count));
        EXPECT_TRUE(waitUntil([&] { return logMessages(*c.logTextView).contains(said); }))
            << logMessages(*c.logTextView).join(QLatin1Char('\n')).toStdString();
    }
    // Leaves time for a folder walk to begin, so that finding none means the folder was refused
    // and not merely put off.
    QTest::qWait(200);
    EXPECT_FALSE(window->isWalkingFolders());
    window->close();
}

TEST_F(SecondStartTest, WithoutARunningWindowTheSecondStartIsTheWindow)
{
    // No server listens in this test, so the program finds nobody to hand its file to and has to
    // stay open itself.
    QProcess alone;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    alone.setProcessEnvironment(environment);
    alone.start(QStringLiteral(X3F_WINDOW_PATH), {photo("a.X3F")});
    ASSERT_TRUE(alone.waitForStarted(30000));
    // Started as the window, it waits for its user; and now it listens.
    EXPECT_FALSE(alone.waitForFinished(2000)) << alone.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(*instanceSocketPath()));
    alone.terminate();
    EXPECT_TRUE(alone.waitForFinished(30000));
}

} // namespace
} // namespace x3f::testing
