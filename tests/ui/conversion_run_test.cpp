#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/run_summary.h"
#include "batch/shown_path.h"
#include "batch/undo_lines.h"
#include "window_test.h"
#include "tests/support/x3f_fixture.h"
#include "tests/disk/scratch_volume.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <system_error>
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
    // Each file's lines, then one that says what became of it and why.
    EXPECT_EQ(logMessages(*c.logTextView),
              (QStringList{MessageCatalogue::text(keys::ConvertStart), said(a, keys::FileStart), said(a, keys::FileEnd),
                           a + QStringLiteral(": TIME 1199000000 (2007-12-30 07:33:20 UTC) became 1199145600 "
                                              "(2008-01-01 00:00:00 UTC)"),
                           said(b, keys::FileStart), said(b, keys::FileCantReadParam), said(b, keys::FileCancel),
                           b + QStringLiteral(": no PROP entry in the section directory"),
                           said(c3, keys::FileStart), said(c3, keys::FileNotNecessary), said(c3, keys::FileCancel),
                           c3 + QStringLiteral(": TIME 1199145600 (2008-01-01 00:00:00 UTC) already equals the Exif "
                                               "date"),
                           MessageCatalogue::text(keys::ConvertComplete),
                           runSummary({.corrected = 1, .alreadyRight = 1, .failed = 1})}));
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

// Every file done leaves an empty list, and nothing for Change to start.
TEST_F(RunTest, ARunThatEmptiesTheListLeavesChangeOff)
{
    writeFiles();
    const QString a = photo("a.X3F"), c3 = photo("c.X3F");
    window->openPanelDidEnd(QDialog::Accepted, {a, c3});
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    EXPECT_TRUE(window->pathArray().isEmpty());
    EXPECT_FALSE(c.changeButton->isEnabled());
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
    // The worker posts the file's lines and its removal from the list one
    // after the other, so a slow machine may show the one before the other.
    ASSERT_TRUE(waitUntil([&] {
        return logged(*c.logTextView, said(a, keys::FileEnd)) && !window->pathArray().contains(a);
    }));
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
    EXPECT_EQ(logMessages(*c.logTextView)
                  .count(QStringLiteral("Not added, as a run is in progress: the files dragged onto the window. Drop "
                                        "them again once the run is over.")),
              1)
        << "a refused drop said nothing";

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

// Whatever the user does to the list during a run, Change and Add stay off
// until it ends; the open dialog's end, which offers Change whenever the
// list holds a file, offered it in the middle of the run.
TEST_F(RunningWindowTest, NoEditOfTheListOffersChangeOrAddDuringARun)
{
    buildWindow(slowTiming());
    writeFiles();
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    c.changeButton->click();
    ASSERT_TRUE(window->isConvThreadWorking());
    const std::vector<std::pair<const char *, std::function<void()>>> edits{
        {"open dialog accepted", [&] { window->openPanelDidEnd(QDialog::Accepted, {photo("d.X3F")}); }},
        {"open dialog cancelled", [&] { window->openPanelDidEnd(QDialog::Rejected, {}); }},
        {"a row selected", [&] { selectRow(0); }},
        {"Remove", [&] { c.removeButton->click(); }},
        {"Clear List", [&] { window->findChild<QAction *>(QStringLiteral("clearListAction"))->trigger(); }},
        {"open dialog accepted again", [&] { window->openPanelDidEnd(QDialog::Accepted, {b}); }},
    };
    for (const auto &[name, edit] : edits) {
        edit();
        ASSERT_TRUE(window->isConvThreadWorking()) << name;
        EXPECT_FALSE(c.changeButton->isEnabled()) << name;
        EXPECT_FALSE(c.addButton->isEnabled()) << name;
        EXPECT_FALSE(c.addAction->isEnabled()) << name;
        EXPECT_TRUE(c.backupCheckBox->isEnabled()) << name;
    }
    ASSERT_TRUE(waitUntil([&] { return !window->isConvThreadWorking(); }));
    EXPECT_TRUE(c.addButton->isEnabled());
    EXPECT_EQ(window->pathArray(), QStringList{b});
    EXPECT_TRUE(c.changeButton->isEnabled()) << "a run ended with a file left to change";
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
    const QString summary = runSummary({.corrected = 1, .alreadyRight = 1, .failed = 1});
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
                           shown + QStringLiteral(": no PROP entry in the section directory"),
                           MessageCatalogue::text(keys::ConvertComplete), runSummary({.failed = 1})}));
    EXPECT_EQ(window->pathArray(), QStringList{forged}) << "the list keeps the name as it is";
}

