// Real drags between two X clients, as a file manager makes them: the
// window in this process on an X server of its own (Xvfb), a drag source in
// another process (drag_source), and the pointer moved, pressed and
// released through the server by xdotool. The synthetic events of the other
// window tests never go through the XDND protocol; here the source hears the
// table's answer the way a file manager would.
//
// Without Xvfb or xdotool every test is skipped, saying which is missing.

#include "ui/main_window_controller.h"
#include "batch/message_catalogue.h"
#include "ui/my_scroll_view.h"
#include "tests/support/scratch_home.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Names and answers in the failure messages as text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace x3f::testing {
namespace {

// An X server of the test's own, on a display number it chooses itself, so
// that it meets no other server on the machine.
class XServer {
public:
    XServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            _missing = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            _missing = "xdotool is not installed (Debian package xdotool)";
            return;
        }
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            _missing = "no pipe for the X server's display number";
            return;
        }
        // The server writes its display number to descriptor 3, and ends
        // when its last client goes: a test program killed by a timeout
        // leaves no server behind.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
        if (pipeEnds[1] != 3)
            posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        const std::string program = QFile::encodeName(xvfb).toStdString();
        std::string arguments[] = {program,       "-displayfd", "3",   "-screen",   "0",
                                   "1024x768x24", "-nolisten",  "tcp", "-terminate"};
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
            _pid = -1;
            close(pipeEnds[0]);
            _missing = "Xvfb could not be started";
            return;
        }
        std::string number;
        pollfd readable{pipeEnds[0], POLLIN, 0};
        char c = 0;
        while (poll(&readable, 1, 10000) == 1 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (number.empty()) {
            _missing = "Xvfb did not say which display it serves";
            return;
        }
        _display = ":" + number;
    }

    ~XServer()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Why there is no server; empty when there is one.
    const std::string &missing() const { return _missing; }
    const std::string &display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _missing;
    std::string _display;
};

XServer *server = nullptr;

// What reaches the table's viewport, where Qt delivers the drag.
class DragEvents final : public QObject {
public:
    int entered = 0;
    int dropped = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter)
            ++entered;
        else if (event->type() == QEvent::Drop)
            ++dropped;
        return false;
    }
};

// xdotool, run while this process goes on answering the X server.
void xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(tool.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; }, 10000))
        << "xdotool did not finish";
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

