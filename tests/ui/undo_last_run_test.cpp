/*
 * Drives the window's undo action from end to end: real files are corrected by a run, the undo is
 * triggered and its question answered, and the files, the log and the controls are then compared
 * with what they were. The fixture keeps each file's bytes from before the run, which is what a
 * finished undo has to bring back. Run records, trashed originals and .old copies live on disk and
 * outlast a window, so several tests change them between the run and the undo. Both run and undo
 * work in the background, so a test has to wait until the Add button is enabled again before it
 * looks at the results.
 */
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/undo_lines.h"
#include "disk/own_refusal.h"
#include "disk/run_record.h"
#include "disk/run_undo.h"
#include "tests/support/x3f_fixture.h"
#include "window_test.h"

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace x3f::testing {
namespace {

namespace fs = std::filesystem;

// Gives the path as the bytes the file system uses, the form that std::filesystem and the
// fixture's file helpers are called with.
std::string encoded(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

class UndoLastRunTest : public WindowTest {
protected:
    // The base class goes first, as it builds the window searched here. A fatal failure in SetUp()
    // makes GoogleTest skip the test's body, so tests may use `undo` without checking it for null.
    void SetUp() override
    {
        WindowTest::SetUp();
        undo = window->findChild<QAction *>(QStringLiteral("undoLastRunAction"));
        ASSERT_NE(undo, nullptr);
    }

    // Runs the window over `names`, each a file that needs correcting
    // (`needing`) or not, and waits for the run to end.
    void runOver(const std::vector<std::pair<QString, bool>> &files)
    {
        QStringList paths;
        for (const auto &[name, needing] : files) {
            const X3FBuilder builder = needing ? X3FBuilder::needingCorrection() : X3FBuilder();
            builder.write(encoded(photo(name)));
            // Read back from the disk before the run starts, so this holds the uncorrected bytes
            // even for a file the run is about to change.
            originals[name] = readBytes(encoded(photo(name)));
            paths.push_back(photo(name));
        }
        window->openPanelDidEnd(QDialog::Accepted, paths);
        c.changeButton->click();
        // Checked straight after the click, before any events are handled, so the action has to go
        // off with the click itself and not with the worker's first message.
        EXPECT_FALSE(undo->isEnabled()) << "an undo offered while the run goes on";
        ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    }

    // Triggers the action and answers the question it asks.
    QString triggerAndAnswer(bool agree)
    {
        // The question does not block: trigger() returns while the box is still open, and the box
        // is then looked for by its object name. An empty string comes back when no box appears,
        // which makes a caller's search for the expected text fail.
        undo->trigger();
        QMessageBox *box = nullptr;
        waitUntil([&] { return (box = window->findChild<QMessageBox *>(QStringLiteral("undoConfirmation"))); }, 5000);
        if (!box)
            return {};
        // Taken before the click, because answering closes the box and it may not outlive that.
        const QString text = box->text() + QLatin1Char(' ') + box->informativeText();
        QAbstractButton *answer = nullptr;
        // Agreeing picks the button with the accept role; declining picks one with any other role.
        // The test therefore depends neither on the buttons' labels nor on their order.
        for (QAbstractButton *button : box->buttons())
            if ((box->buttonRole(button) == QMessageBox::AcceptRole) == agree)
                answer = button;
        if (!answer)
            return {};
        answer->click();
        return text;
    }

    // Belongs to the window. After buildWindow() it points into a window that is gone and has to
    // be looked up again.
    QAction *undo = nullptr;
    std::map<QString, std::vector<std::uint8_t>> originals;
};

TEST_F(UndoLastRunTest, IsInTheEditMenuWithCtrlZAndOffUntilARunCorrectsFiles)
{
    const QList<QAction *> menus = window->menuBar()->actions();
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(menus.at(1)->menu(), window->findChild<QMenu *>(QStringLiteral("editMenu")));
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_FALSE(undo->isEnabled());

    // A run that changed nothing has nothing to undo.
    runOver({{QStringLiteral("same.X3F"), false}});
    EXPECT_FALSE(undo->isEnabled());
    runOver({{QStringLiteral("wrong.X3F"), true}});
    EXPECT_TRUE(undo->isEnabled());
    // A later run that changed nothing leaves the last one that did to undo.
    runOver({{QStringLiteral("same2.X3F"), false}});
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(UndoLastRunTest, AsksFirstThenPutsTheOriginalsBackInTheBackground)
{
    const QString title = window->windowTitle();
    runOver({{QStringLiteral("a.X3F"), true}, {QStringLiteral("b.X3F"), true}, {QStringLiteral("c.X3F"), false}});
    ASSERT_TRUE(undo->isEnabled());
    // Keeps the log as the run left it, so that the undo's own lines can be cut out later with
    // mid().
    const QStringList afterRun = logMessages(*c.logTextView);

    // Cancelled, nothing happens.
    EXPECT_NE(triggerAndAnswer(false).indexOf(QStringLiteral("Files to put back: 2.")), -1);
    EXPECT_NE(readBytes(encoded(photo(QStringLiteral("a.X3F")))), originals[QStringLiteral("a.X3F")]);
    EXPECT_EQ(logMessages(*c.logTextView), afterRun);
    EXPECT_TRUE(undo->isEnabled());

    // Two of the three files were corrected, so the question counts 2; c.X3F was left alone by the
    // run and is not part of the undo.
    EXPECT_NE(triggerAndAnswer(true).indexOf(QStringLiteral("Files to put back: 2.")), -1);
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
    for (const char *name : {"a.X3F", "b.X3F", "c.X3F"})
        EXPECT_EQ(readBytes(encoded(photo(QString::fromLatin1(name)))), originals[QString::fromLatin1(name)]) << name;
    EXPECT_FALSE(fs::exists(encoded(photo(QStringLiteral("a.old")))));

    const QStringList lines = logMessages(*c.logTextView).mid(afterRun.size());
    const auto restored = [&](const char *name) {
        return fileMessage(photo(QString::fromLatin1(name)), MessageCatalogue::text(keys::UndoFileRestored));
    };
    // The files come back in the reverse of the order the run treated them, b before a, between
    // one line for the start and one for the end.
    EXPECT_EQ(lines, (QStringList{MessageCatalogue::text(keys::UndoStart), restored("b.X3F"), restored("a.X3F"),
                                  MessageCatalogue::text(keys::UndoComplete)}));
    EXPECT_EQ(c.progressBar->value(), 100);
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Undo: 2 files put back, 0 left as they were."))
        << "the run's summary stood there still";
    EXPECT_EQ(window->windowTitle(), title) << "the undo's progress is not left in the title";
    EXPECT_FALSE(undo->isEnabled()) << "the run is undone: nothing is left to undo";
}

// The question says what becomes of the .old copies: those the run made go
// with the undo, any other stays, and the count is of the run's own.
struct BackupCase {
    const char *name;
    bool backup;
    bool bOldBefore; // b.old was there before the run, so the run made none for b
    // A part of the question's text that has to appear. The run always covers a and b: with copies
    // of both the count is 2, with b.old already there it is 1, and with backups off the sentence
    // says there are none.
    const char *said;
};

void PrintTo(const BackupCase &tested, std::ostream *out)
{
    *out << tested.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class UndoBackupsTest : public UndoLastRunTest, public ::testing::WithParamInterface<BackupCase> {};

INSTANTIATE_TEST_SUITE_P(
    Runs, UndoBackupsTest,
    ::testing::Values(BackupCase{"BothBackedUp", true, false,
                                 "Backup copies (.old) the run made, to be deleted: 2; any of them changed since the run "
                                 "is kept."},
                      BackupCase{"OneOldWasThere", true, true, "Backup copies (.old) the run made, to be deleted: 1"},
                      BackupCase{"NoBackup", false, false, "The run made no backup copies (.old), so none is deleted."}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(UndoBackupsTest, TheQuestionSaysWhichBackupsGo)
{
    const BackupCase &tested = GetParam();
    // Unlike any content of b.X3F, so the check at the end can tell this file from a copy the run
    // had written over it.
    const std::vector<std::uint8_t> older{'o', 'l', 'd', 'e', 'r'};
    if (tested.bOldBefore)
        writeBytes(encoded(photo(QStringLiteral("b.old"))), older);
    // A click toggles the box, so it is clicked only where its state differs from what the case
    // wants.
    if (c.backupCheckBox->isChecked() != tested.backup)
        c.backupCheckBox->click();
    runOver({{QStringLiteral("a.X3F"), true}, {QStringLiteral("b.X3F"), true}});
    ASSERT_EQ(fs::exists(encoded(photo(QStringLiteral("a.old")))), tested.backup);

    const QString said = triggerAndAnswer(true);
    EXPECT_NE(said.indexOf(QStringLiteral("Files to put back: 2.")), -1) << said.toStdString();
    EXPECT_NE(said.indexOf(QLatin1String(tested.said)), -1) << said.toStdString();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
    // As it said: the run's own copies are gone, the one from before stays.
    EXPECT_FALSE(fs::exists(encoded(photo(QStringLiteral("a.old")))));
    // Covers the cases in one line: the run's own b.old is deleted by the undo, one never made
    // stays missing, and the one from before the run is still there.
    EXPECT_EQ(fs::exists(encoded(photo(QStringLiteral("b.old")))), tested.bOldBefore);
    if (tested.bOldBefore) {
        EXPECT_EQ(readBytes(encoded(photo(QStringLiteral("b.old")))), older);
    }
}

TEST_F(UndoLastRunTest, TheCountsLeaveOutAFileWhoseOriginalLeftTheTrash)
{
    runOver({{QStringLiteral("a.X3F"), true}, {QStringLiteral("b.X3F"), true}});
    // The Trash is the whole test program's: a's entry is found by its record.
    const std::vector<std::string> runs = disk::runIds();
    // The front entry is taken as the run just made. The checks on its two entries and on the
    // first one's name stop the test if it is some other run.
    ASSERT_FALSE(runs.empty());
    const auto record = disk::findRun(runs.front());
    ASSERT_TRUE(record && record->entries.size() == 2);
    const disk::RunEntry &a = record->entries[0];
    ASSERT_EQ(a.name, "a.X3F");
    // remove() returns false when there was nothing to delete, so the assertion also proves that
    // the record points at the original's real place in the Trash.
    ASSERT_TRUE(fs::remove(fs::path(a.trashFolder) / "files" / a.trashName));

    const QString said = triggerAndAnswer(true);
    // Both counts fall from 2 to 1. With its original gone from the Trash, a cannot be put back,
    // and its .old copy is the one left from before the correction.
    EXPECT_NE(said.indexOf(QStringLiteral("Files to put back: 1.")), -1) << said.toStdString();
    EXPECT_NE(said.indexOf(QStringLiteral("to be deleted: 1;")), -1) << said.toStdString();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
    EXPECT_TRUE(fs::exists(encoded(photo(QStringLiteral("a.old"))))) << "a was not put back: its backup stays";
    EXPECT_FALSE(fs::exists(encoded(photo(QStringLiteral("b.old")))));
}

TEST_F(UndoLastRunTest, NothingElseChangesTheFilesWhileTheyArePutBack)
{
    runOver({{QStringLiteral("a.X3F"), true}});
    // With a file in the list Change is enabled, so its going off below can be put down to the
    // undo.
    window->openPanelDidEnd(QDialog::Accepted, {photo(QStringLiteral("a.X3F"))});
    ASSERT_TRUE(c.changeButton->isEnabled());
    triggerAndAnswer(true);
    // Right after the answer, before the worker has said anything.
    EXPECT_FALSE(c.changeButton->isEnabled());
    EXPECT_FALSE(c.addButton->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
    EXPECT_TRUE(c.changeButton->isEnabled());
}

TEST_F(UndoLastRunTest, IsOffOnceTheTrashNoLongerHoldsTheOriginals)
{
    runOver({{QStringLiteral("a.X3F"), true}});
    ASSERT_TRUE(undo->isEnabled());
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    fs::remove_all(trash / "files");
    fs::remove_all(trash / "info");
    // Compared at the end to show that this case adds no line to the log, unlike a record that is
    // refused.
    const QStringList before = logMessages(*c.logTextView);
    undo->trigger();
    // Handles events long enough for a question to open, so that finding no box means none was
    // asked.
    QTest::qWait(50);
    EXPECT_EQ(window->findChild<QMessageBox *>(QStringLiteral("undoConfirmation")), nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(logMessages(*c.logTextView), before);
}

TEST_F(UndoLastRunTest, ARecordOthersMayWriteIsNotUndoneAndTheLogSaysWhy)
{
    runOver({{QStringLiteral("a.X3F"), true}});
    ASSERT_TRUE(undo->isEnabled());
    const fs::path runs = fs::path(std::getenv("XDG_STATE_HOME")) / "x3f-timefix" / "runs";
    for (const auto &entry : fs::directory_iterator(runs))
        fs::permissions(entry.path(), fs::perms::others_write, fs::perm_options::add);
    // Built by the same function that words the end of an undo, from the status and the reason
    // expected here, so the test does not repeat the text.
    const QString said = undoEndMessage({disk::UndoRunStatus::Unreadable, disk::OwnRefusal::RecordOpenToOthers, 0, 0, 0});
    // Tried twice because the reason must be logged once and not again with each attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        undo->trigger();
        QTest::qWait(50);
        EXPECT_EQ(window->findChild<QMessageBox *>(QStringLiteral("undoConfirmation")), nullptr);
        EXPECT_FALSE(undo->isEnabled());
    }
    EXPECT_EQ(logMessages(*c.logTextView).count(said), 1) << said.toStdString();
    EXPECT_NE(readBytes(encoded(photo(QStringLiteral("a.X3F")))), originals[QStringLiteral("a.X3F")]);
}

// The records outlive the window: a new start offers the newest run that
// can still be undone, at once and each time the Edit menu opens.
TEST_F(UndoLastRunTest, ANewStartOffersTheNewestRunThatCanStillBeUndone)
{
    runOver({{QStringLiteral("a.X3F"), true}});
    runOver({{QStringLiteral("same.X3F"), false}});
    buildWindow();
    // buildWindow() has replaced the window, and with it the action the fixture had found.
    undo = window->findChild<QAction *>(QStringLiteral("undoLastRunAction"));
    EXPECT_TRUE(undo->isEnabled()) << "a restart forgot the run";

    // Another start corrects a file meanwhile; the menu, when it opens,
    // offers that newer run.
    auto other = std::make_unique<MainWindowController>(quickTiming());
    // `c` holds the first window's controls, so the second window needs its own set.
    Controls o = controlsOf(*other);
    X3FBuilder::needingCorrection().write(encoded(photo(QStringLiteral("b.X3F"))));
    const std::vector<std::uint8_t> bBefore = readBytes(encoded(photo(QStringLiteral("b.X3F"))));
    other->openPanelDidEnd(QDialog::Accepted, {photo(QStringLiteral("b.X3F"))});
    o.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return !other->isConvThreadWorking() && o.addButton->isEnabled(); }));
    // The second window is gone before the undo, so the first one can learn of the newer run from
    // the record on disk alone.
    other.reset();
    auto *edit = window->findChild<QMenu *>(QStringLiteral("editMenu"));
    // Emitting the signal does what opening the menu would, without putting a menu on the screen.
    emit edit->aboutToShow();
    EXPECT_NE(triggerAndAnswer(true).indexOf(QStringLiteral("Files to put back: 1.")), -1);
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
    EXPECT_EQ(readBytes(encoded(photo(QStringLiteral("b.X3F")))), bBefore) << "the newer run is undone";
    EXPECT_NE(readBytes(encoded(photo(QStringLiteral("a.X3F")))), originals[QStringLiteral("a.X3F")]);
    EXPECT_TRUE(undo->isEnabled()) << "the older run is still there to undo";
}

TEST_F(UndoLastRunTest, ARunWhoseRecordCannotBeWrittenCorrectsAndSaysItCannotBeUndone)
{
    // The state folder is a file: no record can be made under it.
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    const QString state = photo(QStringLiteral("state"));
    writeBytes(encoded(state), {0});
    // Set just for the run and restored right after it. A fatal check inside runOver() returns
    // from that helper only, so the restoring line is reached either way.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    runOver({{QStringLiteral("a.X3F"), true}});
    qputenv("XDG_STATE_HOME", previous);

    EXPECT_NE(readBytes(encoded(photo(QStringLiteral("a.X3F")))), originals[QStringLiteral("a.X3F")]);
    // Making a folder below a regular file fails with "not a directory", and that is the reason
    // the log has to give.
    const QString said = runNotRecordedMessage(std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(logMessages(*c.logTextView).count(said), 1) << said.toStdString();
    EXPECT_FALSE(undo->isEnabled());
}

} // namespace
} // namespace x3f::testing