// The answer to the question that closing the window asks during a run.
void answerStopQuestion(MainWindowController &window, bool stop)
{
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = window.findChild<QMessageBox *>(QStringLiteral("stopQuestion"))); }, 5000))
        << "closing during a run asks nothing";
    for (QAbstractButton *button : box->buttons()) {
        if ((box->buttonRole(button) == QMessageBox::AcceptRole) == stop) {
            button->click();
            return;
        }
    }
    FAIL() << "no button to answer with";
}

TEST_F(RunningWindowTest, ClosingAsksThenStopsTheRunAfterTheCurrentFile)
{
    buildWindow(slowTiming());
    writeFiles();
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    const std::vector<std::uint8_t> untouched = readBytes(QFile::encodeName(c3).toStdString());
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    window->show();
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return logged(*c.logTextView, said(a, keys::FileEnd)); }));

    // Kept: the run goes on.
    window->close();
    ASSERT_NO_FATAL_FAILURE(answerStopQuestion(*window, false));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isConvThreadWorking());

    c.quitButton->click();
    ASSERT_NO_FATAL_FAILURE(answerStopQuestion(*window, true));
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }, 1000)) << "the window goes at once";
    // The pause after a file gives way to the stop at once.
    ASSERT_TRUE(waitUntil([&] { return !window->isConvThreadWorking(); }, 1000));
    const QStringList messages = logMessages(*c.logTextView);
    EXPECT_FALSE(messages.contains(said(b, keys::FileStart)));
    EXPECT_FALSE(messages.contains(said(c3, keys::FileStart)));
    EXPECT_EQ(readBytes(QFile::encodeName(b).toStdString()), brokenBytes);
    EXPECT_EQ(readBytes(QFile::encodeName(c3).toStdString()), untouched);
    EXPECT_EQ(timeDigits(a, wrongLayout), QString::fromLatin1(correctedDigits)) << "the file being treated was finished";
}

// Seen under X: a run that ended by itself left the question saying it was
// still in progress. The question goes with the run; the window stays.
TEST_F(RunningWindowTest, ARunThatEndsWhileTheUserIsAskedTakesTheQuestionAway)
{
    buildWindow(slowTiming());
    writeFiles();
    const QString a = photo("a.X3F");
    window->openPanelDidEnd(QDialog::Accepted, {a});
    window->show();
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return logged(*c.logTextView, said(a, keys::FileEnd)); }));
    window->close();
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QMessageBox *>(QStringLiteral("stopQuestion")); }));

    ASSERT_TRUE(waitUntil([&] { return !window->isConvThreadWorking(); }, 5000));
    const auto asked = [&] {
        const auto *box = window->findChild<QMessageBox *>(QStringLiteral("stopQuestion"));
        return box && box->isVisible();
    };
    EXPECT_TRUE(waitUntil([&] { return !asked(); }, 1000)) << "the question outlives the run";
    EXPECT_TRUE(window->isVisible());
}

// Stop, from its button or from Escape, ends the run once the file in hand
// is done; the window stays, and the list keeps the files not started.
class StopTest : public RunTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(From, StopTest, ::testing::Bool(),
                         [](const auto &tested) { return tested.param ? "Escape" : "Button"; });