void movePointer(QPoint to)
{
    xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

struct DragCase {
    const char *name;
    // drag_source's --offer.
    const char *offer;
    // Files of the test's folder, and text, that the drag carries.
    QStringList files;
    QString text;
    // Whether a run is in progress when the drag comes.
    bool duringARun;
    // What the source is told, and the list afterwards.
    const char *told;
    QStringList listed;
};

void PrintTo(const DragCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class RealDragTest : public ::testing::TestWithParam<DragCase> {
protected:
    void SetUp() override
    {
        if (!server->missing().empty())
            GTEST_SKIP() << server->missing() << ": no real drags without it";
        ASSERT_TRUE(photos.isValid());
        ASSERT_TRUE(QDir().mkpath(photo(QStringLiteral("100SIGMA/.hidden"))));
        for (const char *name : {"a.x3f", "b.X3F", "c.jpg", "notes.txt", "100SIGMA/SDIM0002.X3F", "100SIGMA/SDIM0001.X3F",
                                 "100SIGMA/.hidden/SDIM0003.X3F"}) {
            QFile file(photo(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    void TearDown() override
    {
        if (source.state() != QProcess::NotRunning) {
            source.kill();
            source.waitForFinished(5000);
        }
        window.reset();
    }

    QString photo(const QString &name) const { return photos.filePath(name); }

    // The window clear of the source, which sits at the top left.
    void showWindow(ConversionWorker::Timing timing)
    {
        window = std::make_unique<MainWindowController>(timing);
        window->move(240, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        table = window->findChild<MyScrollView *>(QStringLiteral("filenameTableView"));
        ASSERT_NE(table, nullptr);
        table->viewport()->installEventFilter(&events);
    }

    void startSource(const DragCase &p)
    {
        QStringList arguments{QStringLiteral("--offer"), QString::fromLatin1(p.offer)};
        if (!p.text.isNull())
            arguments << QStringLiteral("--text") << p.text;
        for (const QString &name : p.files)
            arguments << photo(name);
        source.start(QStringLiteral(X3F_DRAG_SOURCE_PATH), arguments);
        ASSERT_TRUE(source.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return output.append(source.readAll()).contains("ready\n"); }, 10000))
            << "the drag source did not show its window";
    }

    // Press on the source, go over to the table in steps, and let go once
    // the table has heard of the drag, so that the source has its answer
    // before the button is released.
    void dragOntoTheTable()
    {
        const QPoint target = table->viewport()->mapToGlobal(table->viewport()->rect().center());
        movePointer({80, 60});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (const int x : {120, 180, 230})
            movePointer({x, 60 + (target.y() - 60) * x / 230});
        // The source sends its next position only once the last one is
        // answered, so it may need a further move to reach the table.
        QDeadlineTimer deadline(10000);
        for (int nudge = 0; events.entered == 0 && !deadline.hasExpired(); ++nudge) {
            movePointer(target + QPoint(nudge % 2, 0));
            QTest::qWait(50);
        }
        ASSERT_GT(events.entered, 0) << "the drag never reached the table";
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // What the source printed when its drag ended.
    QString told()
    {
        const bool ended = QTest::qWaitFor(
            [this] {
                output.append(source.readAll());
                return output.count('\n') >= 2;
            },
            10000);
        return ended ? QString::fromLatin1(output.split('\n').at(1)) : QStringLiteral("<no answer>");
    }

    QTemporaryDir photos;
    std::unique_ptr<MainWindowController> window;
    MyScrollView *table = nullptr;
    DragEvents events;
    QProcess source;
    QByteArray output;
};

INSTANTIATE_TEST_SUITE_P(
    Cases, RealDragTest,
    ::testing::Values(
        // A file manager's drag of X3F files among others, each dragged twice.
        DragCase{"CopyMoveOrLink", "all", {"b.X3F", "c.jpg", "a.x3f", "b.X3F"}, {}, false, "copy", {"a.x3f", "b.X3F"}},
        DragCase{"CopyOnly", "copy", {"b.X3F"}, {}, false, "copy", {"b.X3F"}},
        // Told "move", a file manager would delete the files.
        DragCase{"MoveOnly", "move", {"b.X3F"}, {}, false, "ignore", {}},
        DragCase{"LinkOnly", "link", {"b.X3F"}, {}, false, "ignore", {}},
        DragCase{"NoX3FFiles", "all", {"c.jpg", "notes.txt"}, {}, false, "ignore", {}},
        // A card's folder: the files under it, walked in the background.
        DragCase{"CardFolder", "all", {"100SIGMA"}, {}, false, "copy", {"100SIGMA/SDIM0001.X3F", "100SIGMA/SDIM0002.X3F"}},
        DragCase{"FolderDuringARun", "all", {"100SIGMA"}, {}, true, "ignore", {"a.x3f"}},
        DragCase{"TextThatNamesAFile", "all", {}, QStringLiteral("/photos/a.X3F"), false, "ignore", {}},
        DragCase{"DuringARun", "all", {"b.X3F"}, {}, true, "ignore", {"a.x3f"}}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(RealDragTest, TheSourceIsToldCopyOrNothing)
{
    const DragCase &p = GetParam();
    ConversionWorker::Timing timing;
    timing.searchPauses = false;
    // A run held in its pause after the first file, which cannot be read
    // and so stays in the list.
    timing.afterEachFile = std::chrono::seconds(p.duringARun ? 60 : 0);
    ASSERT_NO_FATAL_FAILURE(showWindow(timing));
    if (p.duringARun) {
        window->addFilePath(photo("a.x3f"));
        window->changeButtonPushed();
        ASSERT_TRUE(window->isConvThreadWorking());
    }
    ASSERT_NO_FATAL_FAILURE(startSource(p));

    ASSERT_NO_FATAL_FAILURE(dragOntoTheTable());

    EXPECT_EQ(told(), QString::fromLatin1(p.told));
    QStringList expected;
    for (const QString &name : p.listed)
        expected.append(photo(name));
    if (QString::fromLatin1(p.told) == QLatin1String("copy")) {
        // The table fetches the names from the source after the drop.
        EXPECT_TRUE(QTest::qWaitFor([this] { return events.dropped > 0; }, 10000));
    } else {
        EXPECT_EQ(events.dropped, 0) << "a refused drag is not dropped";
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isWalkingFolders(); }, 10000));
    EXPECT_EQ(window->pathArray(), expected);
}

// A card's folder dropped from another program, on a slow share: the
// search shows itself and holds Change until it has found every file.
TEST_F(RealDragTest, ADroppedFolderShowsItsSearch)
{
    ASSERT_NO_FATAL_FAILURE(showWindow({}));
    window->setFolderWalkPause(std::chrono::milliseconds(1500));
    window->addFilePath(photo("a.x3f"));
    auto *change = window->findChild<QPushButton *>(QStringLiteral("changeButton"));
    ASSERT_TRUE(change->isEnabled());
    ASSERT_NO_FATAL_FAILURE(startSource({"Folder", "all", {"100SIGMA"}, {}, false, "copy", {}}));
    ASSERT_NO_FATAL_FAILURE(dragOntoTheTable());
    EXPECT_EQ(told(), QStringLiteral("copy"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->isWalkingFolders(); }, 10000));
    EXPECT_FALSE(change->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return window->statusBar()->currentMessage().startsWith(QStringLiteral("Searching ") + photo("100SIGMA")); },
        5000))
        << window->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isWalkingFolders(); }, 10000));
    EXPECT_TRUE(change->isEnabled());
    EXPECT_EQ(window->pathArray(),
              (QStringList{photo("100SIGMA/SDIM0001.X3F"), photo("100SIGMA/SDIM0002.X3F"), photo("a.x3f")}));
}

