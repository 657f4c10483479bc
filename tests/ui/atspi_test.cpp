// The window as a screen reader on a Linux desktop meets it: the program
// itself, on an X server of the test's own (Xvfb), told to speak to the
// accessibility bus (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), on a session bus of
// the test's own, walked through AT-SPI's D-Bus interfaces as Orca walks
// it. The other accessibility tests read Qt's interfaces in the test's own
// process; this one reads what Qt's bridge makes of them.
//
// Without Xvfb, dbus-daemon or the accessibility bus (at-spi2-core), the
// test is skipped, saying which is missing.

#include "tests/support/scratch_home.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <ostream>

namespace x3f::testing {
namespace {

// AT-SPI's numbers (atspi-constants.h).
enum AtspiRole : uint {
    // These numbers are compared directly with what GetRole returns over the bus, so they have to
    // match the protocol and can't be renumbered.
    LabelRole = 29,
    ProgressBarRole = 42,
    PushButtonRole = 43,
    SeparatorRole = 50,
    TableRole = 55,
    TableCellRole = 56,
    TextRole = 61,
    // The size grip is looked up by this role, and nodes with it still need a name to pass the
    // check for unnamed controls.
    UnknownRole = 67,
    LinkRole = 88,
};
// A relation type as GetRelationSet sends it; walk() stores these numbers unchanged in
// Node::relations.
constexpr uint labelledBy = 2;

// Serves both as the interface of the direct calls and as the first argument of Properties.Get in
// property().
constexpr char accessible[] = "org.a11y.atspi.Accessible";

// One object of the tree, as the bridge tells it.
struct Node {
    // Service and path together address the object on the accessibility bus. They are kept so that
    // the test can call back to a node it found, as it does to select a row and to press Remove.
    QString service;
    QString path;
    uint role = 0;
    QString name;
    QString description;
    // Action names in the order GetActions gave them: a name's index here is the index that
    // DoAction expects.
    QStringList actions;
    // The relation types it has.
    QList<uint> relations;
    bool showing = false;
    // Filled down to the depth limit in walk(); a node at the limit has an empty list whatever
    // children it has on the bus.
    QList<Node> children;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Node's namespace. It
// gives the readable text when PrintToString shows an unnamed control.
void PrintTo(const Node &node, std::ostream *out)
{
    *out << node.path.toStdString() << " role " << node.role << " \"" << node.name.toStdString() << '"';
}

// A daemon of the test's own, ended with it.
class Daemon {
public:
    // Blocks until the daemon has printed its first line or a wait runs out. Failure is not
    // thrown: it shows as an empty said(), which SetUp asserts on.
    Daemon(const QString &program, const QStringList &arguments)
    {
        // Returning before start() leaves the process in NotRunning, so the destructor has nothing
        // to end.
        if (QStandardPaths::findExecutable(program).isEmpty())
            return;
        _process.start(program, arguments);
        if (!_process.waitForStarted(5000))
            return;
        // Each says where it is, on a line of its own, once it is ready.
        if (_process.waitForReadyRead(10000) && (_process.canReadLine() || _process.waitForReadyRead(5000)))
            _said = QString::fromLocal8Bit(_process.readLine()).trimmed();
    }
    // Asks the daemon to end first, so that it can clean up after itself, and kills it if it is
    // still there after five seconds. The last wait collects the killed process; after an orderly
    // end it returns at once.
    ~Daemon()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000))
                _process.kill();
            _process.waitForFinished(5000);
        }
    }
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;

    // What it said, empty when it could not be started.
    const QString &said() const { return _said; }

private:
    QProcess _process;
    // The first line of standard output, trimmed: a bare display number from Xvfb, or an address
    // to connect to from dbus-daemon.
    QString _said;
};

