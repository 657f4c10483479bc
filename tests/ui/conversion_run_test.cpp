#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/run_summary.h"
#include "batch/shown_path.h"
#include "window_test.h"
#include "tests/support/x3f_fixture.h"

#include <QDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace x3f::testing {
namespace {

QString said(const QString &path, const char *key)
{
    return fileMessage(path, MessageCatalogue::text(key));
}

QString timeDigits(const QString &path, const X3FLayout &layout)
{
    return QString::fromStdString(timeDigitsAt(QFile::encodeName(path).toStdString(), layout.timeValueOffset));
}

class RunTest : public WindowTest {
protected:
    // Three files of each kind of outcome: corrected, unreadable as X3F and
    // needing nothing.
    void writeFiles()
    {
        X3FBuilder wrongTime = X3FBuilder::withTime(u"1199000000");
        wrongLayout = wrongTime.write(QFile::encodeName(photo("a.X3F")).toStdString());
        X3FBuilder noProperties;
        noProperties.withPropEntry = false;
        noProperties.write(QFile::encodeName(photo("b.X3F")).toStdString());
        brokenBytes = readBytes(QFile::encodeName(photo("b.X3F")).toStdString());
        X3FBuilder().write(QFile::encodeName(photo("c.X3F")).toStdString());
    }

    X3FLayout wrongLayout;
    std::vector<std::uint8_t> brokenBytes;
};

class ConversionRunTest : public RunTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Backup, ConversionRunTest, ::testing::Bool(),
                         [](const auto &tested) { return tested.param ? "On" : "Off"; });

TEST_P(ConversionRunTest, WholeRunThroughTheWindow)
{
    const bool backup = GetParam();
    writeFiles();
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    if (!backup)
        c.backupCheckBox->click();
    ASSERT_EQ(c.backupCheckBox->isChecked(), backup);
    ASSERT_TRUE(c.changeButton->isEnabled());
    QSignalSpy progress(c.progressBar, &QProgressBar::valueChanged);

    c.changeButton->click();
    // Before the worker has said anything: the press itself disables Change
    // and Add and writes the first line.
    EXPECT_FALSE(c.changeButton->isEnabled());
    EXPECT_FALSE(c.addButton->isEnabled());
    EXPECT_FALSE(c.addAction->isEnabled());
    EXPECT_EQ(logMessages(*c.logTextView), QStringList{MessageCatalogue::text(keys::ConvertStart)});

    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    EXPECT_TRUE(c.changeButton->isEnabled());
    EXPECT_TRUE(c.addAction->isEnabled());
    EXPECT_EQ(logMessages(*c.logTextView),
              (QStringList{MessageCatalogue::text(keys::ConvertStart), said(a, keys::FileStart), said(a, keys::FileEnd),
                           said(b, keys::FileStart), said(b, keys::FileCantReadParam), said(b, keys::FileCancel),
                           said(c3, keys::FileStart), said(c3, keys::FileNotNecessary), said(c3, keys::FileCancel),
                           MessageCatalogue::text(keys::ConvertComplete),
                           runSummary({.corrected = 1, .unchanged = 1, .failed = 1})}));
    EXPECT_EQ(window->pathArray(), QStringList{b}) << "only the file that failed stays";
    EXPECT_EQ(c.filenameTableView->model()->rowCount(), 1);
    EXPECT_EQ(c.progressText->text(), progressText(100));
    QList<int> values;
    for (const QList<QVariant> &call : progress)
        values.append(call.at(0).toInt());
    EXPECT_EQ(values, (QList<int>{33, 66, 100}));

    EXPECT_EQ(timeDigits(a, wrongLayout), QString::fromLatin1(correctedDigits));
    EXPECT_EQ(QFile::exists(photo("a.old")), backup);
    EXPECT_EQ(readBytes(QFile::encodeName(b).toStdString()), brokenBytes);
}

// Long enough a pause after each file for the test to act during the run.
ConversionWorker::Timing slowTiming()
{
    ConversionWorker::Timing timing;
    timing.searchPauses = false;
    timing.afterEachFile = std::chrono::milliseconds(1500);
    return timing;
}