// Stop under a real X server: the key and the click go through the server
// to the window, as the user's do, not as events made in this process.
class RealStopTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!server->missing().empty())
            GTEST_SKIP() << server->missing() << ": no real key presses without it";
        ASSERT_TRUE(photos.isValid());
    }

    QTemporaryDir photos;
};

INSTANTIATE_TEST_SUITE_P(From, RealStopTest, ::testing::Bool(),
                         [](const auto &tested) { return tested.param ? "Escape" : "Button"; });

TEST_P(RealStopTest, StopsTheRunAfterTheFileInHand)
{
    ConversionWorker::Timing timing;
    timing.searchPauses = false;
    // Held in its pause after the first file.
    timing.afterEachFile = std::chrono::seconds(60);
    MainWindowController window(timing);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList files;
    for (const char *name : {"a.X3F", "b.X3F"}) {
        QFile file(photos.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        files.append(file.fileName());
    }
    window.addFilePaths(files);
    window.changeButtonPushed();
    ASSERT_TRUE(window.isConvThreadWorking());
    auto *stop = window.findChild<QPushButton *>(QStringLiteral("stopButton"));
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isEnabled());
    if (GetParam()) {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    } else {
        const QPoint at = stop->mapToGlobal(stop->rect().center());
        movePointer(at);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isConvThreadWorking() && !stop->isEnabled(); }, 5000))
        << "the run did not stop";
    EXPECT_EQ(window.pathArray(), files) << "the second file was not started";
}

} // namespace
} // namespace x3f::testing

int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // The window's settings and Trash land here, never in the user's.
    std::optional<x3f::testing::ScratchHome> home;
    try {
        home.emplace(x3f::testing::ScratchHome::Options{.withConfigHome = true, .withRuntimeDir = true});
    } catch (const std::exception &) {
        return 1;
    }
    x3f::testing::XServer server;
    x3f::testing::server = &server;
    std::unique_ptr<QApplication> app;
    if (server.missing().empty()) {
        // The drag source, started by the tests, inherits them.
        qputenv("DISPLAY", server.display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("xdnd_tests"));
        x3f::MessageCatalogue::install(*app, QLocale(QLocale::English));
    }
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