// Members are destroyed in reverse order of declaration: the window's process goes before the
// buses, and the X server outlasts the session bus. Keep that order when adding members, since the
// window depends on both daemons.
class AtspiTest : public ::testing::Test {
protected:
    // Each step needs the one before: the session bus must run before it can be asked for the
    // accessibility bus. A missing program skips the test, while one that is installed but doesn't
    // come up fails it. TearDown runs in either case, so it has to cope with a fixture that is
    // half set up.
    void SetUp() override
    {
        ASSERT_TRUE(photos.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
        // With -displayfd 1 the server picks a free display itself and writes its number to
        // standard output, where Daemon reads it. No fixed number can then clash with another
        // server on the machine.
        x.emplace(QStringLiteral("Xvfb"), QStringList{"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_FALSE(x->said().isEmpty()) << "Xvfb did not say which display it serves";
        // --nofork keeps the bus in the process that Daemon started, so that terminate() reaches
        // it; --print-address=1 sends the address to standard output.
        session.emplace(QStringLiteral("dbus-daemon"), QStringList{"--session", "--nofork", "--print-address=1"});
        ASSERT_FALSE(session->said().isEmpty()) << "the session bus did not say where it is";
        // QtDBus keeps the connection under the name "session" after this local handle is gone, so
        // TearDown has to disconnect it by the same name.
        QDBusConnection bus = QDBusConnection::connectToBus(session->said(), QStringLiteral("session"));
        ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
        // Activates the accessibility bus, as a desktop session does.
        const QDBusMessage address = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        // Any answer but a normal reply, such as an error because nothing provides org.a11y.Bus,
        // counts as a missing package and not as a failure.
        if (address.type() != QDBusMessage::ReplyMessage)
            GTEST_SKIP() << "no accessibility bus (Debian package at-spi2-core): "
                         << address.errorMessage().toStdString();
        // The accessibility bus is a second bus with an address of its own. All the AT-SPI calls
        // below go through this connection, not through the session bus.
        a11y.emplace(QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("a11y")));
        ASSERT_TRUE(a11y->isConnected()) << a11y->lastError().message().toStdString();
    }

    void TearDown() override
    {
        // The window is ended while its buses and display still run. After a skipped SetUp it was
        // never started, and the state check passes over it.
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
        // The handle is dropped first, because disconnectFromBus() leaves a connection open as
        // long as a QDBusConnection still refers to it.
        a11y.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
        QDBusConnection::disconnectFromBus(QStringLiteral("session"));
    }

    QString photo(const QString &name) const { return QDir(photos.path()).filePath(name); }

    // Needs a completed SetUp, since it dereferences both daemons. A failed assertion here leaves
    // this function but not the test, which then stops when application() returns nothing.
    void startWindow(const QStringList &files)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Xvfb reports the bare number, so "99" becomes the display ":99".
        environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + x->said());
        // The same session bus that SetUp asked for the accessibility bus, so the window and the
        // test meet on one and the same bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session->said());
        // Overrides a platform set in the caller's environment, such as offscreen, with which the
        // window would not appear on the X server.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // The test finds controls by their English names, so the window must not follow the
        // language of the machine.
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        window.setProcessEnvironment(environment);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // QStringLiteral needs a literal, so the build must define X3F_WINDOW_PATH as a quoted
        // string.
        window.start(QStringLiteral(X3F_WINDOW_PATH), files);
        ASSERT_TRUE(window.waitForStarted(10000));
    }

