#include "window_test.h"
#include "batch/message_catalogue.h"
#include "ui/window_arguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSysInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <utility>

namespace x3f::testing {

namespace {

// Names are relative to the test's folder; a trailing slash makes a folder.
struct DropCase {
    const char *name;
    QStringList files;
    QStringList otherUrls;
    bool copy;
    QStringList listed;
    // Made, but not dropped: the contents of dropped folders. "link@target"
    // makes a symbolic link.
    QStringList inside = {};
};

void PrintTo(const DropCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class DropTest : public WindowTest, public ::testing::WithParamInterface<DropCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, DropTest,
    ::testing::Values(DropCase{"LowerCaseExtension", {"a.x3f"}, {}, true, {"a.x3f"}},
                      DropCase{"FolderAndX3F", {"photos/", "b.X3F"}, {}, true, {"b.X3F"}},
                      // A card's folder is the natural thing to drop.
                      DropCase{"EmptyFolder", {"photos/"}, {}, true, {}},
                      DropCase{"CardFolder",
                               {"100SIGMA/"},
                               {},
                               true,
                               {"100SIGMA/SDIM0001.X3F", "100SIGMA/SDIM0002.x3f", "100SIGMA/sub/SDIM0003.X3F"},
                               {"100SIGMA/SDIM0002.x3f", "100SIGMA/SDIM0001.X3F", "100SIGMA/sub/SDIM0003.X3F",
                                "100SIGMA/notes.txt", "100SIGMA/.hidden.X3F", "100SIGMA/.Trash-0/files/old.X3F",
                                "other/elsewhere.X3F", "100SIGMA/away@../other"}},
                      DropCase{"FolderAndOneOfItsFiles",
                               {"card/", "card/a.X3F"},
                               {},
                               true,
                               {"card/a.X3F", "card/b.X3F"},
                               {"card/b.X3F"}},
                      DropCase{"FolderWithoutX3FFiles", {"jpegs/"}, {}, true, {}, {"jpegs/a.jpg"}},
                      DropCase{"OnlyJpegs", {"a.jpg", "b.JPG"}, {}, false, {}},
                      DropCase{"ThreeX3FEndSortedEachOnce", {"c.X3F", "a.X3F", "b.X3F", "a.X3F"}, {}, true,
                               {"a.X3F", "b.X3F", "c.X3F"}},
                      DropCase{"ExtensionIsAfterTheLastStop", {"a.X3F.jpg", "b.jpg.X3F"}, {}, true, {"b.jpg.X3F"}},
                      DropCase{"WebLinkIsNoFile", {}, {"https://example.org/a.X3F"}, false, {}},
                      DropCase{"WebLinkBesideAFile", {"a.X3F"}, {"https://example.org/b.X3F"}, true, {"a.X3F"}}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(DropTest, AnswersOnEntryAndAddsOnlyX3FFiles)
{
    const DropCase &p = GetParam();
    for (const QString &name : p.inside) {
        const QStringList link = name.split(QLatin1Char('@'));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(photo(link.front())).path()));
        if (link.size() == 2) {
            ASSERT_TRUE(QDir().mkpath(photo(QStringLiteral("other"))));
            ASSERT_TRUE(QFile::link(link.back(), photo(link.front())));
            continue;
        }
        QFile file(photo(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QList<QUrl> urls;
    for (const QString &name : p.files) {
        if (name.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(photo(name)));
            urls.append(QUrl::fromLocalFile(photo(name.chopped(1))));
        } else {
            QFile file(photo(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            urls.append(QUrl::fromLocalFile(photo(name)));
        }
    }
    for (const QString &url : p.otherUrls)
        urls.append(QUrl(url));
    QMimeData data;
    data.setUrls(urls);

    const DragAnswers answers = dragAndDrop(*c.filenameTableView, data);
    ASSERT_EQ(answers.proposed, Qt::MoveAction) << "the drag is to propose a move";
    EXPECT_EQ(answers.enterAccepted, p.copy);
    EXPECT_EQ(answers.moveAccepted, p.copy) << "the answer given on entry stands while the drag moves";
    if (p.copy) {
        // A move would let the file manager delete the dropped files.
        EXPECT_EQ(answers.enterAction, Qt::CopyAction);
        EXPECT_EQ(answers.moveAction, Qt::CopyAction);
        EXPECT_TRUE(answers.dropAccepted);
        EXPECT_EQ(answers.dropAction, Qt::CopyAction);
    }

    QStringList expected;
    for (const QString &name : p.listed)
        expected.append(photo(name));
    // Folders are walked in the background.
    EXPECT_TRUE(waitUntil([&] { return !window->isWalkingFolders(); }));
    EXPECT_EQ(window->pathArray(), expected);
    EXPECT_EQ(c.changeButton->isEnabled(), !expected.isEmpty());
}

// What the table may answer depends on what the source allows: told
// "move", a file manager deletes the files it dragged; told "link", it
// believes a link was made. Only a copy is ever answered.
struct OfferCase {
    const char *name;
    Qt::DropActions offered;
    bool copy;
};

void PrintTo(const OfferCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class DropOfferTest : public WindowTest, public ::testing::WithParamInterface<OfferCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, DropOfferTest,
                         ::testing::Values(OfferCase{"CopyOnly", Qt::CopyAction, true},
                                           OfferCase{"CopyOrMove", Qt::CopyAction | Qt::MoveAction, true},
                                           OfferCase{"MoveOnly", Qt::MoveAction, false},
                                           OfferCase{"LinkOnly", Qt::LinkAction, false},
                                           OfferCase{"MoveOrLink", Qt::MoveAction | Qt::LinkAction, false}),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(DropOfferTest, AnswersCopyOrNothing)
{
    const OfferCase &p = GetParam();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo("a.X3F"))});
    const DragAnswers answers = dragAndDrop(*c.filenameTableView, data, p.offered);
    EXPECT_EQ(answers.enterAccepted, p.copy);
    EXPECT_EQ(answers.moveAccepted, p.copy);
    EXPECT_EQ(answers.dropAccepted, p.copy);
    for (const auto &[accepted, action] : {std::pair{answers.enterAccepted, answers.enterAction},
                                           std::pair{answers.moveAccepted, answers.moveAction},
                                           std::pair{answers.dropAccepted, answers.dropAction}}) {
        if (accepted) {
            EXPECT_EQ(action, Qt::CopyAction);
        }
    }
    EXPECT_EQ(window->pathArray(), p.copy ? QStringList{photo("a.X3F")} : QStringList{});
}

// A file URL may name the machine it is on (file://localhost/..., or the
// host name), as some file managers write it. Qt turns such a URL into
// "//host/path", which here names another file; a file of another machine
// is no file here at all.
TEST(DroppedFileNames, AreTheFilesOfThisMachine)
{
    const QString here = QSysInfo::machineHostName();
    ASSERT_FALSE(here.isEmpty());
    const struct {
        QString url;
        QStringList names;
    } cases[] = {
        {"file:///p/a.X3F", {"/p/a.X3F"}},
        {"file://localhost/p/a.X3F", {"/p/a.X3F"}},
        {"file://LOCALHOST/p/a.X3F", {"/p/a.X3F"}},
        {"file://" + here + "/p/a.X3F", {"/p/a.X3F"}},
        {"file://" + here.toUpper() + "/p/a.X3F", {"/p/a.X3F"}},
        {"file://elsewhere.invalid/p/a.X3F", {}},
        {"file:///p/caf%C3%A9%20b.X3F", {QStringLiteral(u"/p/café b.X3F")}},
        {"https://example.org/p/a.X3F", {}},
    };
    for (const auto &tested : cases) {
        QMimeData data;
        data.setUrls({QUrl(tested.url)});
        EXPECT_EQ(droppedFileNames(&data), tested.names) << tested.url.toStdString();
    }
}

TEST_F(WindowTest, DragWithoutFilesIsRefused)
{
    QMimeData data;
    data.setText(QStringLiteral("/p/a.X3F"));
    const DragAnswers answers = dragAndDrop(*c.filenameTableView, data);
    EXPECT_FALSE(answers.enterAccepted);
    EXPECT_FALSE(answers.moveAccepted);
    EXPECT_TRUE(window->pathArray().isEmpty());
}

TEST_F(WindowTest, DropKeepsTheSelectedPathSelected)
{
    window->setPathArray({photo("a.X3F"), photo("c.X3F")});
    selectRow(1);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo("b.X3F"))});
    const DragAnswers answers = dragAndDrop(*c.filenameTableView, data);
    EXPECT_TRUE(answers.dropAccepted);
    EXPECT_EQ(answers.dropAction, Qt::CopyAction);
    EXPECT_EQ(window->pathArray(), (QStringList{photo("a.X3F"), photo("b.X3F"), photo("c.X3F")}));
    EXPECT_EQ(selectedRow(), 2);
}

// The files named on the command line, as "Open With" passes them: the
// X3F test of a drop, made absolute against the current folder.
TEST_F(WindowTest, CommandLineFilesAreTheX3FFilesAmongTheArguments)
{
    ASSERT_TRUE(QDir().mkpath(photo("roll.X3F")));
    ASSERT_TRUE(QDir().mkpath(photo("sub")));
    const QString earlier = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(photos.path()));
    const QStringList files = x3fFilesAmong({"a.X3F", "./sub/../b.x3f", "notes.jpg", "roll.X3F", "sub",
                                             "/elsewhere/c.X3F", "d.X3F.old"});
    QDir::setCurrent(earlier);
    EXPECT_EQ(files, (QStringList{photo("a.X3F"), photo("b.x3f"), "/elsewhere/c.X3F"}));
}