TEST_P(StopTest, EndsTheRunAfterTheFileInHand)
{
    buildWindow(slowTiming());
    writeFiles();
    auto *stop = window->findChild<QPushButton *>(QStringLiteral("stopButton"));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled()) << "nothing to stop";
    const QString a = photo("a.X3F"), b = photo("b.X3F"), c3 = photo("c.X3F");
    window->openPanelDidEnd(QDialog::Accepted, {a, b, c3});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    c.changeButton->click();
    EXPECT_TRUE(stop->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return logged(*c.logTextView, said(a, keys::FileEnd)); }));

    if (GetParam())
        QTest::keyClick(c.filenameTableView, Qt::Key_Escape);
    else
        stop->click();
    EXPECT_FALSE(stop->isEnabled()) << "asked once";
    ASSERT_TRUE(waitUntil([&] { return !window->isConvThreadWorking() && c.addButton->isEnabled(); }, 1000))
        << "the pause gives way to the stop";
    EXPECT_TRUE(window->isVisible());
    const QStringList messages = logMessages(*c.logTextView);
    EXPECT_FALSE(messages.contains(said(b, keys::FileStart)));
    EXPECT_FALSE(messages.contains(MessageCatalogue::text(keys::ConvertComplete)));
    const QString summary = runSummary({.corrected = 1, .notStarted = 2});
    EXPECT_EQ(messages.last(), summary);
    EXPECT_EQ(window->statusBar()->currentMessage(), summary);
    EXPECT_EQ(window->pathArray(), (QStringList{b, c3}));
    EXPECT_EQ(readBytes(QFile::encodeName(b).toStdString()), brokenBytes);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(c.changeButton->isEnabled());
    EXPECT_TRUE(c.addButton->isEnabled());
}

// After each file's lines, one more says what became of it and why, in the
// user's language: a full disk, a read-only one, a file gone since it was
// added, one without an Exif date, one already right.
struct CauseLanguage {
    const char *name;
    QLocale::Language language;
    // The added line of each file, after its path.
    const char *fullDisk;
    const char *readOnly;
    const char *gone;
    const char *noExif;
    const char *alreadyRight;
    const char *noTime;
};

void PrintTo(const CauseLanguage &tested, std::ostream *out)
{
    *out << tested.name;
}

class CausesInTheLogTest : public RunTest, public ::testing::WithParamInterface<CauseLanguage> {};

INSTANTIATE_TEST_SUITE_P(
    Languages, CausesInTheLogTest,
    ::testing::Values(
        CauseLanguage{"English", QLocale::English,
                      ": no space left on the disk while writing the corrected copy; the backup IMG0001.old was kept",
                      ": the disk is read-only while opening the file",
                      ": no such file or directory while opening the file", ": no Exif block in the preview",
                      ": TIME 1199145600 (2008-01-01 00:00:00 UTC) already equals the Exif date",
                      ": this file has no TIME property to correct; files of X3F 4.x cameras carry none"},
        CauseLanguage{"Japanese", QLocale::Japanese,
                      ": 修正したコピーの書き込み中に、ディスクの空き容量がなくなりました。バックアップ IMG0001.old "
                      "は残してあります",
                      ": ファイルを開く処理中に、ディスクが読み取り専用でした",
                      ": ファイルを開く処理中に、ファイルまたはフォルダーが見つかりませんでした",
                      ": プレビューに Exif ブロックがありません",
                      ": TIME 1199145600 (2008-01-01 00:00:00 UTC) はすでに Exif の日時と同じです",
                      ": このファイルには修正する TIME プロパティがありません。X3F 4.x "
                      "のカメラのファイルにはもともとありません"}),
    [](const auto &tested) { return std::string(tested.param.name); });

// Whether `lines` stand in `log` one right after the other.
bool inARow(const QStringList &log, const QStringList &lines)
{
    for (qsizetype at = 0; at + lines.size() <= log.size(); ++at) {
        if (log.mid(at, lines.size()) == lines)
            return true;
    }
    return false;
}