bool logged(const LogTextView &log, const QString &message)
{
    return logMessages(log).contains(message);
}

using RunningWindowTest = RunTest;

TEST_F(RunningWindowTest, DuringARun)
{
    buildWindow(slowTiming());
    writeFiles();
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return logged(*c.logTextView, said(a, keys::FileEnd)); }));
    ASSERT_TRUE(window->isConvThreadWorking());

    EXPECT_FALSE(c.addButton->isEnabled());
    EXPECT_FALSE(c.changeButton->isEnabled());
    EXPECT_TRUE(c.backupCheckBox->isEnabled());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo("d.X3F"))});
    const DragAnswers answers = dragAndDrop(*c.filenameTableView, data);
    EXPECT_FALSE(answers.enterAccepted);
    EXPECT_FALSE(answers.moveAccepted);
    EXPECT_FALSE(answers.dropAccepted);
    EXPECT_EQ(window->pathArray(), (QStringList{b, c3}));

    // The user takes a file still waiting off the list: Remove works, but
    // Change stays off, with a file left to change, until the run is over;
    // the run still treats the file.
    selectRow(1);
    EXPECT_TRUE(c.removeButton->isEnabled());
    c.removeButton->click();
    EXPECT_EQ(window->pathArray(), QStringList{b});
    EXPECT_FALSE(c.changeButton->isEnabled()) << "a run is in progress";

    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    EXPECT_TRUE(logged(*c.logTextView, said(b, keys::FileCantReadParam)));
    EXPECT_TRUE(logged(*c.logTextView, said(c3, keys::FileNotNecessary)));
    EXPECT_TRUE(c.changeButton->isEnabled());
}

// The rows the run takes off the list leave the user's selection alone:
// none is made, none moves to another path, and Remove follows the user's.
struct SelectionCase {
    const char *name;
    // The file the user selected before the run; none when empty.
    const char *selected;
    // What the table shows after the run has removed a.X3F, then c.X3F
    // and d.X3F: the selected file, and whether Remove is enabled.
    std::vector<std::pair<std::string, bool>> afterEachRemoval;
};

void PrintTo(const SelectionCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class RunRemovalTest : public RunTest, public ::testing::WithParamInterface<SelectionCase> {};

INSTANTIATE_TEST_SUITE_P(
    Selections, RunRemovalTest,
    ::testing::Values(SelectionCase{"None", "", {{"", false}, {"", false}, {"", false}}},
                      SelectionCase{"OnALaterFileThatStays", "b.X3F",
                                    {{"b.X3F", true}, {"b.X3F", true}, {"b.X3F", true}}},
                      SelectionCase{"OnALaterFileThatGoes", "c.X3F", {{"c.X3F", true}, {"", false}, {"", false}}}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(RunRemovalTest, LeavesTheSelectionToTheUser)
{
    const SelectionCase &p = GetParam();
    writeFiles();
    X3FBuilder::withTime(u"1199000000").write(QFile::encodeName(photo("d.X3F")).toStdString());
    window->openPanelDidEnd(QDialog::Accepted, {photo("a.X3F"), photo("b.X3F"), photo("c.X3F"), photo("d.X3F")});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MyScrollView &table = *c.filenameTableView;
    table.setFocus();
    // The row with the focus frame, which the table gives the first row
    // when it gets the focus; the run's first removal takes it away.
    table.selectionModel()->setCurrentIndex(table.model()->index(0, 0), QItemSelectionModel::NoUpdate);
    if (*p.selected)
        selectRow(static_cast<int>(window->pathArray().indexOf(photo(QLatin1String(p.selected)))));
    ASSERT_EQ(table.selectionModel()->hasSelection(), *p.selected != '\0');

    std::vector<std::pair<std::string, bool>> seen;
    // Connected after the table and its selection, so called after them.
    QObject::connect(table.model(), &QAbstractItemModel::rowsRemoved, window.get(), [&] {
        const int row = selectedRow();
        seen.emplace_back(row < 0 ? std::string() : QFileInfo(window->pathArray().at(row)).fileName().toStdString(),
                          c.removeButton->isEnabled());
    });
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && seen.size() >= p.afterEachRemoval.size(); }));
    ASSERT_EQ(window->pathArray(), QStringList{photo("b.X3F")});
    EXPECT_EQ(seen, p.afterEachRemoval);
}