    // Waits up to ten seconds without running the event loop, so signals that arrive meanwhile
    // reach their slots later. An error comes back as a message too; callers that care check its
    // type.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return a11y->call(message, QDBus::Block, 10000);
    }
    // Properties.Get wraps its value in a D-Bus variant, hence the two steps: out of the reply,
    // then out of the variant.
    QVariant property(const QString &service, const QString &path, const char *name)
    {
        const QDBusMessage reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {QLatin1String(accessible), QLatin1String(name)});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Gives service and path for each child, because a child can belong to another program: the
    // registry's children are the applications, each on its own service.
    QList<std::pair<QString, QString>> children(const QString &service, const QString &path)
    {
        const QDBusMessage reply = call(service, path, QLatin1String(accessible), QStringLiteral("GetChildren"));
        QList<std::pair<QString, QString>> found;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        // The reads must follow the reply's type exactly, here an array of (string, object path)
        // structures, with every begin matched by its end.
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            found.append({childService, childPath.path()});
        }
        list.endArray();
        return found;
    }

    // Reads the node, then its children, depth first, with several blocking calls for each node.
    // The result is a snapshot: to see a later change, walk again, as the wait for the Remove
    // button does.
    Node walk(const QString &service, const QString &path, int depth = 0)
    {
        Node node;
        node.service = service;
        node.path = path;
        node.role = call(service, path, QLatin1String(accessible), QStringLiteral("GetRole")).arguments().value(0).toUInt();
        node.name = property(service, path, "Name").toString();
        node.description = property(service, path, "Description").toString();
        const QDBusMessage states = call(service, path, QLatin1String(accessible), QStringLiteral("GetState"));
        // The states come as a bit set split into 32-bit words, lowest bits first, so bit 25 is in
        // the first word. An empty list counts as not showing.
        const QList<uint> state = qdbus_cast<QList<uint>>(states.arguments().value(0));
        // ATSPI_STATE_SHOWING is bit 25.
        node.showing = !state.isEmpty() && (state.first() & (1u << 25));
        const QStringList interfaces =
            call(service, path, QLatin1String(accessible), QStringLiteral("GetInterfaces")).arguments().value(0).toStringList();
        // GetActions belongs to a separate interface, so it is called on objects that list it; for
        // others the action list stays empty.
        if (interfaces.contains(QLatin1String("org.a11y.atspi.Action"))) {
            const QDBusMessage reply =
                call(service, path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
            const QDBusArgument actions = reply.arguments().value(0).value<QDBusArgument>();
            actions.beginArray();
            while (!actions.atEnd()) {
                QString name, description, keys;
                actions.beginStructure();
                actions >> name >> description >> keys;
                actions.endStructure();
                node.actions.append(name);
            }
            actions.endArray();
        }
        const QDBusMessage relationReply = call(service, path, QLatin1String(accessible), QStringLiteral("GetRelationSet"));
        const QDBusArgument relations = relationReply.arguments().value(0).value<QDBusArgument>();
        relations.beginArray();
        while (!relations.atEnd()) {
            uint type = 0;
            relations.beginStructure();
            relations >> type;
            relations.beginArray();
            // The targets are read just to move past them, as the structure can't be closed
            // properly before; the relation's type is all that is kept.
            while (!relations.atEnd()) {
                QString targetService;
                QDBusObjectPath targetPath;
                relations.beginStructure();
                relations >> targetService >> targetPath;
                relations.endStructure();
            }
            relations.endArray();
            relations.endStructure();
            node.relations.append(type);
        }
        relations.endArray();
        // The root is at depth 0, so nodes at depth 8 are still recorded but not descended into.
        // The limit also ends the walk should the tree ever lead back into itself.
        if (depth < 8) {
            for (const auto &[childService, childPath] : children(service, path))
                node.children.append(walk(childService, childPath, depth + 1));
        }
        return node;
    }

    // The window's tree, once the program has joined the bus.
    std::optional<Node> application()
    {
        const QString registry = QStringLiteral("org.a11y.atspi.Registry");
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        std::optional<std::pair<QString, QString>> found;
        // qWaitFor runs the event loop between tries and gives up after 20 seconds.
        const bool joined = QTest::qWaitFor(
            [&] {
                for (const auto &[service, path] : children(registry, root)) {
                    // The name alone is not enough: an application can be on the bus before its
                    // window is in the tree, so at least one child is required as well.
                    if (property(service, path, "Name").toString() == QLatin1String("x3f-timefix") &&
                        !children(service, path).isEmpty())
                        found = {service, path};
                }
                return found.has_value();
            },
            20000);
        if (!joined)
            return std::nullopt;
        // The full walk is made once, after the wait, since each try needs no more than the name
        // and the direct children.
        return walk(found->first, found->second);
    }

    QTemporaryDir photos;
    std::optional<Daemon> x;
    std::optional<Daemon> session;
    // Optional because a QDBusConnection can't be built without a bus, and this one's address is
    // not known until SetUp has asked for it.
    std::optional<QDBusConnection> a11y;
    QProcess window;
};