TEST_P(CausesInTheLogTest, EachFileEndsWithWhatBecameOfIt)
{
    const CauseLanguage &p = GetParam();
    QTranslator translator;
    if (p.language != QLocale::English) {
        ASSERT_TRUE(translator.load(QLocale(p.language), QStringLiteral("x3f-timefix"), QStringLiteral("_"),
                                    QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&translator);
    }
    const auto native = [](const QString &path) { return QFile::encodeName(path).toStdString(); };

    // A volume with room for the file and its backup, but not for the
    // corrected copy as well.
    const QString full = photo(QStringLiteral("full"));
    const ScratchVolume fullVolume = ScratchVolume::tmpfs(native(full), "size=64k,mode=0755");
    if (!fullVolume.mounted())
        GTEST_SKIP() << fullVolume.error();
    X3FBuilder large = X3FBuilder::needingCorrection();
    large.rawDataBytes = 28 << 10;
    const QString onFullDisk = full + QStringLiteral("/IMG0001.X3F");
    large.write(native(onFullDisk));
    // A folder seen through a read-only mount.
    const QString writable = photo(QStringLiteral("writable"));
    QDir().mkpath(writable);
    X3FBuilder::needingCorrection().write(native(writable + QStringLiteral("/IMG0002.X3F")));
    const QString readOnly = photo(QStringLiteral("read-only"));
    const ScratchVolume readOnlyVolume = ScratchVolume::readOnlyBind(native(writable), native(readOnly));
    if (!readOnlyVolume.mounted())
        GTEST_SKIP() << readOnlyVolume.error();
    const QString onReadOnlyDisk = readOnly + QStringLiteral("/IMG0002.X3F");
    const QString gone = photo(QStringLiteral("gone.X3F"));
    X3FBuilder::needingCorrection().write(native(gone));
    X3FBuilder noPreview = X3FBuilder::needingCorrection();
    noPreview.withPreview = false;
    const QString noExif = photo(QStringLiteral("no-exif.X3F"));
    noPreview.write(native(noExif));
    const QString same = photo(QStringLiteral("same.X3F"));
    X3FBuilder().write(native(same));
    const QString quattro = photo(QStringLiteral("quattro.X3F"));
    X3FBuilder::ofGeneration(0x00040001).write(native(quattro));

    window->openPanelDidEnd(QDialog::Accepted, {onFullDisk, onReadOnlyDisk, gone, noExif, same, quattro});
    ASSERT_TRUE(QFile::remove(gone));
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    QCoreApplication::removeTranslator(&translator);

    const QStringList log = logMessages(*c.logTextView);
    const auto lines = [&](const QString &path, std::initializer_list<const char *> keys, const char *added) {
        QStringList expected;
        for (const char *key : keys)
            expected.append(said(path, key));
        expected.append(path + QString::fromUtf8(added));
        return expected;
    };
    // The keys' texts were those of the language when the lines were made.
    if (p.language != QLocale::English)
        QCoreApplication::installTranslator(&translator);
    const QStringList fullDisk = lines(onFullDisk, {keys::FileCantReadParam, keys::FileCancel}, p.fullDisk);
    const QStringList readOnlyDisk = lines(onReadOnlyDisk, {keys::FileX3F_IS_READONLY, keys::FileCancel}, p.readOnly);
    const QStringList goneFile = lines(gone, {keys::FileX3F_CANNOT_READ, keys::FileCancel}, p.gone);
    const QStringList noExifFile = lines(noExif, {keys::FileNotNecessary, keys::FileCancel}, p.noExif);
    const QStringList sameFile = lines(same, {keys::FileNotNecessary, keys::FileCancel}, p.alreadyRight);
    const QStringList quattroFile = lines(quattro, {keys::FileNotNecessary, keys::FileCancel}, p.noTime);
    // The file without a usable date is counted apart from the one already
    // right: it may want the photographer's attention; and the one with no
    // TIME apart from both.
    const QString summary = runSummary({.alreadyRight = 1, .noExifDate = 1, .failed = 3, .noTimeToCorrect = 1});
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(log.last(), summary);
    EXPECT_TRUE(inARow(log, fullDisk)) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(inARow(log, readOnlyDisk)) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(inARow(log, goneFile)) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(inARow(log, noExifFile)) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(inARow(log, sameFile)) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(inARow(log, quattroFile)) << log.join(QLatin1Char('\n')).toStdString();

    // The files are as they were, and the backup the log speaks of is there.
    EXPECT_TRUE(QFile::exists(full + QStringLiteral("/IMG0001.old")));
    EXPECT_EQ(window->pathArray(), (QStringList{onFullDisk, onReadOnlyDisk, gone}));
}

// What the disk layer noticed about a file follows the file's own lines, in
// the user's language: here, that its other hard link still shows it as it
// was. The name carries a line feed, shown escaped.
struct NoteLanguage {
    const char *name;
    QLocale::Language language;
    const char *otherNames; // after the path
};

void PrintTo(const NoteLanguage &tested, std::ostream *out)
{
    *out << tested.name;
}

class DiskNotesInTheLogTest : public RunTest, public ::testing::WithParamInterface<NoteLanguage> {};

INSTANTIATE_TEST_SUITE_P(
    Languages, DiskNotesInTheLogTest,
    ::testing::Values(
        NoteLanguage{"English", QLocale::English,
                     " has other names (hard links); they still show the file as it was."},
        NoteLanguage{"Japanese", QLocale::Japanese,
                     " には別の名前 (ハードリンク) があります。そちらは元の内容のままです。"}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(DiskNotesInTheLogTest, ANoteFollowsItsFilesLines)
{
    const NoteLanguage &p = GetParam();
    const QString linked = photo(QStringLiteral("IMG\n0001.X3F"));
    const QString plain = photo(QStringLiteral("IMG0002.X3F"));
    X3FBuilder::needingCorrection().write(QFile::encodeName(linked).toStdString());
    X3FBuilder::needingCorrection().write(QFile::encodeName(plain).toStdString());
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(photo(QStringLiteral("other name.X3F"))).constData()),
              0);
    QTranslator translator;
    if (p.language != QLocale::English) {
        ASSERT_TRUE(translator.load(QLocale(p.language), QStringLiteral("x3f-timefix"), QStringLiteral("_"),
                                    QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&translator);
    }
    window->openPanelDidEnd(QDialog::Accepted, {linked, plain});
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    const QString fileEnd = said(shownPath(linked), keys::FileEnd);
    const QString nextStart = said(shownPath(plain), keys::FileStart);
    QCoreApplication::removeTranslator(&translator);

    const QStringList log = logMessages(*c.logTextView);
    const QString note = shownPath(linked) + QString::fromUtf8(p.otherNames);
    const auto shown = [&] { return log.join(QLatin1Char('\n')).toStdString(); };
    ASSERT_EQ(log.count(note), 1) << shown();
    const qsizetype at = log.indexOf(note);
    // The file's end, the line that says how its TIME changed, the note, and
    // only then the next file.
    ASSERT_GE(at, 2) << shown();
    EXPECT_EQ(log[at - 2].toStdString(), fileEnd.toStdString()) << shown();
    EXPECT_TRUE(log[at - 1].startsWith(shownPath(linked) + QStringLiteral(": TIME "))) << shown();
    ASSERT_LT(at + 1, log.size()) << shown();
    EXPECT_EQ(log[at + 1].toStdString(), nextStart.toStdString()) << shown();
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(shownPath(plain) + QString::fromUtf8(p.otherNames)))
        << "a note about a file that has no other name";
}

// The record of a run that could not be written is said once, with its
// cause, at the end of the run, not again for each file.
TEST_F(RunningWindowTest, ARecordNotWrittenIsSaidOnce)
{
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    const QString state = photo(QStringLiteral("state"));
    writeBytes(QFile::encodeName(state).toStdString(), {0});
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    const QString a = photo(QStringLiteral("a.X3F")), b = photo(QStringLiteral("b.X3F"));
    X3FBuilder::needingCorrection().write(QFile::encodeName(a).toStdString());
    X3FBuilder::needingCorrection().write(QFile::encodeName(b).toStdString());
    window->openPanelDidEnd(QDialog::Accepted, {a, b});
    c.changeButton->click();
    const bool ended = waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); });
    qputenv("XDG_STATE_HOME", previous);
    ASSERT_TRUE(ended);

    const QStringList log = logMessages(*c.logTextView);
    const auto shown = [&] { return log.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(log.count(runNotRecordedMessage(std::make_error_code(std::errc::not_a_directory))), 1) << shown();
    EXPECT_EQ(log.filter(QStringLiteral("record")).size(), 1) << shown();
    EXPECT_EQ(window->pathArray(), QStringList{}) << "both files were corrected all the same";
}

} // namespace
} // namespace x3f::testing