// What the window shows of a run besides the log's lines about each file:
// the progress in its title (and so in the task bar), the box changed
// mid-run, and at the end the counts in the log and the status bar.
TEST_F(RunningWindowTest, TitleBackupChangeAndSummary)
{
    buildWindow(slowTiming());
    writeFiles();
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    const QString title = window->windowTitle();
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    c.changeButton->click();
    EXPECT_EQ(window->windowTitle(), title) << "no progress before the first file is done";
    ASSERT_TRUE(waitUntil([&] { return logged(*c.logTextView, said(a, keys::FileEnd)); }));
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == QStringLiteral("33% – ") + title; }))
        << window->windowTitle().toStdString();
    // Cleared while the run pauses after the first file: the second is the
    // first treated without a backup.
    c.backupCheckBox->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));

    const QStringList messages = logMessages(*c.logTextView);
    const qsizetype changed = messages.indexOf(said(b, keys::BackupTurnedOff));
    ASSERT_GE(changed, 0) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.indexOf(said(b, keys::FileStart)), changed + 1);
    const QString summary = runSummary({.corrected = 1, .unchanged = 1, .failed = 1});
    EXPECT_EQ(messages.last(), summary);
    EXPECT_EQ(window->statusBar()->currentMessage(), summary);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_FALSE(QFile::exists(photo("b.old")));
}

// A name may hold a line feed; printed as it is, it would add a line that
// reads as the log's own, here another file's success.
TEST_F(RunningWindowTest, ANameCannotPrintALineOfItsOwn)
{
    const QString forged = photo(QStringLiteral("x\nIMG0001.X3F was corrected.\ty.X3F"));
    X3FBuilder broken;
    broken.withPropEntry = false;
    broken.write(QFile::encodeName(forged).toStdString());
    window->openPanelDidEnd(QDialog::Accepted, {forged});
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));

    const QString shown = shownPath(forged);
    EXPECT_TRUE(shown.endsWith(QLatin1String("/x\\nIMG0001.X3F was corrected.\\ty.X3F"))) << shown.toStdString();
    EXPECT_EQ(logMessages(*c.logTextView),
              (QStringList{MessageCatalogue::text(keys::ConvertStart), said(shown, keys::FileStart),
                           said(shown, keys::FileCantReadParam), said(shown, keys::FileCancel),
                           MessageCatalogue::text(keys::ConvertComplete), runSummary({.failed = 1})}));
    EXPECT_EQ(window->pathArray(), QStringList{forged}) << "the list keeps the name as it is";
}

TEST_F(RunningWindowTest, ClosingStopsTheRunAfterTheCurrentFile)
{
    buildWindow(slowTiming());
    writeFiles();
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    const std::vector<std::uint8_t> untouched = readBytes(QFile::encodeName(c3).toStdString());
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    window->show();
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return logged(*c.logTextView, said(a, keys::FileEnd)); }));

    window->close();
    EXPECT_FALSE(window->isVisible()) << "the window goes at once";
    // The pause after a file gives way to the stop at once.
    ASSERT_TRUE(waitUntil([&] { return !window->isConvThreadWorking(); }, 1000));
    const QStringList messages = logMessages(*c.logTextView);
    EXPECT_FALSE(messages.contains(said(b, keys::FileStart)));
    EXPECT_FALSE(messages.contains(said(c3, keys::FileStart)));
    EXPECT_EQ(readBytes(QFile::encodeName(b).toStdString()), brokenBytes);
    EXPECT_EQ(readBytes(QFile::encodeName(c3).toStdString()), untouched);
    EXPECT_EQ(timeDigits(a, wrongLayout), QString::fromLatin1(correctedDigits)) << "the file being treated was finished";
}

} // namespace
} // namespace x3f::testing
