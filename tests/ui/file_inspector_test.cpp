// The background look at the listed files and the status column it fills.

#include "batch/message_catalogue.h"
#include "disk/posix_file_services.h"
#include "ui/file_inspector.h"
#include "ui/file_list_model.h"
#include "window_test.h"
#include "tests/support/fault_injector.h"
#include "tests/support/x3f_fixture.h"
#include "tests/disk/scratch_volume.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace x3f::testing {
namespace {

// QFile::encodeName gives the bytes the platform's own file calls take, so a path held as QString
// in the window names the same file for helpers that take std::string, such as X3FBuilder::write
// and readBytes.
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// data() without a role asks for Qt::DisplayRole, so this is the text a view would draw for the
// cell.
QString cell(const QAbstractItemModel &model, int row, int column)
{
    return model.index(row, column).data().toString();
}

// A file of each kind, and what its row says once it has been looked at.
struct StatusCase {
    // Becomes the last part of the test's name through the generator lambda below, so it must be
    // unique in the suite and hold only characters that a test name may have.
    const char *name;
    // Gets the native path and may leave it without a file, as Missing does, so the test body
    // checks that the file exists before reading it.
    std::function<void(const std::string &)> write;
    // The date columns are compared as UTF-8 text. A dash stands where the look found no value it
    // could show.
    const char *time;
    const char *exifDate;
    QString status;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of StatusCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const StatusCase &tested, std::ostream *out)
{
    *out << tested.name;
}

// WindowTest brings the window, its controls c and photo(); WithParamInterface adds only
// GetParam().
class StatusColumnTest : public WindowTest, public ::testing::WithParamInterface<StatusCase> {};

// In the first case TIME is 1 h 13 min 19 s, or 4399 s, later than the Exif date, so the row
// announces a correction. In the second the two are equal and nothing is to be done. The other
// cases lack one or both dates, and their status says why.
INSTANTIATE_TEST_SUITE_P(
    Files, StatusColumnTest,
    ::testing::Values(
        StatusCase{"NeedsCorrection", [](const std::string &path) { X3FBuilder::needingCorrection().write(path); },
                   "2008-01-01 01:13:19 UTC", "2008-01-01 00:00:00 UTC", QStringLiteral("Will be corrected")},
        StatusCase{"AlreadyRight", [](const std::string &path) { X3FBuilder().write(path); }, "2008-01-01 00:00:00 UTC",
                   "2008-01-01 00:00:00 UTC", QStringLiteral("Already right")},
        StatusCase{"NoExifDate",
                   [](const std::string &path) {
                       // Only the Exif date goes. TIME can still be read, so the Time column is
                       // filled and the dash is in the Exif column alone.
                       X3FBuilder builder;
                       builder.exifDate.reset();
                       builder.write(path);
                   },
                   "2008-01-01 00:00:00 UTC", "—",
                   QStringLiteral("No usable Exif date: no Exif date (DateTimeDigitized) in the preview")},
        StatusCase{"NoPropertyList",
                   [](const std::string &path) {
                       // The builder's Exif date stays in the file, yet both columns show a dash:
                       // without the property list the whole look counts as failed.
                       X3FBuilder builder;
                       builder.withPropEntry = false;
                       builder.write(path);
                   },
                   "—", "—",
                   QStringLiteral("Cannot be read: no PROP entry in the section directory")},
        StatusCase{"DateAfter2106",
                   [](const std::string &path) {
                       // An unsigned 32-bit count of seconds from 1970 runs out in February 2106,
                       // so a date in 2150 does not fit. The row shows no Exif date though the
                       // file has one, and still shows TIME.
                       X3FBuilder builder;
                       builder.exifDate = "2150:01:01 00:00:00";
                       builder.write(path);
                   },
                   "2008-01-01 00:00:00 UTC", "—",
                   QStringLiteral("No usable Exif date: the Exif date is after 2106 and cannot be stored in TIME")},
        StatusCase{"QuattroFile",
                   [](const std::string &path) { X3FBuilder::ofGeneration(0x00040001, true).write(path); }, "—", "—",
                   QStringLiteral("Nothing to correct: this file has no TIME property to correct; files of X3F 4.x "
                                  "cameras carry none")},
        StatusCase{"Missing", [](const std::string &) {}, "—", "—",
                   QStringLiteral("Cannot be read: no such file or directory while opening the file")}),
    [](const auto &tested) { return std::string(tested.param.name); });

// Each case writes its file first, adds it, and waits for the placeholder status to give way
// before it compares the whole row. The bytes taken before the look are then compared with those
// on disk.
TEST_P(StatusColumnTest, SaysWhatARunWouldDoAndChangesNothing)
{
    const StatusCase &p = GetParam();
    const QString path = photo(QStringLiteral("IMG0001.X3F"));
    p.write(native(path));
    // Stays empty for the case that writes no file; the comparison at the end is skipped then too.
    const std::vector<std::uint8_t> before = QFile::exists(path) ? readBytes(native(path)) : std::vector<std::uint8_t>{};
    const QAbstractItemModel &model = *c.filenameTableView->model();
    // An assertion, because with other columns the cell checks below would compare the wrong
    // texts.
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(FileListModel::StatusColumn, Qt::Horizontal).toString(), QStringLiteral("Status"));

