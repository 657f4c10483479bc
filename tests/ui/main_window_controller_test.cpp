/*
 * Drives the main window through GoogleTest and Qt's test helpers and checks what a user would
 * meet: the listed paths, the selection, which buttons are enabled, and the dialogs, menus and
 * notes that open. Tests act on `window` and read its widgets through `c`, both from the
 * WindowTest fixture; families of similar cases are tables of structs fed to one TEST_P body.
 * Tests that check what outlives a window replace it with buildWindow() and look at the new one.
 * Process-wide state a test changes, such as the message handler, URL handlers, font or
 * translators, is undone at its end, since later tests may run in the same process.
 */
#include "window_test.h"
#include "batch/path_order.h"
#include "ui/file_list_model.h"
#include "ui/path_delegate.h"
#include "ui/window_translations.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <set>
#include <ostream>
#include <random>
#include <vector>

namespace x3f::testing {
namespace {

using MainWindowTest = WindowTest;

// The log's checks depend on their order: the empty log and the disabled Print are looked at
// first, then addLog() gives the log its first line and Print must become enabled.
TEST_F(MainWindowTest, StatesAfterSetUp)
{
    EXPECT_TRUE(c.addButton->isEnabled());
    EXPECT_TRUE(c.addAction->isEnabled());
    EXPECT_FALSE(c.removeButton->isEnabled());
    EXPECT_FALSE(c.changeButton->isEnabled());
    EXPECT_TRUE(c.backupCheckBox->isEnabled());
    EXPECT_TRUE(c.backupCheckBox->isChecked());
    EXPECT_EQ(c.progressBar->minimum(), 0);
    EXPECT_EQ(c.progressBar->maximum(), 100);
    EXPECT_EQ(c.progressBar->value(), 0);
    EXPECT_TRUE(c.progressText->text().isEmpty());
    EXPECT_TRUE(window->pathArray().isEmpty());
    EXPECT_FALSE(window->isConvThreadWorking());

    MyScrollView *table = c.filenameTableView;
    ASSERT_NE(table->model(), nullptr);
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(table->textElideMode(), Qt::ElideMiddle);
    EXPECT_TRUE(table->viewport()->acceptDrops()) << "drags arrive at the viewport";

    EXPECT_TRUE(c.logTextView->isReadOnly());
    EXPECT_EQ(c.logTextView->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(c.logTextView->toPlainText().isEmpty());
    EXPECT_FALSE(c.printLogAction->isEnabled()) << "an empty log has nothing to print";
    window->addLog(QStringLiteral("a line"));
    EXPECT_TRUE(c.printLogAction->isEnabled());

    EXPECT_EQ(c.printLogAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_FALSE(window->windowIcon().pixmap(QSize(48, 48)).isNull())
        << "the program's icon, drawn by Qt's SVG plugin (libqt6svg6)";
    EXPECT_EQ(c.quitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(MainWindowTest, TableShowsEachPathInItsRow)
{
    // The names are given in reverse alphabetical order on purpose, so a table that sorted what
    // the open dialog returned would show them in the wrong rows.
    const QStringList paths{photo("b.X3F"), photo("a.X3F")};
    window->openPanelDidEnd(QDialog::Accepted, paths);
    const QAbstractItemModel *model = c.filenameTableView->model();
    ASSERT_EQ(model->rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), paths[row]);
}

// Add, from its button or its menu item, with the list empty or not.
struct AddCase {
    const char *name;
    bool fromMenu;
    // Chooses how the test prepares the window. True means a list that was filled and then emptied
    // again, not one that never held a path, because that leaves Change enabled.
    bool listEmpty;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// of a failed case. Without it the report would show the bytes of the struct. The other case
// structs here have one for the same reason.
void PrintTo(const AddCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class AddDialogTest : public WindowTest, public ::testing::WithParamInterface<AddCase> {};

// The last argument turns each case's `name` into the suffix of the test's name. GoogleTest
// therefore needs the names to be unique within the suite and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, AddDialogTest,
                         ::testing::Values(AddCase{"ButtonOnEmptyList", false, true},
                                           AddCase{"ButtonOnListedFiles", false, false},
                                           AddCase{"MenuItemOnEmptyList", true, true},
                                           AddCase{"MenuItemOnListedFiles", true, false}),
                         [](const auto &tested) { return std::string(tested.param.name); });

// The names the open dialog lists in `folder` as ones to choose: shown and
// enabled. The dialog hides the files its filter refuses.
QStringList offeredNames(const QFileSystemModel &files, const QString &folder)
{
    QStringList names;
    const QModelIndex parent = files.index(folder);
    for (int row = 0; row < files.rowCount(parent); ++row) {
        const QModelIndex shown = files.index(row, 0, parent);
        // A file system model can either hide the files its name filter refuses or keep them in
        // view but disabled. Checking both flags leaves out the disabled ones too, so the result
        // doesn't depend on which of the two is in force.
        if ((files.flags(shown) & Qt::ItemIsEnabled) && (files.flags(shown) & Qt::ItemIsSelectable))
            names.append(files.fileName(shown));
    }
    // Sorted by name, so the caller can compare with a fixed list whatever order the model keeps
    // its rows in.
    names.sort();
    return names;
}

TEST_P(AddDialogTest, OpensQtsWindowModalDialogForX3FFilesInAnyCase)
{
    const AddCase &p = GetParam();
    // Three spellings of the extension that must be offered, and three names that must not:
    // another extension, X3F in the middle of the name, and an extension one letter off. The files
    // stay empty, because the filter goes by name.
    for (const char *name : {"a.X3F", "b.x3f", "c.X3f", "d.jpg", "e.X3F.jpg", "f.X3G"}) {
        QFile file(photo(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    if (p.listEmpty) {
        // As after a run that took every file off the list: Change is
        // enabled although there is nothing left to change.
        window->openPanelDidEnd(QDialog::Accepted, {photo("a.X3F")});
        window->removePath(photo("a.X3F"));
        ASSERT_TRUE(c.changeButton->isEnabled());
    } else {
        // setPathArray() leaves Change disabled although there are paths. Both branches thus start
        // with Change in the state opposite to what the list calls for, and the check after the
        // cancel shows that the cancel worked it out anew: enabled to disabled for the empty list,
        // disabled to enabled for the two paths.
        window->setPathArray({photo("z.X3F"), photo("y.X3F")});
        selectRow(1);
        ASSERT_FALSE(c.changeButton->isEnabled());
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    if (p.fromMenu)
        c.addAction->trigger();
    else
        c.addButton->click();
    EXPECT_EQ(selectedRow(), -1) << "Add deselects the rows";
    const QList<QFileDialog *> dialogs = window->findChildren<QFileDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    // A QPointer becomes null when its object is destroyed. The last check of the test waits for
    // that, which a plain pointer could not tell.
    const QPointer<QFileDialog> dialog = dialogs.front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog))
        << "a native dialog may match the pattern in one letter case only";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    const QString filter = dialog->nameFilters().front();
    EXPECT_TRUE(filter.endsWith(QLatin1String("(*.X3F)"))) << filter.toStdString();

    // The filter as the dialog applies it, in a folder of each kind of name.
    const auto *files = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(files, nullptr);
    // The spy has to exist before setDirectory(), or a folder loaded quickly would send its signal
    // unheard and the wait below would run out.
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog->setDirectory(photos.path());
    const QStringList x3fInEveryCase{"a.X3F", "b.x3f", "c.X3f"};
    // QFileSystemModel reads folders on a thread of its own, so the names arrive some time after
    // setDirectory(). The wait asks for the loaded signal of this very folder and for the exact
    // names together: a half-filled model doesn't pass, nor does a leftover from the folder shown
    // before.
    EXPECT_TRUE(waitUntil([&] {
        return loaded.contains(QVariantList{photos.path()}) && offeredNames(*files, photos.path()) == x3fInEveryCase;
    })) << offeredNames(*files, photos.path()).join(QLatin1Char(' ')).toStdString();

    dialog->reject();
    const QStringList listed = p.listEmpty ? QStringList{} : QStringList{photo("z.X3F"), photo("y.X3F")};
    EXPECT_EQ(window->pathArray(), listed) << "a cancel adds nothing";
    EXPECT_EQ(c.changeButton->isEnabled(), !p.listEmpty);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); })) << "each Add leaves a dialog behind";
}

// What the open dialog's end does with the list it leaves behind.
struct PanelCase {
    const char *name;
    QStringList before;
    int returnCode;
    QStringList chosen;
    QStringList after;
    bool changeEnabled;
    // Whether the bar goes back to 0 and its text is emptied. In the cases below this goes with
    // accepting the dialog, even when none of the chosen names is added; a cancel leaves the 100
    // in place.
    bool progressReset;
};

void PrintTo(const PanelCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class OpenPanelTest : public WindowTest, public ::testing::WithParamInterface<PanelCase> {};

// The same visible name spelt with one character, é, and with an e followed by a combining acute
// accent. Unicode treats the two as equivalent, but they are different strings and can name two
// files in one folder, so the list has to keep them apart.
const QString precomposed = QStringLiteral("/p/caf\u00e9.X3F");
const QString decomposed = QStringLiteral("/p/cafe\u0301.X3F");

// An accepted choice goes to the end of the list in the order chosen, and a path already listed
// leaves its old place. In SeveralListedMoveToTheEnd the list a, b, c, d meets the choice c, e, a:
// c and a are taken out, which leaves b, d, and the choice follows, giving b, d, c, e, a.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenPanelTest,
    ::testing::Values(
        PanelCase{"ChosenOrderKeptUnsorted", {}, QDialog::Accepted, {"/p/b.X3F", "/p/a.X3F"},
                  {"/p/b.X3F", "/p/a.X3F"}, true, true},
        PanelCase{"ExistingPathMovesToTheEnd", {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}, QDialog::Accepted,
                  {"/p/a.X3F"}, {"/p/b.X3F", "/p/c.X3F", "/p/a.X3F"}, true, true},
        PanelCase{"SeveralListedMoveToTheEnd", {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F", "/p/d.X3F"}, QDialog::Accepted,
                  {"/p/c.X3F", "/p/e.X3F", "/p/a.X3F"}, {"/p/b.X3F", "/p/d.X3F", "/p/c.X3F", "/p/e.X3F", "/p/a.X3F"},
                  true, true},
        PanelCase{"EquivalentSpellingIsAnotherFile", {precomposed, "/p/z.X3F"}, QDialog::Accepted, {decomposed},
                  {precomposed, "/p/z.X3F", decomposed}, true, true},
        PanelCase{"TypedNamesThatAreNotX3FAreNotAdded", {"/p/a.X3F"}, QDialog::Accepted,
                  {"/p/notes.jpg", "/p/b.x3f", "/p/IMG.X3F.old"}, {"/p/a.X3F", "/p/b.x3f"}, true, true},
        PanelCase{"OnlyTypedNamesThatAreNotX3F", {}, QDialog::Accepted, {"/p/notes.jpg"}, {}, false, true},
        PanelCase{"CancelAddsNothing", {"/p/a.X3F"}, QDialog::Rejected, {"/p/b.X3F"}, {"/p/a.X3F"}, true, false},
        PanelCase{"CancelOnEmptyList", {}, QDialog::Rejected, {"/p/b.X3F"}, {}, false, false}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(OpenPanelTest, EditsListAndChange)
{
    const PanelCase &p = GetParam();
    window->setPathArray(p.before);
    // Puts the bar at its end and gives it a text first, so that a reset, or the lack of one after
    // a cancel, can be seen.
    window->setProgress(100);
    window->openPanelDidEnd(p.returnCode, p.chosen);
    EXPECT_EQ(window->pathArray(), p.after);
    EXPECT_EQ(c.filenameTableView->verticalHeader()->count(), p.after.size());
    EXPECT_EQ(c.changeButton->isEnabled(), p.changeEnabled);
    EXPECT_EQ(c.progressBar->value(), p.progressReset ? 0 : 100);
    EXPECT_EQ(c.progressText->text().isEmpty(), p.progressReset);
}

TEST_F(MainWindowTest, CancelDisablesChangeOnceTheListIsEmpty)
{
    // As after a run that took every file off the list: Change is enabled
    // although there is nothing left to change.
    window->openPanelDidEnd(QDialog::Accepted, {photo("a.X3F")});
    window->removePath(photo("a.X3F"));
    ASSERT_TRUE(c.changeButton->isEnabled());
    // The result is Rejected and the choice is empty, so the list has no reason to change; what is
    // tested is that a cancel still sets Change from the list's present length.
    window->openPanelDidEnd(QDialog::Rejected, {});
    EXPECT_FALSE(c.changeButton->isEnabled());
}

// addFilePath, the way each dropped file enters the list.
struct InsertCase {
    const char *name;
    QStringList before;
    // The row selected before the insertion, or -1 for none; `selectedAfter` uses the same
    // convention.
    int selected;
    QString added;
    QStringList after;
    int selectedAfter;
};

void PrintTo(const InsertCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class SortedInsertionTest : public WindowTest, public ::testing::WithParamInterface<InsertCase> {};

// The order is case-sensitive and goes character by character: IMG10 comes before IMG9 because 1
// is less than 9. The selection belongs to a path, not to a row. In SelectionFollowsItsPathDown
// row 1 of a, c, d is c; b is inserted above it, and the selection must then be on row 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortedInsertionTest,
    ::testing::Values(
        InsertCase{"SortsWhatTheOpenPanelLeftUnsorted", {"/p/b.X3F", "/p/a.X3F"}, -1, "/p/c.X3F",
                   {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}, -1},
        InsertCase{"UpperCaseBeforeLowerCase", {"/p/a.X3F"}, -1, "/p/B.X3F", {"/p/B.X3F", "/p/a.X3F"}, -1},
        InsertCase{"DigitsComparedOneByOne", {"/p/IMG9.X3F"}, -1, "/p/IMG10.X3F", {"/p/IMG10.X3F", "/p/IMG9.X3F"},
                   -1},
        InsertCase{"SelectionFollowsItsPathDown", {"/p/a.X3F", "/p/c.X3F", "/p/d.X3F"}, 1, "/p/b.X3F",
                   {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F", "/p/d.X3F"}, 2},
        InsertCase{"SelectionKeptWhenAddedAfterIt", {"/p/a.X3F", "/p/b.X3F"}, 0, "/p/c.X3F",
                   {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}, 0},
        InsertCase{"SelectedPathAddedAgainStaysOnceAndSelected", {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}, 1,
                   "/p/b.X3F", {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}, 1},
        // Two files, side by side in a fixed order whichever came first.
        InsertCase{"EquivalentSpellingAddedAfter", {precomposed, "/p/z.X3F"}, 0, decomposed,
                   {decomposed, precomposed, "/p/z.X3F"}, 1},
        InsertCase{"EquivalentSpellingAddedBefore", {decomposed, "/p/z.X3F"}, 1, precomposed,
                   {decomposed, precomposed, "/p/z.X3F"}, 2}),
    [](const auto &tested) { return std::string(tested.param.name); });

// setPathArray() leaves Change disabled and setProgress() leaves a finished bar, so the last three
// checks show what addFilePath() itself does: it enables Change and clears the progress. The case
// that adds a listed path again expects this as well, although the list stays the same.
TEST_P(SortedInsertionTest, KeepsOrderAndSelection)
{
    const InsertCase &p = GetParam();
    window->setPathArray(p.before);
    selectRow(p.selected);
    window->setProgress(100);
    window->addFilePath(p.added);
    EXPECT_EQ(window->pathArray(), p.after);
    EXPECT_EQ(selectedRow(), p.selectedAfter);
    EXPECT_TRUE(c.changeButton->isEnabled());
    EXPECT_EQ(c.progressBar->value(), 0);
    EXPECT_TRUE(c.progressText->text().isEmpty());
}

// The two flags describe the buttons after the removal. Remove is then expected to be enabled as
// long as a path is left, even in the case where no row was selected, in which it was disabled
// before.
struct RemoveCase {
    const char *name;
    QStringList before;
    int selected;
    QStringList after;
    bool removeEnabled;
    bool changeEnabled;
};

void PrintTo(const RemoveCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class RemoveTest : public WindowTest, public ::testing::WithParamInterface<RemoveCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveTest,
    ::testing::Values(RemoveCase{"SelectedRowGoes", {"/p/a.X3F", "/p/b.X3F"}, 1, {"/p/a.X3F"}, true, true},
                      RemoveCase{"NoSelectionRemovesNothingButEnablesRemove", {"/p/a.X3F", "/p/b.X3F"}, -1,
                                 {"/p/a.X3F", "/p/b.X3F"}, true, true},
                      RemoveCase{"LastPathGoes", {"/p/a.X3F"}, 0, {}, false, false},
                      RemoveCase{"EmptyList", {}, -1, {}, false, false}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(RemoveTest, ButtonFollowsTheList)
{
    const RemoveCase &p = GetParam();
    window->setPathArray(p.before);
    selectRow(p.selected);
    EXPECT_EQ(c.removeButton->isEnabled(), p.selected >= 0) << "Remove follows the selection";
    // Called directly rather than through click(), because a disabled button ignores click() and
    // the cases without a selection would then test nothing.
    window->removeButtonPushed();
    EXPECT_EQ(window->pathArray(), p.after);
    EXPECT_EQ(c.removeButton->isEnabled(), p.removeEnabled);
    EXPECT_EQ(c.changeButton->isEnabled(), p.changeEnabled);
}

class RemoveKeyTest : public WindowTest, public ::testing::WithParamInterface<Qt::Key> {};

INSTANTIATE_TEST_SUITE_P(Keys, RemoveKeyTest, ::testing::Values(Qt::Key_Delete, Qt::Key_Backspace));

TEST_P(RemoveKeyTest, KeyInTheTableRemovesTheSelectedRow)
{
    window->setPathArray({"/p/a.X3F", "/p/b.X3F"});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A table that gets the focus can make its first row current without selecting it. The first
    // key press shows that the removal goes by the selection and not by the current row.
    c.filenameTableView->setFocus();
    QTest::keyClick(c.filenameTableView, GetParam());
    EXPECT_EQ(window->pathArray().size(), 2) << "nothing selected, nothing removed";
    selectRow(0);
    QTest::keyClick(c.filenameTableView, GetParam());
    EXPECT_EQ(window->pathArray(), QStringList{"/p/b.X3F"});
}

// Tab and Shift+Tab take the focus through the controls in reading order,
// around and around; in the table the arrows move the row.
TEST_F(MainWindowTest, TabWalksTheControlsAndTheArrowsWalkTheRows)
{
    // The paths come in through the open dialog's end because that enables Change, which
    // setPathArray() doesn't. Tab skips disabled widgets, so Change has to be enabled to appear in
    // the walk.
    window->openPanelDidEnd(QDialog::Accepted, {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"});
    window->show();
    // Exposed isn't enough here: QApplication::focusWidget() needs an active window, and the walk
    // sends its keys to whatever that returns.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    c.filenameTableView->setFocus();
    selectRow(0);
    ASSERT_TRUE(c.removeButton->isEnabled() && c.changeButton->isEnabled());

    QTest::keyClick(c.filenameTableView, Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 1);
    QTest::keyClick(c.filenameTableView, Qt::Key_Up);
    EXPECT_EQ(selectedRow(), 0);

    // The first-run note is shown: Tab reaches its Got it. The split
    // between the list and the log is a Qt handle, named by its class.
    const QStringList readingOrder{"addButton",    "removeButton", "backupCheckBox", "changeButton",
                                   "qt_splithandle_", "logTextView", "quitButton",   "firstRunNote",
                                   "filenameTableView"};
    // Presses Tab once for each name in `readingOrder`, sending the key to the widget that has the
    // focus at that moment, and notes the object name of the one that gets it. The walk starts at
    // the table, so the ninth press has to arrive there again. Joining the names into one string
    // makes a failure show both walks whole.
    const auto walk = [&](Qt::KeyboardModifiers modifiers) {
        QStringList visited;
        for (qsizetype i = 0; i < readingOrder.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        return visited.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(walk(Qt::NoModifier), readingOrder.join(QLatin1Char(' ')).toStdString());
    // The walk back also starts at the table, the last name in `readingOrder`. The reversed list
    // therefore skips that name, runs from firstRunNote to addButton, and has the table put at its
    // end, where the ninth press arrives.
    QStringList backwards(readingOrder.crbegin() + 1, readingOrder.crend());
    backwards.append(readingOrder.back());
    EXPECT_EQ(walk(Qt::ShiftModifier), backwards.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(selectedRow(), 0) << "Tab did not move the row";
}

TEST_F(MainWindowTest, RemovePathOfAnUnknownPathChangesNothing)
{
    window->setPathArray({"/p/a.X3F"});
    window->removePath("/p/z.X3F");
    EXPECT_EQ(window->pathArray(), QStringList{"/p/a.X3F"});
}

// The model tester reports each broken rule of QAbstractItemModel as a
// warning in its own category.
std::vector<QString> modelFailures;
// A Qt message handler is a plain function pointer and can't capture anything, which is why the
// messages are gathered in a variable outside the tests. While it is installed, messages of other
// categories are dropped, not passed on. A context may come without a category, so that is tested
// before the comparison.
void collectModelFailures(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "qt.modeltest")
        modelFailures.push_back(message);
}

TEST_F(MainWindowTest, TableModelKeepsTheRulesThroughEveryEdit)
{
    // The steps build on each other. The open dialog leaves d, b, a with b selected; the insertion
    // of c sorts them to a, b, c, d; accepting a again makes b, c, d, a; Remove takes b, and
    // removePath() takes d. Then a new list replaces what is left and is emptied path by path, so
    // the tester also sees the model go down to no rows.
    const std::vector<std::pair<const char *, std::function<void()>>> steps{
        {"open panel", [&] { window->openPanelDidEnd(QDialog::Accepted, {"/p/d.X3F", "/p/b.X3F", "/p/a.X3F"}); }},
        {"select", [&] { selectRow(1); }},
        {"sorted insertion", [&] { window->addFilePath("/p/c.X3F"); }},
        {"insertion of a listed path", [&] { window->addFilePath("/p/b.X3F"); }},
        {"open panel moves to the end", [&] { window->openPanelDidEnd(QDialog::Accepted, {"/p/a.X3F"}); }},
        {"Remove", [&] { window->removeButtonPushed(); }},
        {"removePath", [&] { window->removePath("/p/d.X3F"); }},
        {"setPathArray", [&] { window->setPathArray({"/p/x.X3F", "/p/y.X3F"}); }},
        {"the status column filled in", [&] {
             // The cast is unchecked, so it holds only while the table shows a FileListModel
             // itself and not a proxy around one.
             const auto &model = static_cast<const FileListModel &>(*c.filenameTableView->model());
             // The files may be inspected after setPathArray() has returned. Waiting here keeps
             // the changes this makes to the model inside the time the tester is watching.
             EXPECT_TRUE(waitUntil([&] { return model.isInspected("/p/x.X3F") && model.isInspected("/p/y.X3F"); }));
         }},
        {"remove the rest", [&] {
             window->removePath("/p/x.X3F");
             window->removePath("/p/y.X3F");
         }},
    };
    // The vector is shared with another test, so what that one may have left is cleared before the
    // handler starts to fill it.
    modelFailures.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectModelFailures);
    {
        // The tester runs its first checks as soon as it is made, so the handler is installed
        // before it. The inner scope ends the tester before the handler is put back, which leaves
        // no check whose warning would go elsewhere. Warning mode sends broken rules to that
        // handler; Fatal mode would abort the program.
        QAbstractItemModelTester tester(c.filenameTableView->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        for (const auto &[name, step] : steps) {
            step();
            // The header counts rows only from the model's notifications.
            EXPECT_EQ(c.filenameTableView->verticalHeader()->count(), window->pathArray().size()) << name;
        }
    }
    qInstallMessageHandler(previous);
    // The text after << is evaluated only when the check fails, that is, when the vector has a
    // first element; front() is never called on an empty one.
    EXPECT_TRUE(modelFailures.empty()) << modelFailures.front().toStdString();
}

// However many files a drop or the open dialog brings, the table hears of
// one insertion and at most one reordering, and the selection follows its
// path through them.
TEST_F(MainWindowTest, ManyFilesAreOneEditOfTheTable)
{
    const QAbstractItemModel &model = *c.filenameTableView->model();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reordered(&model, &QAbstractItemModel::layoutChanged);
    // Returns how many insertions, removals and reorderings the model has signalled since the last
    // call, in that order, and sets the three spies back to zero, so each check sees the edit just
    // before it and no earlier one.
    const auto edits = [&] {
        const QList<qsizetype> counts{inserted.size(), removed.size(), reordered.size()};
        inserted.clear();
        removed.clear();
        reordered.clear();
        return counts;
    };

    window->openPanelDidEnd(QDialog::Accepted, {"/p/d.X3F", "/p/b.X3F", "/p/f.X3F"});
    EXPECT_EQ(edits(), (QList<qsizetype>{1, 0, 0}));
    selectRow(1);
    // Of the five paths b is already listed and a comes twice, which leaves e, a and c as new.
    // They are inserted together, and one layout change then sorts the whole. The selected b is in
    // row 1 both before and after.
    window->addFilePaths({"/p/e.X3F", "/p/a.X3F", "/p/b.X3F", "/p/c.X3F", "/p/a.X3F"});
    EXPECT_EQ(edits(), (QList<qsizetype>{1, 0, 1}));
    EXPECT_EQ(window->pathArray(), (QStringList{"/p/a.X3F", "/p/b.X3F", "/p/c.X3F", "/p/d.X3F", "/p/e.X3F", "/p/f.X3F"}));
    EXPECT_EQ(selectedRow(), 1);
    window->addFilePaths({"/p/f.X3F", "/p/a.X3F"});
    EXPECT_EQ(edits(), (QList<qsizetype>{0, 0, 0})) << "files already listed change nothing";
    // b and a are listed and move to the end while g is new, hence one insertion and one
    // reordering without any removal. Four paths, c, d, e and f, now stand before b, so its
    // selection has to be found in row 4.
    window->openPanelDidEnd(QDialog::Accepted, {"/p/b.X3F", "/p/g.X3F", "/p/a.X3F"});
    EXPECT_EQ(edits(), (QList<qsizetype>{1, 0, 1}));
    EXPECT_EQ(window->pathArray(), (QStringList{"/p/c.X3F", "/p/d.X3F", "/p/e.X3F", "/p/f.X3F", "/p/b.X3F",
                                                "/p/g.X3F", "/p/a.X3F"}));
    EXPECT_EQ(selectedRow(), 4) << "still on /p/b.X3F";
}

// Many drops in scrambled order, with paths spelt in several canonically
// equivalent ways and a few removals between them, checked after each step
// against a plain set of the exact paths, sorted by pathLess.
TEST_F(MainWindowTest, ScrambledDropsKeepTheListSortedOnceEachAndTheSelection)
{
    const QStringList spelledOneWay{"/p/a.X3F", "/p/B.X3F", "/p/b.X3F", "/p/b.x3f", "/p/IMG10.X3F", "/p/IMG9.X3F",
                                    "/p/z.X3F", "/p/Z.X3F"};
    // Each group is one name spelt as several files.
    const std::vector<QStringList> spelledSeveralWays{
        {precomposed, decomposed},
        {QStringLiteral("/p/r\u00e9sum\u00e9.X3F"), QStringLiteral("/p/re\u0301sume\u0301.X3F")},
        // A ring above: precomposed, combining, and the Angstrom sign.
        {QStringLiteral("/p/\u00c5.X3F"), QStringLiteral("/p/A\u030a.X3F"), QStringLiteral("/p/\u212b.X3F")},
        // Two marks in either order are the same text.
        {QStringLiteral("/p/e\u0327\u0301.X3F"), QStringLiteral("/p/e\u0301\u0327.X3F")},
    };
    struct Step {
        bool remove;
        QString path;
    };
    std::vector<Step> steps;
    // 7 and 30 have no common factor, so i * 7 % 30 gives each number from 0 to 29 once, in mixed
    // order, spread over the folders d0, d1 and d2. For i = 1 the path is /p/d1/IMG7.X3F, the one
    // that a step further down removes.
    for (int i = 0; i < 30; ++i)
        steps.push_back({false, QStringLiteral("/p/d%1/IMG%2.X3F").arg(i % 3).arg(i * 7 % 30)});
    // Two rounds, so each of these paths is dropped twice. The second drop must not list it a
    // second time, unless a removal in between took it off, in which case it comes back.
    for (int round = 0; round < 2; ++round) {
        for (const QString &path : spelledOneWay)
            steps.push_back({false, path});
        for (const QStringList &group : spelledSeveralWays) {
            for (const QString &path : group)
                steps.push_back({false, path});
        }
    }
    steps.push_back({true, spelledSeveralWays[0][1]});
    steps.push_back({true, spelledSeveralWays[2][2]});
    steps.push_back({true, "/p/b.X3F"});
    steps.push_back({true, "/p/d1/IMG7.X3F"});
    // A removal of a path that no step drops. After the shuffle the other removals may also come
    // before the drop of their path, and those too must leave the list as it is.
    steps.push_back({true, "/p/not-listed.X3F"});
    // A fixed seed gives the same order in each run with the same standard library, so a failing
    // step can be met again.
    std::mt19937 scramble(4242);
    std::shuffle(steps.begin(), steps.end(), scramble);

    // What the open dialog left: unsorted, so the first drop sorts it.
    const QStringList chosen{"/p/y.X3F", spelledSeveralWays[1][1], "/p/c.X3F", "/p/IMG5.X3F"};
    // The set takes two paths for the same one when pathLess puts neither before the other.
    // pathLess therefore has to order equivalent spellings as well; if it called them equal, the
    // set would hold one path where the list is to hold two.
    const auto byPathOrder = [](const QString &a, const QString &b) { return pathLess(a, b); };
    std::set<QString, decltype(byPathOrder)> expected(chosen.begin(), chosen.end(), byPathOrder);
    window->openPanelDidEnd(QDialog::Accepted, chosen);
    selectRow(2);
    // The selection is followed as a path, copied out of the list, since rows shift with nearly
    // any step. Where it should be is worked out afresh after each one.
    QString selectedPath = window->pathArray().at(2);

    modelFailures.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectModelFailures);
    QAbstractItemModelTester tester(c.filenameTableView->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        // Adds the step's number, kind and path to any failure inside the loop; without it a
        // failed comparison wouldn't tell which of the 69 steps broke the list.
        SCOPED_TRACE(QStringLiteral("step %1: %2 %3")
                         .arg(i)
                         .arg(step.remove ? "remove" : "drop", step.path)
                         .toStdString());
        if (step.remove) {
            window->removePath(step.path);
            expected.erase(step.path);
            // A selected path that is taken off by removePath() leaves no row selected, so the
            // expected row stays -1 in this step. The Remove button is different: it selects a
            // neighbour.
            if (step.path == selectedPath)
                selectedPath.clear();
        } else {
            window->addFilePath(step.path);
            expected.insert(step.path);
        }

        // Walks the set in its order to get both expectations at once: the list itself, and the
        // row of the selected path, which is the number of paths already copied when it turns up.
        QStringList wanted;
        int wantedRow = -1;
        for (const QString &path : expected) {
            if (path == selectedPath)
                wantedRow = static_cast<int>(wanted.size());
            wanted.append(path);
        }
        const QStringList &list = window->pathArray();
        ASSERT_EQ(list, wanted);
        // Strictly less, so two equal neighbours fail as well. In a sorted list duplicates would
        // stand side by side, which makes this one check cover both the order and the once-each
        // rule.
        for (qsizetype row = 1; row < list.size(); ++row) {
            EXPECT_TRUE(pathLess(list[row - 1], list[row])) << "rows " << row - 1 << " and " << row;
        }
        EXPECT_EQ(c.filenameTableView->verticalHeader()->count(), list.size());
        ASSERT_EQ(selectedRow(), wantedRow);
        EXPECT_EQ(c.removeButton->isEnabled(), wantedRow >= 0);
        EXPECT_EQ(c.changeButton->isEnabled(), !list.isEmpty());
        // When its path has gone, the selection is put on the first row, so that the steps still
        // to come have one to follow. Without this a single removal would leave the rest of the
        // run with nothing selected.
        if (wantedRow < 0 && !list.isEmpty()) {
            selectRow(0);
            selectedPath = list.at(0);
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(modelFailures.empty()) << modelFailures.front().toStdString();
}

// A new list resets the table's model, which clears the selection without
// a selection signal; Remove must still follow it.
class NewListTest : public WindowTest, public ::testing::WithParamInterface<QStringList> {};

// The tests are named by the number of rows, Rows0, Rows1 and Rows3, so two lists of the same
// length would clash. The lengths matter too: row 1, selected before, is gone from the first two
// lists, while in the third it exists again and even holds the same path.
INSTANTIATE_TEST_SUITE_P(Lists, NewListTest,
                         ::testing::Values(QStringList{}, QStringList{"/p/x.X3F"},
                                           QStringList{"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}),
                         [](const auto &tested) { return "Rows" + std::to_string(tested.param.size()); });

TEST_P(NewListTest, RemoveDisabledOnceTheSelectionIsGone)
{
    window->setPathArray({"/p/a.X3F", "/p/b.X3F"});
    selectRow(1);
    ASSERT_TRUE(c.removeButton->isEnabled());
    window->setPathArray(GetParam());
    EXPECT_EQ(window->pathArray(), GetParam());
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_FALSE(c.removeButton->isEnabled());
}

TEST_F(MainWindowTest, GeometryAndDividerRestoredInANewWindow)
{
    // Looks the splitter up at each call instead of keeping a pointer, because buildWindow() puts
    // another window in place and the first splitter goes with the old one.
    const auto divider = [this] { return window->findChild<QSplitter *>(QStringLiteral("listAndLogSplitter")); };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Within the screen: a larger window comes back fitted to it.
    const QRect chosen(window->screen()->availableGeometry().topLeft() + QPoint(37, 41), QSize(611, 433));
    window->setGeometry(chosen);
    // A window system may apply a new geometry later than setGeometry() returns, so the test waits
    // until the window reports it. Closing earlier could store the old place.
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == chosen; }));
    ASSERT_NE(divider(), nullptr);
    const QList<int> before = divider()->sizes();
    ASSERT_EQ(before.size(), 2);
    // The divider moved well down from where the window puts it.
    divider()->setSizes({before[0] + before[1] - 90, 90});
    // Read back rather than taken as asked for, since a splitter adjusts the sizes it is given to
    // its room and to the minimum sizes of its parts. The new window is compared with what the
    // divider really had.
    const QList<int> sizes = divider()->sizes();
    ASSERT_NE(sizes, before);
    window->close();

    buildWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->geometry(), chosen);
    EXPECT_EQ(divider()->sizes(), sizes);
}

// Each way of leaving ends the application's event loop.
struct LeaveCase {
    const char *name;
    // The window and its controls are handed in as arguments because the table of cases is made
    // before any fixture, and so any window, exists.
    std::function<void(MainWindowController &, Controls &)> leave;
};

void PrintTo(const LeaveCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class LeaveTest : public WindowTest, public ::testing::WithParamInterface<LeaveCase> {};

INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveTest,
    ::testing::Values(LeaveCase{"CloseBox", [](MainWindowController &w, Controls &) { w.close(); }},
                      LeaveCase{"QuitButton", [](MainWindowController &, Controls &c) { c.quitButton->click(); }},
                      LeaveCase{"QuitMenuItem",
                                [](MainWindowController &, Controls &c) { c.quitAction->trigger(); }}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(LeaveTest, EndsTheProgram)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A timer of zero length fires once exec() is handling events. Leaving before that would have
    // no loop to end, and the exec() that follows would go on waiting.
    QTimer::singleShot(0, window.get(), [this] { GetParam().leave(*window, c); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the way of leaving doesn't end the loop, this does after ten seconds, with the code 2.
    // The check for 0 then fails instead of the test hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    watchdog.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    // Qt posts a Quit of its own when the last window closes. Left queued,
    // it would end the application in whichever test next handles events,
    // and every dialog after that would close as soon as it opened.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

struct LanguageCase {
    const char *name;
    QLocale locale;
    // What installWindowTranslations() is expected to return. For English it is false, and the
    // window must still have its English texts.
    bool installed;
    QString addText;
};

void PrintTo(const LanguageCase &tested, std::ostream *out)
{
    *out << tested.name;
}

// Not built on WindowTest: the translators have to be installed before the window is made, so the
// test makes its own window.
class WindowLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguageTest,
                         ::testing::Values(LanguageCase{"Japanese", QLocale(QLocale::Japanese), true,
                                                        QStringLiteral("追加(&A)…")},
                                           LanguageCase{"English", QLocale(QLocale::English), false,
                                                        QStringLiteral("&Add…")}),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(WindowLanguageTest, WindowTextsFollowTheLocale)
{
    QCoreApplication &app = *QCoreApplication::instance();
    // Remembers the translators that are already children of the application, so that the loop at
    // the end takes away the ones this test added and leaves the others alone.
    const QList<QTranslator *> before = app.findChildren<QTranslator *>();
    EXPECT_EQ(installWindowTranslations(app, GetParam().locale), GetParam().installed);
    {
        // The inner scope destroys the window before the translators are removed. Removing a
        // translator makes Qt send language changes to the windows that exist, and a failed
        // assertion in this block would leave the function early.
        MainWindowController window;
        const Controls c = controlsOf(window);
        ASSERT_TRUE(c.complete());
        EXPECT_EQ(c.addButton->text(), GetParam().addText);
    }
    for (QTranslator *translator : app.findChildren<QTranslator *>()) {
        if (!before.contains(translator)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}

} // namespace
} // namespace x3f::testing

namespace x3f::testing {
namespace {

void selectRows(QAbstractItemView &table, const std::vector<int> &rows)
{
    QItemSelectionModel &selection = *table.selectionModel();
    // Starts from nothing, then adds the rows one by one, so rows that don't touch can be selected
    // together. The Rows flag extends each selection over all columns, which selectedRows() needs:
    // it reports a row only if the whole of it is selected.
    selection.clearSelection();
    for (const int row : rows)
        selection.select(table.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Remove takes every selected row; the row after the first one removed is
// selected next, so that Remove pressed again goes on down the list.
struct SeveralRemovedCase {
    const char *name;
    std::vector<int> selected;
    QStringList after;
    int selectedAfter;
};

void PrintTo(const SeveralRemovedCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class SeveralRemovedTest : public WindowTest, public ::testing::WithParamInterface<SeveralRemovedCase> {};

// In Apart, b and d go from a, b, c, d, e. The row after the first one removed was c in row 2, and
// with b gone it is in row 1, so 1 is expected. In TheLastOnes nothing follows the removed rows
// and the new last row, 2, is selected instead. -1 stands for an empty list.
INSTANTIATE_TEST_SUITE_P(
    Selections, SeveralRemovedTest,
    ::testing::Values(SeveralRemovedCase{"Apart", {1, 3}, {"/p/a.X3F", "/p/c.X3F", "/p/e.X3F"}, 1},
                      SeveralRemovedCase{"Together", {0, 1, 2}, {"/p/d.X3F", "/p/e.X3F"}, 0},
                      SeveralRemovedCase{"TheLastOnes", {3, 4}, {"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"}, 2},
                      SeveralRemovedCase{"All", {0, 1, 2, 3, 4}, {}, -1}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(SeveralRemovedTest, RemoveTakesThemAll)
{
    const SeveralRemovedCase &p = GetParam();
    window->setPathArray({"/p/a.X3F", "/p/b.X3F", "/p/c.X3F", "/p/d.X3F", "/p/e.X3F"});
    selectRows(*c.filenameTableView, p.selected);
    ASSERT_EQ(c.filenameTableView->selectionModel()->selectedRows().size(), p.selected.size());
    QSignalSpy removed(c.filenameTableView->model(), &QAbstractItemModel::rowsRemoved);
    c.removeButton->click();
    EXPECT_EQ(window->pathArray(), p.after);
    EXPECT_EQ(selectedRow(), p.selectedAfter);
    EXPECT_EQ(c.filenameTableView->selectionModel()->selectedRows().size(), p.selectedAfter < 0 ? 0 : 1);
    EXPECT_EQ(c.removeButton->isEnabled(), !p.after.isEmpty());
    EXPECT_EQ(c.changeButton->isEnabled(), !p.after.isEmpty());
    EXPECT_LE(removed.size(), 2) << "each run of neighbouring rows is one removal";
}

TEST_F(MainWindowTest, CtrlASelectsEveryRow)
{
    window->setPathArray({"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    c.filenameTableView->setFocus();
    QTest::keyClick(c.filenameTableView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(c.filenameTableView->selectionModel()->selectedRows().size(), 3);
    QTest::keyClick(c.filenameTableView, Qt::Key_Delete);
    EXPECT_TRUE(window->pathArray().isEmpty());
}

TEST_F(MainWindowTest, ClearListEmptiesTheListAndIsEnabledWhenThereIsOne)
{
    auto *clear = window->findChild<QAction *>(QStringLiteral("clearListAction"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled()) << "nothing to clear";
    window->openPanelDidEnd(QDialog::Accepted, {"/p/b.X3F", "/p/a.X3F"});
    // Selects a row so that Remove is enabled before the list is cleared; its check further down
    // would otherwise pass without the clearing having done anything.
    selectRow(1);
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(window->pathArray().isEmpty());
    EXPECT_EQ(c.filenameTableView->model()->rowCount(), 0);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(c.removeButton->isEnabled());
    EXPECT_FALSE(c.changeButton->isEnabled());
    window->addFilePath("/p/c.X3F");
    EXPECT_TRUE(clear->isEnabled());
}

// Seen: Space on Remove took the focus to the backup box (the selection
// was empty for a moment, which disabled Remove), so a second Space
// cleared the box.
TEST_F(MainWindowTest, SpaceOnRemoveNeverReachesTheBackupBox)
{
    window->setPathArray({"/p/a.X3F", "/p/b.X3F", "/p/c.X3F"});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    selectRow(0);
    c.removeButton->setFocus();
    ASSERT_TRUE(c.removeButton->hasFocus());
    QStringList focused;
    for (int press = 0; press < 5; ++press) {
        // Each press goes to the widget that has the focus at that moment, as a user's key would.
        // The first two remove a and b and leave the focus on Remove. The third removes c, which
        // empties the list and disables Remove, and the focus must go to the table. The last two
        // presses find nothing there to change.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        focused.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_TRUE(window->pathArray().isEmpty());
    EXPECT_TRUE(c.backupCheckBox->isChecked());
    EXPECT_EQ(focused, (QStringList{"removeButton", "removeButton", "filenameTableView", "filenameTableView",
                                    "filenameTableView"}));
}

// Return on a focused button presses it, as in a dialog.
class ReturnTest : public WindowTest, public ::testing::WithParamInterface<const char *> {};

INSTANTIATE_TEST_SUITE_P(Buttons, ReturnTest, ::testing::Values("addButton", "removeButton", "changeButton"));

TEST_P(ReturnTest, PressesTheFocusedButton)
{
    window->setPathArray({photo("a.X3F"), photo("b.X3F")});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    selectRow(0);
    window->addFilePath(photo("c.X3F")); // enables Change
    auto *button = window->findChild<QPushButton *>(QLatin1String(GetParam()));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->setFocus();
    // The count must be exactly one: 0 would mean that Return does nothing on the button, and 2
    // that it is handled twice, by the button and by the window.
    QSignalSpy pressed(button, &QPushButton::clicked);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 1);
    // What the press set off has to end before the fixture takes the window down. Add has opened a
    // dialog, which is rejected here, and Change has started a run, which the wait below sees
    // through to its end. For the remaining button both find nothing to do.
    for (QFileDialog *dialog : window->findChildren<QFileDialog *>())
        dialog->reject();
    EXPECT_TRUE(waitUntil([&] { return !window->isConvThreadWorking(); }));
}

// Collects URLs that QDesktopServices would otherwise hand to the desktop, so that no file manager
// or manual viewer opens during a test. The handler is called through the meta-object by its name,
// so the class needs Q_OBJECT and `open` has to be a slot taking one QUrl. As the class is
// declared in a .cpp file, the moc output is included further down.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

TEST_F(MainWindowTest, RowMenuRemovesOrOpensTheFolder)
{
    window->setPathArray({photo("a.X3F"), photo("b.X3F"), photo("c.X3F")});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MyScrollView &table = *c.filenameTableView;
    selectRow(0);
    // Emits the signal the table would send for a right click in the middle of the row, then waits
    // for a visible menu among the window's direct children. A menu left open by an earlier call
    // would be taken for the new one, so callers close it first. Returns null if no menu comes up
    // in time.
    const auto menuOn = [&](int row) -> QMenu * {
        emit table.customContextMenuRequested(table.visualRect(table.model()->index(row, 0)).center());
        QMenu *shown = nullptr;
        waitUntil([&] {
            for (QMenu *menu : window->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
                if (menu->isVisible())
                    shown = menu;
            }
            return shown != nullptr;
        });
        return shown;
    };
    const auto actionNamed = [](QMenu &menu, const QString &text) -> QAction * {
        for (QAction *action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };

    QMenu *menu = menuOn(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selectedRow(), 2) << "a row outside the selection becomes the selection";
    QAction *open = actionNamed(*menu, QStringLiteral("Open Containing Folder"));
    ASSERT_NE(open, nullptr);
    UrlCatcher catcher;
    // The handler is registered just for the trigger and removed right after it, because `catcher`
    // is a local object and must not be called once the test is over.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    open->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(photos.path())});
    menu->close();

    // The menu is opened on row 1 of the selected rows 0 and 1. Its Remove must take both, not
    // just the row under the pointer, which leaves c.
    selectRows(table, {0, 1});
    menu = menuOn(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2) << "a row in the selection keeps it";
    QAction *remove = actionNamed(*menu, QStringLiteral("Remove"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    EXPECT_EQ(window->pathArray(), QStringList{photo("c.X3F")});
}

// The open dialogs open in the folder that one of them was last accepted
// in, in this window or an earlier one.
TEST_F(MainWindowTest, AddOpensInTheFolderLastUsed)
{
    ASSERT_TRUE(QDir().mkpath(photo("card/100SIGMA")));
    for (const char *name : {"card/100SIGMA/SDIM0002.X3F", "card/100SIGMA/SDIM0001.X3F", "card/a.X3F"}) {
        QFile file(photo(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Returns null unless the window has exactly one file dialog. A second one still alive, or
    // none opened, thus shows up in the caller's next assertion.
    const auto openDialog = [&](QAction *action) -> QFileDialog * {
        action->trigger();
        const QList<QFileDialog *> dialogs = window->findChildren<QFileDialog *>();
        return dialogs.size() == 1 ? dialogs.front() : nullptr;
    };

    QFileDialog *dialog = openDialog(c.addAction);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(photo("card"));
    dialog->selectFile(photo("card/a.X3F"));
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base class still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(window->pathArray(), QStringList{photo("card/a.X3F")});

    // The new window starts with an empty list, and what it knows of the folder used last has to
    // come from outside the old one.
    buildWindow();
    window->show();
    auto *addFolder = window->findChild<QAction *>(QStringLiteral("addFolderAction"));
    ASSERT_NE(addFolder, nullptr);
    dialog = openDialog(addFolder);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), photo("card"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->setDirectory(photo("card/100SIGMA"));
    static_cast<QDialog *>(dialog)->accept();
    // The files of a folder may reach the list after accept() has returned, so the test waits for
    // the first of them. The names were created in the order 0002, 0001, and the list must have
    // them sorted.
    EXPECT_TRUE(waitUntil([&] { return !window->pathArray().isEmpty(); }));
    EXPECT_EQ(window->pathArray(), (QStringList{photo("card/100SIGMA/SDIM0001.X3F"), photo("card/100SIGMA/SDIM0002.X3F")}));
    EXPECT_TRUE(c.changeButton->isEnabled());

    dialog = openDialog(c.addAction);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), photo("card/100SIGMA"));
    dialog->reject();
}

// Dropped anywhere on the window, files go to the list, and while a drag
// that will be taken is over it, the list says so.
TEST_F(MainWindowTest, DropsAnywhereOnTheWindowCountAndTheListLightsUp)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MyScrollView &table = *c.filenameTableView;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo("a.X3F"))});
    for (QWidget *target : {static_cast<QWidget *>(c.logTextView->viewport()), static_cast<QWidget *>(c.quitButton),
                            table.viewport()}) {
        // Emptied for each target, so that the path found after the drop comes from this target
        // and not from the one before.
        window->setPathArray({});
        const QPoint at = target->rect().center();
        // The drag is played by sending the events straight to the widget, with no real pointer.
        // Each target gets one drag that enters and leaves again, then one that enters and drops,
        // since the highlight must go away in both endings.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted()) << target->objectName().toStdString();
        EXPECT_TRUE(table.dropHighlighted());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        EXPECT_FALSE(table.dropHighlighted()) << "the drag went away";
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_FALSE(table.dropHighlighted());
        EXPECT_EQ(window->pathArray(), QStringList{photo("a.X3F")}) << target->objectName().toStdString();
    }
    QMimeData jpegs;
    jpegs.setUrls({QUrl::fromLocalFile(photo("a.jpg"))});
    QDragEnterEvent refused(c.quitButton->rect().center(), Qt::CopyAction, &jpegs, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c.quitButton, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(table.dropHighlighted()) << "a drag that would be refused lights nothing";
}

// The share of pixels in the middle of the empty area that differ from its
// background.
int inkInTheMiddle(QWidget &viewport)
{
    // The result is a number of pixels, of use here as zero or more than zero. The background is
    // read near the lower left corner, outside the middle third that is searched and away from a
    // short list's rows. Sizes come from the image, not from the widget, since a grab on a scaled
    // screen has more pixels than the widget has units.
    const QImage image = viewport.grab().toImage();
    const QRect middle(0, image.height() / 3, image.width(), image.height() / 3);
    const QRgb background = image.pixel(2, image.height() - 3);
    int ink = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x)
            ink += image.pixel(x, y) != background;
    }
    return ink;
}

TEST_F(MainWindowTest, AnEmptyListSaysWhatToDropOnIt)
{
    // Tall enough for a single row at the top to stay out of the middle third. In a very low
    // window that row would be counted as ink, and the check after the file is added would fail.
    window->resize(700, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget &viewport = *c.filenameTableView->viewport();
    EXPECT_EQ(MyScrollView::placeholderText(), QStringLiteral("Drop X3F files or folders here"));
    EXPECT_GT(inkInTheMiddle(viewport), 0) << "the placeholder is drawn";
    window->addFilePath(QStringLiteral("/p/a.X3F"));
    EXPECT_EQ(inkInTheMiddle(viewport), 0) << "a listed file takes its place";
    window->removePath(QStringLiteral("/p/a.X3F"));
    EXPECT_GT(inkInTheMiddle(viewport), 0);
}

} // namespace
} // namespace x3f::testing


namespace x3f::testing {
namespace {

// The note on where the originals go is shown until it has been read: the
// user hid it, or a run was made with it in sight. Either way it goes at
// once, not only at the next start.
struct NoteCase {
    const char *name;
    // What happens between the two starts, with the first window, its note and its controls handed
    // in. It also checks, where the note has to go, that it goes at once.
    std::function<void(MainWindowController &, QLabel &, Controls &)> meanwhile;
    bool shownAgain;
};

void PrintTo(const NoteCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class FirstRunNoteTest : public WindowTest, public ::testing::WithParamInterface<NoteCase> {};

INSTANTIATE_TEST_SUITE_P(
    Ways, FirstRunNoteTest,
    ::testing::Values(NoteCase{"Untouched", [](MainWindowController &, QLabel &, Controls &) {}, true},
                      NoteCase{"Hidden",
                               [](MainWindowController &, QLabel &note, Controls &) {
                                   emit note.linkActivated(QStringLiteral("hide"));
                                   EXPECT_FALSE(note.isVisible());
                               },
                               false},
                      NoteCase{"AfterARun",
                               [](MainWindowController &window, QLabel &note, Controls &c) {
                                   window.openPanelDidEnd(QDialog::Accepted, {QStringLiteral("/p/missing.X3F")});
                                   c.changeButton->click();
                                   // Add being enabled again is taken as the end of the run. The
                                   // file doesn't exist, and a run that could do nothing with it
                                   // must count as a run all the same.
                                   EXPECT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
                                   EXPECT_FALSE(note.isVisible()) << "the run is over: the note has done its work";
                               },
                               false}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(FirstRunNoteTest, IsShownUntilItHasBeenSeen)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *note = window->findChild<QLabel *>(QStringLiteral("firstRunNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    for (const char *part : {"Trash", ".old", "restore"})
        EXPECT_TRUE(note->text().contains(QLatin1String(part))) << part;
    const auto listTop = [&] { return c.filenameTableView->mapTo(window.get(), QPoint(0, 0)).y(); };
    const int topBefore = listTop();
    GetParam().meanwhile(*window, *note, c);
    // Gives the window time to lay itself out again. Compared straight away, the list would still
    // be in its old place even if the note's going were about to move it.
    QTest::qWait(50);
    EXPECT_EQ(listTop(), topBefore) << "the list jumped when the note went";
    buildWindow();
    window->show();
    // The label found before belonged to the window that buildWindow() replaced, so it has to be
    // looked up again.
    note = window->findChild<QLabel *>(QStringLiteral("firstRunNote"));
    EXPECT_EQ(note->isVisible(), GetParam().shownAgain);
    // Seen at an earlier start, the note leaves no empty band over the list.
    if (!GetParam().shownAgain) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_LT(listTop(), topBefore - note->height() / 2) << "the list sits under an empty band";
    }
}

// A path too long for its cell shortens its folder and keeps the file's
// name whole: cut in the middle, the path lost part of the name.
TEST_F(MainWindowTest, ARowAlwaysShowsTheFilesNameWhole)
{
    const QFontMetrics metrics = c.filenameTableView->fontMetrics();
    const QString name = QStringLiteral("SDIM0042.X3F");
    const QString path = QStringLiteral("/media/someone/SIGMA SD14/DCIM/100SIGMA/2008-03-01 a long day out/") + name;
    // Rounded up from the exact width, so that a cell of this size holds the whole path. Rounding
    // down could leave it a fraction too narrow, and the first case would then be shortened.
    const int whole = qCeil(QFontMetricsF(metrics).horizontalAdvance(path));
    struct Case {
        int width;
        bool shortened;
    };
    // From a cell that holds the whole path, through two thirds and one third of it, to the
    // narrowest one: just wide enough for an ellipsis, a slash and the name, with nothing of the
    // folder left.
    for (const Case &tested : {Case{whole, false}, Case{whole * 2 / 3, true}, Case{whole / 3, true},
                               Case{metrics.horizontalAdvance(QStringLiteral("\u2026/") + name), true}}) {
        SCOPED_TRACE(tested.width);
        const QString shown = pathFitted(path, metrics, tested.width);
        EXPECT_TRUE(shown.endsWith(QLatin1Char('/') + name)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), tested.width) << shown.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), tested.shortened) << shown.toStdString();
    }
    // Ties the checks above to the window: pathFitted() is called directly there, which says
    // something about the table only while its path column is drawn by a PathDelegate.
    EXPECT_NE(dynamic_cast<PathDelegate *>(c.filenameTableView->itemDelegateForColumn(FileListModel::PathColumn)),
              nullptr)
        << "the table draws its paths another way";
}

// Seen under X: "/tmp/rui/big/SDIM0000.X…" in a column a fraction of a pixel
// narrower than the path. The cell cuts whatever is wider than its room by
// any fraction, so the fitting counts fractions too.
TEST_F(MainWindowTest, APathAFractionTooWideForItsCellKeepsItsNameWhole)
{
    const QFontMetrics metrics = c.filenameTableView->fontMetrics();
    const QFontMetricsF exact(metrics);
    int tried = 0;
    // A hundred names that differ in their last digits, because whether a path's exact width lies
    // above or below the whole number depends on the font and on the digits.
    for (int n = 0; n < 100; ++n) {
        const QString name = QStringLiteral("SDIM%1.X3F").arg(n, 4, 10, QLatin1Char('0'));
        const QString path = QStringLiteral("/tmp/photos/big/") + name;
        const int width = metrics.horizontalAdvance(path);
        // The whole-number width is rounded. A path of exactly 200.3 pixels measures 200, so a
        // cell of 200 is too narrow by 0.3; that is the situation wanted. One of 199.8 also
        // measures 200 and fits, so it is passed over.
        if (exact.horizontalAdvance(path) <= width)
            continue; // fits to the pixel: nothing to see here
        ++tried;
        SCOPED_TRACE(path.toStdString());
        const QString shown = pathFitted(path, metrics, width);
        EXPECT_LE(exact.horizontalAdvance(shown), width) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QLatin1Char('/') + name)) << shown.toStdString();
    }
    // With a font of whole-pixel advances no path reaches the checks. The test then reports itself
    // as skipped instead of passing without having checked anything.
    if (tried == 0)
        GTEST_SKIP() << "this font's advances are whole pixels for every path tried";
}

// Seen at 2× scale: a window saved larger than the screen it comes back
// on, with Quit out of reach. It comes back fitted to the screen.
TEST_F(MainWindowTest, ARestoredWindowFitsTheScreen)
{
    const QRect available = window->screen()->availableGeometry();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->setGeometry(QRect(available.topLeft() + QPoint(200, 150), available.size() * 2));
    // The oversized geometry is written into the settings directly, in the form saveGeometry()
    // gives it, so the test doesn't depend on the way a closing window would store it.
    QSettings().setValue(QStringLiteral("MainWindow/geometry"), window->saveGeometry());
    window.reset();

    buildWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The frame counts as well as the contents: a window whose inside fits could still have its
    // title bar or lower edge off the screen.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " at "
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " on " << available.width() << "x"
        << available.height();
}

TEST_F(MainWindowTest, AboutSaysWhatTheProgramIsAndF1OpensTheManual)
{
    // The version is set before the box is opened, so its text can be searched for a known number.
    // It is a property of the whole application and is emptied again afterwards.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *about = window->findChild<QAction *>(QStringLiteral("aboutAction"));
    auto *manual = window->findChild<QAction *>(QStringLiteral("manualAction"));
    ASSERT_TRUE(about && manual);
    EXPECT_EQ(manual->shortcut(), QKeySequence(Qt::Key_F1));
    about->trigger();
    const QList<QMessageBox *> boxes = window->findChildren<QMessageBox *>();
    ASSERT_EQ(boxes.size(), 1);
    const QString text = boxes.front()->text();
    for (const char *part : {"X3F Time Fix", "1.2.3", "MIT", "capture time"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " in " << text.toStdString();
    EXPECT_TRUE(boxes.front()->isVisible());
    boxes.front()->accept();
    QCoreApplication::setApplicationVersion({});

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("man"), &catcher, "open");
    manual->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("man"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("man:x3f-timefix(1)"))});
}

} // namespace
} // namespace x3f::testing


namespace x3f::testing {
namespace {

// What the window shows on a first start, in each of its languages and in
// a desktop's larger font: every column of the list in sight without
// scrolling sideways, even once the list is long enough for its scroll bar,
// with room left for the path to keep a folder and the file's name whole;
// or, where the screen is too narrow for that, a window as wide as it.
struct LayoutCase {
    const char *name;
    QLocale::Language language;
    qreal pointSize; // 0: the application's
};

void PrintTo(const LayoutCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class FirstStartLayoutTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // Translators and font are set before WindowTest::SetUp(), so that the window is laid out with
    // them from the beginning, as on a real first start. TearDown() goes the opposite way, the
    // window first and then what it was using.
    void SetUp() override
    {
        QCoreApplication &app = *QCoreApplication::instance();
        const QList<QTranslator *> before = app.findChildren<QTranslator *>();
        installWindowTranslations(app, QLocale(GetParam().language));
        for (QTranslator *translator : app.findChildren<QTranslator *>())
            if (!before.contains(translator))
                added.push_back(translator);
        if (GetParam().pointSize > 0) {
            // A copy of the application's font with nothing but its size changed, so the family
            // stays the one the desktop gives.
            QFont larger = font;
            larger.setPointSizeF(GetParam().pointSize);
            QApplication::setFont(larger);
        }
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        QApplication::setFont(font);
        for (QTranslator *translator : added) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    // Initialised when the fixture is constructed, which is before SetUp() sets a larger font, so
    // it holds the font that TearDown() has to restore.
    const QFont font = QApplication::font();
    // The translators that appeared during SetUp(). They are remembered here because TearDown()
    // deletes them; it can stay empty when a language needs none.
    std::vector<QTranslator *> added;
};

INSTANTIATE_TEST_SUITE_P(Languages, FirstStartLayoutTest,
                         ::testing::Values(LayoutCase{"English", QLocale::English, 0},
                                           LayoutCase{"Japanese", QLocale::Japanese, 0},
                                           LayoutCase{"EnglishIn11Points", QLocale::English, 11},
                                           LayoutCase{"JapaneseIn11Points", QLocale::Japanese, 11}),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(FirstStartLayoutTest, ShowsEveryColumnOfTheList)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // If the Japanese texts were missing, the window would come up in English and the layout check
    // would pass without having seen the longer or shorter Japanese headings.
    if (GetParam().language == QLocale::Japanese) {
        ASSERT_EQ(c.filenameTableView->model()->headerData(FileListModel::StatusColumn, Qt::Horizontal),
                  QStringLiteral("状態"))
            << "the Japanese catalogue is loaded";
    }
    MyScrollView &table = *c.filenameTableView;
    const QHeaderView &header = *table.horizontalHeader();
    const int scrollBar = table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
    // The room left for the path once a long list has brought its scroll bar. With a viewport of
    // 700, a scroll bar of 15 not yet in sight and other columns of 300 together, it is 700 - 15 -
    // 300 = 385. A scroll bar already shown has narrowed the viewport itself and isn't taken off
    // twice.
    int pathRoom = table.viewport()->width() - (table.verticalScrollBar()->isVisible() ? 0 : scrollBar);
    for (int column = 0; column < header.count(); ++column)
        pathRoom -= column == FileListModel::PathColumn ? 0 : header.sectionSize(column);
    const int available = window->screen()->availableGeometry().width();
    EXPECT_TRUE(pathRoom >= table.fontMetrics().horizontalAdvance(QStringLiteral("…/100SIGMA/SDIM0000.X3F"))
                || window->frameGeometry().width() >= available)
        << "room for the path: " << pathRoom << " in a window " << window->frameGeometry().width()
        << " wide, on a screen of " << available;
}

// The status bar cuts a message too long for it; the whole of it is in its
// tooltip, as in the status column's.
TEST_F(MainWindowTest, TheStatusBarsMessageIsWholeInItsTooltip)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A file that doesn't exist is enough here: the run over it ends with a summary in the status
    // bar, and that is what the tooltip is compared with.
    window->openPanelDidEnd(QDialog::Accepted, {QStringLiteral("/p/missing.X3F")});
    c.changeButton->click();
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
    QStatusBar &bar = *window->statusBar();
    EXPECT_FALSE(bar.currentMessage().isEmpty());
    EXPECT_EQ(bar.toolTip(), bar.currentMessage());
    c.changeButton->click();
    // Checked straight after the click, before the wait below lets the second run report its end
    // and write a new summary.
    EXPECT_TRUE(bar.toolTip().isEmpty()) << "a run clears the last one's summary, and its tooltip with it";
    ASSERT_TRUE(waitUntil([&] { return c.addButton->isEnabled(); }));
}

} // namespace
} // namespace x3f::testing

#include "main_window_controller_test.moc"

namespace x3f::testing {
namespace {

// The window and its frame stay on the screen, the frame assumed while the
// desktop has not told it: an 800x600 screen with a 30-pixel panel.
TEST(FittedToScreen, KeepsTheWindowAndItsFrameOnTheScreen)
{
    // 600 less the panel's 30 makes 570 usable pixels in height. No window is needed for this
    // test, since fittedToScreen() works on plain rectangles and margins.
    const QRect available(0, 0, 800, 570);
    constexpr int titleBar = 24;
    struct Case {
        const char *name;
        QRect window;
        QMargins frame;
    };
    // Each of these overshoots the screen in its own way. In the first, 560 plus the assumed title
    // bar of 24 makes 584, more than 570, so at most 546 can stay. The second also reaches down to
    // 860 and has to move up. With the known frame, 560 + 30 + 2 is 592, and the height can be 538
    // at most. The last is too large both ways and begins off the screen.
    const Case cases[] = {
        {"first start, frame not known yet", QRect(0, 0, 760, 560), QMargins()},
        {"first start, placed low", QRect(20, 300, 760, 560), QMargins()},
        {"frame known", QRect(0, 0, 760, 560), QMargins(2, 30, 2, 2)},
        {"larger than the screen", QRect(-50, -50, 2000, 1500), QMargins(1, 20, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = fittedToScreen(c.window, c.frame, available, titleBar);
        // Margins of zero mean that the frame isn't known, so the check assumes what the function
        // is told to assume: a title bar on top and nothing at the other sides.
        const QMargins frame = c.frame.isNull() ? QMargins(0, titleBar, 0, 0) : c.frame;
        // Adding margins to a rectangle grows it outwards, which gives the outer edge of the
        // frame. QRect::bottom() is the last row inside, so on this screen it may be 569 at most.
        EXPECT_TRUE(available.contains(fitted + frame)) << "bottom " << (fitted + frame).bottom();
    }
    // A window that fits stays where it is, as it is.
    const QRect fits(100, 100, 500, 300);
    // At 100, 100 there is room above for the assumed 24 pixels as well as for the known 30, and
    // the other edges are far off, so neither the place nor the size may change.
    EXPECT_EQ(fittedToScreen(fits, QMargins(), available, titleBar), fits);
    EXPECT_EQ(fittedToScreen(fits, QMargins(2, 30, 2, 2), available, titleBar), fits);
}

} // namespace
} // namespace x3f::testing