// Every node under `node` for which `test` holds.
QList<Node> all(const Node &node, const std::function<bool(const Node &)> &test)
{
    // The node itself is tested too, and a parent comes before its children. Matches are copies
    // with their whole subtree, so they outlive the tree searched.
    QList<Node> found;
    if (test(node))
        found.append(node);
    for (const Node &child : node.children)
        found += all(child, test);
    return found;
}

std::optional<Node> first(const Node &node, const std::function<bool(const Node &)> &test)
{
    const QList<Node> found = all(node, test);
    return found.isEmpty() ? std::nullopt : std::optional<Node>(found.first());
}

// Collects the tree's children-changed events.
class ChildrenChanges final : public QObject {
    Q_OBJECT
public:
    QList<std::pair<QString, QString>> heard; // the parent's path, and "add" or "remove"

public slots:
    // Taking the whole message lets the slot match whatever arguments the signal carries, and
    // gives access to the sender's path, which is the parent's.
    void changed(const QDBusMessage &message) { heard.append({message.path(), message.arguments().value(0).toString()}); }
};

TEST_F(AtspiTest, AScreenReaderFindsEveryControlNamedAndHearsRowsLeave)
{
    // The files are empty; the test needs rows in the list, not readable photos.
    for (const char *name : {"a.X3F", "b.X3F"}) {
        QFile file(photo(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // What a screen reader asks to hear, before the program joins. Qt 6.4's
    // bridge tells an object gone (a child removed from its parent) only to
    // those who listen to state changes, as every screen reader does.
    ChildrenChanges changes;
    // The empty service and path match any sender, which is needed as the window has no bus name
    // yet.
    ASSERT_TRUE(a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                              QStringLiteral("ChildrenChanged"), &changes, SLOT(changed(QDBusMessage))));
    for (const char *event : {"Object:ChildrenChanged", "Object:StateChanged"}) {
        const QDBusMessage registered =
            call(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                 QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                 {QString::fromLatin1(event), QStringList{}, QString()});
        ASSERT_EQ(registered.type(), QDBusMessage::ReplyMessage) << registered.errorMessage().toStdString();
    }
    startWindow({photo("a.X3F"), photo("b.X3F")});
    const std::optional<Node> app = application();
    ASSERT_TRUE(app) << "the window never joined the accessibility bus";

    // The predicate keeps the pointer and not a copy, so pass string literals. The name is decoded
    // as UTF-8 because "Add…" holds a character outside ASCII.
    const auto named = [](uint role, const char *name) {
        return [role, name](const Node &node) { return node.role == role && node.name == QString::fromUtf8(name); };
    };
    const std::optional<Node> table = first(*app, named(TableRole, "Files to correct"));
    ASSERT_TRUE(table) << "the file table is named";
    EXPECT_FALSE(table->description.isEmpty());
    // Searched under the table alone, so cells elsewhere in the window could not upset the count:
    // two files by four columns make 8.
    const QList<Node> cells = all(*table, [](const Node &node) { return node.role == TableCellRole; });
    EXPECT_EQ(cells.size(), 8) << "two rows of four";
    for (const Node &cell : cells)
        EXPECT_TRUE(cell.actions.isEmpty()) << cell.name.toStdString() << ": " << cell.actions.join(',').toStdString();

    const std::optional<Node> log = first(*app, named(TextRole, "Activity log"));
    ASSERT_TRUE(log) << "the log is named";
    EXPECT_FALSE(log->description.isEmpty());
    // This checks that the relation exists, not which object it points to, as walk() drops the
    // targets.
    EXPECT_TRUE(log->relations.contains(labelledBy)) << "the log is labelled";

    const std::optional<Node> bar = first(*app, named(ProgressBarRole, "Progress"));
    ASSERT_TRUE(bar) << "the progress bar is named";
    EXPECT_TRUE(bar->actions.isEmpty()) << bar->actions.join(',').toStdString();
    EXPECT_TRUE(bar->relations.contains(labelledBy)) << "by its \"N% finished\"";

    const std::optional<Node> link = first(*app, named(LinkRole, "Got it"));
    ASSERT_TRUE(link) << "Got it is a link";
    EXPECT_TRUE(link->actions.contains(QLatin1String("Press")));

    const std::optional<Node> split = first(*app, named(SeparatorRole, "Split between the list and the log"));
    ASSERT_TRUE(split) << "the split is a named separator";
    EXPECT_TRUE(split->showing);
    EXPECT_TRUE(split->actions.contains(QLatin1String("Increase")) && split->actions.contains(QLatin1String("Decrease")));

    for (const char *button : {"Add…", "Remove", "Quit"}) {
        const std::optional<Node> found = first(*app, named(PushButtonRole, button));
        ASSERT_TRUE(found) << button;
        EXPECT_FALSE(found->description.isEmpty()) << button;
    }
    const std::optional<Node> grip = first(*app, named(UnknownRole, "Size grip"));
    EXPECT_TRUE(grip) << "the size grip is named";
    // Looks at nodes that are showing and have one of these six roles; labels, links and table
    // cells may go without a name here.
    const QList<Node> unnamed = all(*app, [](const Node &node) {
        return node.showing && node.name.isEmpty() &&
               (node.role == SeparatorRole || node.role == UnknownRole || node.role == TableRole ||
                node.role == ProgressBarRole || node.role == TextRole || node.role == PushButtonRole);
    });
    EXPECT_TRUE(unnamed.isEmpty()) << "a control without a name: " << ::testing::PrintToString(unnamed.value(0));

    // The first row taken off the list, through the table and the Remove
    // button, as a screen reader's user would: its cells are told gone.
    const QDBusMessage selected = call(table->service, table->path, QStringLiteral("org.a11y.atspi.Table"),
                                       QStringLiteral("AddRowSelection"), {0});
    ASSERT_TRUE(selected.arguments().value(0).toBool()) << selected.errorMessage().toStdString();
    std::optional<Node> remove;
    // Each try walks the tree afresh, because the earlier snapshot would keep showing the button
    // as it was before the selection.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            remove = first(walk(app->service, app->path), named(PushButtonRole, "Remove"));
            return remove && remove->actions.contains(QLatin1String("Press"));
        },
        10000))
        << "Remove is offered once a row is selected";
    // Forgets what was heard while the window was being built and the row selected, so that the
    // count below starts at the press.
    changes.heard.clear();
    const QDBusMessage pressed = call(remove->service, remove->path, QStringLiteral("org.a11y.atspi.Action"),
                                      QStringLiteral("DoAction"), {int(remove->actions.indexOf(QLatin1String("Press")))});
    ASSERT_EQ(pressed.type(), QDBusMessage::ReplyMessage) << pressed.errorMessage().toStdString();
    // The signals are delivered by the event loop, which qWaitFor runs and the blocking calls do
    // not.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Counts exact pairs, so removals under another parent, or additions to the table,
            // don't add up to the four.
            return changes.heard.count({table->path, QStringLiteral("remove")}) >= 4;
        },
        10000))
        << "children-changed:remove for the row's four cells, heard " << changes.heard.size();
    // Asked of the bus again, since `table` still holds the eight cells from before the removal: 8
    // less the row's 4 leaves 4.
    const QList<std::pair<QString, QString>> remaining = children(table->service, table->path);
    // Counted by role, so that a child of the table that is not a cell does not count.
    int cellsLeft = 0;
    for (const auto &[service, path] : remaining)
        cellsLeft += call(service, path, QLatin1String(accessible), QStringLiteral("GetRole")).arguments().value(0).toUInt() ==
                     TableCellRole;
    EXPECT_EQ(cellsLeft, 4) << "one row is left";
}

} // namespace
} // namespace x3f::testing

int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // The window's settings, and the buses' sockets, land here.
    std::optional<x3f::testing::ScratchHome> home;
    try {
        // Set up before any test starts a process, and declared before `app`, so it is destroyed
        // after it.
        home.emplace(x3f::testing::ScratchHome::Options{.withConfigHome = true, .withRuntimeDir = true});
    } catch (const std::exception &) {
        // Without a scratch home no test runs, and the exit code reports the run as failed.
        return 1;
    }
    // The test has no window of its own, so a core application will do; it provides the event loop
    // that qWaitFor and the D-Bus signals need.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "atspi_test.moc"