    window->addFilePath(path);
    // The wait below ends as soon as the status differs from this same text, so both must change
    // together with the model's wording; otherwise the wait would end on the placeholder.
    EXPECT_EQ(cell(model, 0, FileListModel::StatusColumn), QStringLiteral("Checking…")) << "adding waits for nothing";
    ASSERT_TRUE(waitUntil([&] { return cell(model, 0, FileListModel::StatusColumn) != QStringLiteral("Checking…"); }));
    EXPECT_EQ(cell(model, 0, FileListModel::PathColumn), path);
    EXPECT_EQ(cell(model, 0, FileListModel::TimeColumn).toStdString(), p.time);
    EXPECT_EQ(cell(model, 0, FileListModel::ExifDateColumn).toStdString(), p.exifDate);
    EXPECT_EQ(cell(model, 0, FileListModel::StatusColumn).toStdString(), p.status.toStdString());
    if (QFile::exists(path)) {
        EXPECT_EQ(readBytes(native(path)), before) << "the look only reads";
    }
    // The look must not leave a file of this name beside the photo either.
    EXPECT_EQ(QFile::exists(photo(QStringLiteral("IMG0001.old"))), false);
}

// Each file is read once for as long as it is listed, and a file taken off
// the list before its turn is not read at all.
TEST(FileInspector, ReadsEachListedFileOnceAndNoneTakenOff)
{
    // Declared before the inspector, as is the list the callback fills, so both are destroyed
    // after it and a report cannot reach a dead object.
    QObject receiver;
    QStringList reported;
    // One call may bring several files, so the test counts paths and not calls.
    FileInspector inspector(&receiver, [&](const FileInspector::Found &found) {
        for (const auto &[path, inspection] : found)
            reported.append(path);
    });
    // Paused first, so that the changes to the queue below all happen before a read; otherwise b
    // might be read before it is forgotten.
    inspector.setPaused(true);
    // The list names a twice. With b forgotten and c queued again, what remains to read is a and
    // c: two reads. The test creates none of these files, as a failed look is counted and reported
    // too.
    inspector.inspect({"/p/a.X3F", "/p/b.X3F", "/p/c.X3F", "/p/a.X3F"});
    inspector.forget({"/p/b.X3F"});
    // Taken off and listed again while it waits: it waits twice in the
    // queue, and is read once.
    inspector.forget({"/p/c.X3F"});
    inspector.inspect({"/p/c.X3F"});
    // Long enough for a read that ignored the pause to show in the count.
    QTest::qWait(100);
    EXPECT_EQ(inspector.filesRead(), 0) << "paused, nothing is read";
    inspector.setPaused(false);
    // At least two, not exactly two: a report too many then ends the wait and fails the comparison
    // below with the paths shown, instead of running into the time limit.
    ASSERT_TRUE(waitUntil([&] { return reported.size() >= 2; }));
    // Gives a late third report, of b or of c again, time to arrive before the list is compared.
    QTest::qWait(100);
    // The order counts as well: files are read in the order they were listed.
    EXPECT_EQ(reported, (QStringList{"/p/a.X3F", "/p/c.X3F"}));
    EXPECT_EQ(inspector.filesRead(), 2);

    inspector.inspect({"/p/a.X3F", "/p/c.X3F"});
    QTest::qWait(100);
    EXPECT_EQ(inspector.filesRead(), 2) << "listed still, read already";
    // Forgetting a file also forgets that it was read, so the next inspect() queues it anew and
    // the count goes from 2 to 3.
    inspector.forget({"/p/a.X3F"});
    inspector.inspect({"/p/a.X3F"});
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 3; }));
    EXPECT_EQ(inspector.filesRead(), 3) << "listed again, read again";
}