// A name under a dropped folder that the run could not open by its text
// (bytes that are not UTF-8) is said so in the log, escaped, with why, and
// not added.
TEST_F(WindowTest, AFolderFileThatCannotBeNamedIsLogged)
{
    ASSERT_TRUE(QDir().mkpath(photo("card")));
    const std::string bad = QFile::encodeName(photo("card")).toStdString() + "/caf\xe9.X3F";
    {
        std::FILE *file = std::fopen(bad.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    QFile good(photo("card/b.X3F"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo("card"))});
    EXPECT_TRUE(dragAndDrop(*c.filenameTableView, data).dropAccepted);
    ASSERT_TRUE(waitUntil([&] { return !window->isWalkingFolders(); }));
    EXPECT_EQ(window->pathArray(), QStringList{photo("card/b.X3F")});
    EXPECT_EQ(logMessages(*c.logTextView),
              (QStringList{photo("card") + QStringLiteral("/caf\\xe9.X3F ") +
                               MessageCatalogue::text(keys::FileX3F_CANNOT_READ),
                           photo("card") +
                               QStringLiteral("/caf\\xe9.X3F: the name is not valid in the file system's encoding")}));
}

// Named on the command line, a folder stands for the X3F files under it,
// as it does dropped; other files are left out.
TEST_F(WindowTest, CommandLineFoldersAddTheFilesUnderThem)
{
    ASSERT_TRUE(QDir().mkpath(photo("card/100SIGMA")));
    for (const char *name : {"a.X3F", "notes.jpg", "card/100SIGMA/SDIM0002.X3F", "card/100SIGMA/SDIM0001.x3f",
                             "card/.hidden.X3F"}) {
        QFile file(photo(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString earlier = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(photos.path()));
    window->addNamedPaths(absoluteNames({"card", "a.X3F", "notes.jpg", "./card/100SIGMA/SDIM0002.X3F"}));
    QDir::setCurrent(earlier);
    EXPECT_EQ(window->pathArray(), (QStringList{photo("a.X3F"), photo("card/100SIGMA/SDIM0002.X3F")}))
        << "the files at once";
    ASSERT_TRUE(waitUntil([&] { return !window->isWalkingFolders(); }));
    EXPECT_EQ(window->pathArray(), (QStringList{photo("a.X3F"), photo("card/100SIGMA/SDIM0001.x3f"),
                                                photo("card/100SIGMA/SDIM0002.X3F")}));
    EXPECT_TRUE(c.changeButton->isEnabled());
}

// A folder search on a slow share shows where it is and what it found,
// holds Change until it ends, and Stop (Escape) ends it with nothing added.
class SlowSearchTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Ends, SlowSearchTest, ::testing::Bool(),
                         [](const auto &tested) { return tested.param ? "Stopped" : "Finished"; });

TEST_P(SlowSearchTest, ShowsItselfHoldsChangeAndCanBeStopped)
{
    const bool stopped = GetParam();
    for (const char *folder : {"card/100SIGMA", "card/101SIGMA", "card/102SIGMA"})
        ASSERT_TRUE(QDir().mkpath(photo(QLatin1String(folder))));
    for (const char *name : {"a.X3F", "card/100SIGMA/SDIM0001.X3F", "card/101SIGMA/SDIM0002.X3F"}) {
        QFile file(photo(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->addFilePath(photo("a.X3F"));
    ASSERT_TRUE(c.changeButton->isEnabled());
    auto *stop = window->findChild<QPushButton *>(QStringLiteral("stopButton"));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());

    window->setFolderWalkPause(std::chrono::milliseconds(400));
    window->addFolders({photo("card")});
    ASSERT_TRUE(window->isWalkingFolders());
    EXPECT_FALSE(c.changeButton->isEnabled()) << "a run would miss the files still to be found";
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return window->statusBar()->currentMessage().contains(QStringLiteral("Searching ")); }))
        << window->statusBar()->currentMessage().toStdString();
    // Where the search is, and the count, as it goes.
    EXPECT_TRUE(waitUntil([&] {
        const QString said = window->statusBar()->currentMessage();
        return said.contains(photo("card/10")) && said.contains(QStringLiteral(": 1 found so far"));
    })) << window->statusBar()->currentMessage().toStdString();

    if (stopped) {
        QTest::keyClick(c.filenameTableView, Qt::Key_Escape);
        EXPECT_FALSE(window->isWalkingFolders());
        EXPECT_EQ(logMessages(*c.logTextView).last(),
                  QStringLiteral("The search for X3F files was stopped; the files it had found were not added."));
    }
    ASSERT_TRUE(waitUntil([&] { return !window->isWalkingFolders(); }));
    EXPECT_TRUE(c.changeButton->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(window->statusBar()->currentMessage().contains(QStringLiteral("Searching")));
    // The stopped search's thread ends at its next folder, and adds nothing.
    QTest::qWait(stopped ? 600 : 0);
    const QStringList found{photo("a.X3F"), photo("card/100SIGMA/SDIM0001.X3F"), photo("card/101SIGMA/SDIM0002.X3F")};
    EXPECT_EQ(window->pathArray(), stopped ? QStringList{photo("a.X3F")} : found);
}

} // namespace
} // namespace x3f::testing