// A read that stalls (a share whose server has gone quiet) holds neither
// the look's owner nor the window's Quit: the owner goes at once, and the
// thread, once its read returns, reports nothing.
TEST(FileInspector, GoesAtOnceWhileAReadStalls)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("share.X3F"));
    X3FBuilder::needingCorrection().write(native(path));
    // Shared by the test and the inspector's thread. The injector wraps the real services by
    // reference, so real must be declared before files. The mutex guards both flags, and the one
    // condition variable announces a change of either.
    struct Stalling {
        disk::PosixFileServices real;
        FaultInjector files{real};
        std::mutex lock;
        std::condition_variable wake;
        bool reading = false;
        bool released = false;
    };
    // Held by shared_ptr because the blocked thread outlives the inspector and still uses this
    // state when it wakes.
    auto stalling = std::make_shared<Stalling>();
    // The hook captures a plain pointer: a shared_ptr kept inside files would make the object own
    // itself, and it would never be freed.
    stalling->files.setHook([s = stalling.get()](FaultInjector::Operation operation, const std::string &) {
        // Other operations pass, so the thread gets as far as an opened file and stalls in the
        // middle of its work.
        if (operation != FaultInjector::Operation::Read)
            return;
        // The wait releases the mutex while it sleeps, which lets the test take it to set
        // released. Once that is set, later reads pass without stopping.
        std::unique_lock lock(s->lock);
        s->reading = true;
        s->wake.notify_all();
        s->wake.wait(lock, [s] { return s->released; });
    });
    // Outside the inner block, so a callback that came late would still count into a live
    // variable.
    int reports = 0;
    {
        QObject receiver;
        // The last argument uses shared_ptr's aliasing constructor: it points at files but shares
        // ownership of the whole Stalling object, so the mutex and the real services stay alive as
        // long as the thread holds it.
        auto inspector = std::make_unique<FileInspector>(&receiver, [&](const FileInspector::Found &) { ++reports; },
                                                         std::shared_ptr<FileServices>(stalling, &stalling->files));
        inspector->inspect({path});
        {
            // Until the thread is known to be inside the read, destroying the inspector would
            // prove nothing.
            std::unique_lock lock(stalling->lock);
            ASSERT_TRUE(stalling->wake.wait_for(lock, std::chrono::seconds(10), [&] { return stalling->reading; }));
        }
        const auto before = std::chrono::steady_clock::now();
        // A destructor that joined the thread would hang here for good, since released is set only
        // after this block.
        inspector.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "the owner waited for the read";
    }
    {
        // Set under the mutex, so the change cannot fall between the thread's test of the flag and
        // its going to sleep, where the wake-up would be lost.
        const std::lock_guard lock(stalling->lock);
        stalling->released = true;
    }
    stalling->wake.notify_all();
    // Time for the thread to finish its look and for the event loop to deliver a report, if one
    // were sent.
    QTest::qWait(300);
    EXPECT_EQ(reports, 0);
}

// The rows a run leaves say what became of their files; the run does not
// wait for the look, nor the look read files the run is treating.
TEST_F(WindowTest, RowsThatStayKeepTheirStatusAfterARun)
{
    const QString a = photo("a.X3F"), b = photo("b.X3F");
    X3FBuilder::needingCorrection().write(native(a));
    X3FBuilder broken;
    broken.withPropEntry = false;
    broken.write(native(b));
    window->openPanelDidEnd(QDialog::Accepted, {a, b});
    const QAbstractItemModel &model = *c.filenameTableView->model();
    // isInspected() is not part of the model interface. The cast is unchecked and holds only while
    // the view is given the FileListModel itself, with no proxy between.
    auto &list = static_cast<const FileListModel &>(model);
    // With both looks done nothing is left in the queue, so the count taken next can only grow by
    // a read the run should not cause.
    ASSERT_TRUE(waitUntil([&] { return list.isInspected(a) && list.isInspected(b); }));
    const qsizetype readBefore = window->inspector().filesRead();
    EXPECT_EQ(readBefore, 2);
    EXPECT_EQ(cell(model, 1, FileListModel::StatusColumn),
              QStringLiteral("Cannot be read: no PROP entry in the section directory"));
    c.changeButton->click();
    // Both conditions are needed: the worker has ended, and the window has taken note of it and
    // enabled its buttons again.
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    // The corrected file has left the list, so b moves up from row 1 to row 0, where it is looked
    // up from here on.
    ASSERT_EQ(window->pathArray(), QStringList{b});
    EXPECT_EQ(cell(model, 0, FileListModel::StatusColumn),
              QStringLiteral("Could not be corrected: no PROP entry in the section directory"));
    QTest::qWait(100);
    EXPECT_EQ(window->inspector().filesRead(), readBefore);

    // A file listed again after it left is looked at again: it changed.
    window->addFilePath(a);
    // Back in the list, a is expected in row 0, above b, which stayed.
    ASSERT_TRUE(waitUntil([&] { return list.isInspected(a); }));
    EXPECT_EQ(cell(model, 0, FileListModel::StatusColumn), QStringLiteral("Already right"));
}

// A card's folder renamed in the file manager after its files were listed:
// the run cannot find them, and their rows say so rather than what the look
// before the run expected.
TEST_F(WindowTest, RowsSayWhyARunCouldNotCorrectTheirFiles)
{
    const QString card = photo(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(card));
    const QStringList files{card + QStringLiteral("/a.X3F"), card + QStringLiteral("/b.X3F")};
    for (const QString &file : files)
        X3FBuilder::needingCorrection().write(native(file));
    window->openPanelDidEnd(QDialog::Accepted, files);
    const QAbstractItemModel &model = *c.filenameTableView->model();
    ASSERT_TRUE(waitUntil([&] { return cell(model, 1, FileListModel::StatusColumn) == QStringLiteral("Will be corrected"); }));
    // Renamed only once the look is done, so the rows still promise a correction when the run
    // starts.
    ASSERT_TRUE(QDir().rename(card, photo(QStringLiteral("card renamed"))));
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled() && !window->isConvThreadWorking(); }));
    // Nothing was corrected, so both files stay listed under their old paths.
    ASSERT_EQ(window->pathArray(), files);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(cell(model, row, FileListModel::StatusColumn).toStdString(),
                  "Could not be corrected: no such file or directory while opening the file");
}

// A listed file that changes on disk before Change is looked at again:
// one replaced in its folder at once, one rewritten in place when the
// window comes back to the front.
struct ChangedCase {
    const char *name;
    // True overwrites the bytes of the listed file; false puts another file under its name.
    bool inPlace;
};

void PrintTo(const ChangedCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class ChangedOnDiskTest : public WindowTest, public ::testing::WithParamInterface<ChangedCase> {};

INSTANTIATE_TEST_SUITE_P(Ways, ChangedOnDiskTest,
                         ::testing::Values(ChangedCase{"ReplacedInItsFolder", false}, ChangedCase{"RewrittenInPlace", true}),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(ChangedOnDiskTest, IsLookedAtAgain)
{
    // The replacement is made in the same folder, so that a rename is enough to put it in place.
    const QString a = photo("a.X3F"), other = photo("a.X3F.part");
    X3FBuilder::needingCorrection().write(native(a));
    window->addFilePath(a);
    const QAbstractItemModel &model = *c.filenameTableView->model();
    ASSERT_TRUE(waitUntil([&] { return cell(model, 0, FileListModel::StatusColumn) == QStringLiteral("Will be corrected"); }));
    if (GetParam().inPlace) {
        // Made elsewhere, so that nothing else happens in the folder.
        QTemporaryDir elsewhere;
        const std::string made = native(elsewhere.filePath(QStringLiteral("right.X3F")));
        X3FBuilder().write(made);
        const std::vector<std::uint8_t> right = readBytes(made);
        QFile file(a);
        // ReadWrite keeps the file's content and length, where WriteOnly alone would empty it
        // first.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(reinterpret_cast<const char *>(right.data()), qint64(right.size())), qint64(right.size()));
        file.close();
        QTest::qWait(400);
        // Sent directly, so the test does not depend on a window manager to take the focus away
        // and give it back.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.get(), &activate);
    } else {
        X3FBuilder().write(native(other));
        // QFile::rename refuses to replace an existing file, so the old one has to go first.
        ASSERT_TRUE(QFile::remove(a) && QFile::rename(other, a));
    }
    EXPECT_TRUE(waitUntil([&] { return cell(model, 0, FileListModel::StatusColumn) == QStringLiteral("Already right"); },
                          5000))
        << cell(model, 0, FileListModel::StatusColumn).toStdString();
}

// A file the run could read but not write back is not one it would
// correct, and its row says so, and why.
TEST_F(WindowTest, AFileOnAReadOnlyDiskCannotBeCorrected)
{
    // One folder under two paths: the file is written through the first and listed through the
    // second, where the mount forbids writing but not reading.
    const QString writable = photo(QStringLiteral("writable"));
    const QString readOnly = photo(QStringLiteral("read-only"));
    QDir().mkpath(writable);
    QDir().mkpath(readOnly);
    X3FBuilder::needingCorrection().write(native(writable + QStringLiteral("/IMG0001.X3F")));
    const ScratchVolume volume = ScratchVolume::readOnlyBind(native(writable), native(readOnly));
    // Mounting usually needs rights a test run may not have, so its failure skips the test.
    if (!volume.mounted())
        GTEST_SKIP() << volume.error();
    window->addFilePath(readOnly + QStringLiteral("/IMG0001.X3F"));
    const QAbstractItemModel &model = *c.filenameTableView->model();
    const auto &list = static_cast<const FileListModel &>(model);
    ASSERT_TRUE(waitUntil([&] { return list.isInspected(readOnly + QStringLiteral("/IMG0001.X3F")); }));
    EXPECT_EQ(cell(model, 0, FileListModel::StatusColumn).toStdString(),
              "Cannot be corrected: the disk is read-only while opening the file");
}

// What the row says of each refusal of the run's writes.
TEST(FileListModel, SaysWhyAFileCannotBeCorrected)
{
    using R = ConversionResult;
    using Step = FailureCause::Step;
    // With this rule set, the row names the folder and leaves out both the system's error text and
    // the step, as the two cases that use it show.
    const auto folder = [](Step step) {
        return FailureCause{step, std::error_code(EACCES, std::generic_category()),
                            FailureCause::Rule::FolderNotWritable};
    };
    // The result picks the opening words and the cause the rest: the same EACCES on opening gives
    // "Cannot be corrected" for NotWritable and "Cannot be read" for NotReadable. An empty cause
    // falls back to a general sentence for the result.
    const std::tuple<R, FailureCause, const char *> cases[] = {
        {R::NotWritable, FailureCause::at(Step::Open, EACCES),
         "Cannot be corrected: permission denied while opening the file"},
        {R::BackupOrTrashFailed, folder(Step::BackupCopy), "Cannot be corrected: the folder is not writable"},
        {R::WriteFailed, folder(Step::TemporaryFile), "Cannot be corrected: the folder is not writable"},
        {R::NotWritable, {}, "Cannot be corrected: the file is read-only."},
        {R::NotReadable, FailureCause::at(Step::Open, EACCES),
         "Cannot be read: permission denied while opening the file"},
    };
    for (const auto &[result, cause, expected] : cases) {
        QStringList paths{QStringLiteral("/p/IMG0001.X3F")};
        FileListModel model(paths, nullptr);
        ConversionOutcome inspection;
        inspection.result = result;
        inspection.cause = cause;
        // Hands the outcome straight to the model, with no inspector or thread involved, so the
        // cell can be read at once.
        model.setInspections({{paths.front(), inspection}});
        EXPECT_EQ(cell(model, 0, FileListModel::StatusColumn).toStdString(), expected);
    }
}

} // namespace
} // namespace x3f::testing
