// The window as a screen reader and a keyboard user meet it: each control
// through Qt's accessibility interfaces (the ones the desktop's bridge
// reads), and the keys that stand in for the mouse.

#include "window_test.h"
#include "ui/window_translations.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSizeGrip>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QTranslator>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <ostream>
#include <vector>

namespace x3f::testing {
namespace {

// One event as the bridge would have been told it.
struct Heard {
    QAccessible::Event type;
    // Like parentObject, kept for comparison only and not to be dereferenced: the object may have
    // been destroyed since the event was told.
    QObject *object;
    // The index among the object's accessible children, by which a table names one of its cells
    // and a label its link.
    int child;
    // The event's interface's parent's object, while the event is told.
    QObject *parentObject;
    QAccessible::Role role;
};

// Qt takes a plain function as its handler, which has no place for state of its own, so the events
// collect here. Tests clear the list just before the step whose events they count.
std::vector<Heard> heard;

// Copies what the tests need while the event is being told. A cell that is going away can be asked
// for its parent and role now, but no longer once the handler has returned.
void hear(QAccessibleEvent *event)
{
    // An event may come without an interface, and an interface without a parent; both are recorded
    // as null, with NoRole for the missing role.
    QAccessibleInterface *iface = event->accessibleInterface();
    QAccessibleInterface *parent = iface ? iface->parent() : nullptr;
    heard.push_back({event->type(), event->object(), event->child(), parent ? parent->object() : nullptr,
                     iface ? iface->role() : QAccessible::NoRole});
}

// Qt tells its accessibility events only while a bridge listens; the
// offscreen platform has none, so the tests stand in for one.
class AccessibilityTest : public WindowTest {
protected:
    // Accessibility is switched on and the handler installed before the base class builds the
    // window, so the window lives with a listener from its first event on.
    void SetUp() override
    {
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr);
        platform->setActive(true);
        heard.clear();
        QAccessible::installUpdateHandler(hear);
        WindowTest::SetUp();
    }
    // The window goes first, while the handler is still in place, and only then is the listener
    // taken away. What its destruction added to the list is cleared for the next test.
    void TearDown() override
    {
        WindowTest::TearDown();
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        heard.clear();
    }

    // Keyboard focus needs an active window, so tests that send keys or look at the focus call
    // this first. The assertion ends this helper only, not the test that called it.
    void showWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Qt owns the interface and keeps it for the object's lifetime, so callers hold the pointer
    // without deleting it.
    static QAccessibleInterface *accessible(QObject *object)
    {
        return QAccessible::queryAccessibleInterface(object);
    }
};

// Where a test finds a control of the window.
using Finder = QObject *(*)(MainWindowController &);

// The name is a template argument, so each use is a plain function that fits Finder and can stand
// in the table of cases next to splitHandle and sizeGrip.
template <const char *objectName>
QObject *named(MainWindowController &window)
{
    return window.findChild<QObject *>(QLatin1String(objectName));
}

// Arrays with names of their own, because a string literal cannot be a template argument.
constexpr char tableName[] = "filenameTableView";
constexpr char logName[] = "logTextView";
constexpr char progressName[] = "progressBar";
constexpr char addName[] = "addButton";
constexpr char removeName[] = "removeButton";
constexpr char quitName[] = "quitButton";
constexpr char backupName[] = "backupCheckBox";
constexpr char changeName[] = "changeButton";
constexpr char stopName[] = "stopButton";
constexpr char detailsName[] = "selectionDetails";
constexpr char previewName[] = "previewPane";

QObject *splitHandle(MainWindowController &window)
{
    // Handle 1 lies between the splitter's first and second widgets. Handle 0 belongs to the first
    // widget and is not shown.
    return window.findChild<QSplitter *>(QStringLiteral("listAndLogSplitter"))->handle(1);
}

QObject *sizeGrip(MainWindowController &window)
{
    return window.statusBar()->findChild<QSizeGrip *>();
}

struct NamedControl {
    const char *name;
    // A function and not a widget: the cases are set up before there is a window, and the window
    // is built anew for each language.
    Finder find;
    QAccessible::Role role;
    // In English, then in Japanese.
    const char *accessibleName;
    // Both languages are compared as UTF-8 text, so a changed wording or a missing translation in
    // the window fails here until the two agree.
    const char *description;
    const char *japaneseName;
    const char *japaneseDescription;
};

void PrintTo(const NamedControl &tested, std::ostream *out)
{
    *out << tested.name;
}

class NamedControlTest : public AccessibilityTest, public ::testing::WithParamInterface<NamedControl> {};

// One case for each control, with the texts exactly as a screen reader gets them. The selection
// details have an empty name in both languages because their name is the text shown, and nothing
// is selected in a window just built.
INSTANTIATE_TEST_SUITE_P(
    Controls, NamedControlTest,
    ::testing::Values(
        NamedControl{"FileTable", named<tableName>, QAccessible::Table, "Files to correct",
                     "The X3F files that Change treats, one a row: the file, its TIME now, its Exif date and what a "
                     "run will do with it",
                     "修正するファイル",
                     "「変更」で処理する X3F ファイルのリストです。1 行に 1 ファイルで、ファイル、現在の TIME、Exif "
                     "の日時、実行で行われる処理を示します"},
        NamedControl{"Log", named<logName>, QAccessible::EditableText, "Activity log",
                     "Every step of the runs, one line each with its time; the newest line is the last", "動作ログ",
                     "実行の各段階を、時刻を付けて 1 行ずつ記録します。最新の行が末尾です"},
        NamedControl{"ProgressBar", named<progressName>, QAccessible::ProgressBar, "Progress",
                     "How much of the run, or of the undo, is done", "進行状況",
                     "実行または取り消しがどこまで進んだか"},
        NamedControl{"Add", named<addName>, QAccessible::Button, "Add…", "Choose X3F files to add to the list",
                     "追加…", "リストに加える X3F ファイルを選びます"},
        NamedControl{"Backup", named<backupName>, QAccessible::CheckBox, "Make a backup",
                     "Keep a copy of each file, with the extension .old, before correcting it", "バックアップを作成",
                     "修正の前に、各ファイルのコピーを拡張子 .old で残します"},
        NamedControl{"Change", named<changeName>, QAccessible::Button, "Change",
                     "Correct the capture time of every file in the list", "変更",
                     "リストのすべてのファイルの撮影日時を修正します"},
        NamedControl{"Stop", named<stopName>, QAccessible::Button, "Stop",
                     "Stop the run once the file being corrected is done (Esc)", "停止",
                     "修正中のファイルが終わったところで実行を止めます (Esc)"},
        NamedControl{"Remove", named<removeName>, QAccessible::Button, "Remove",
                     "Take the selected files off the list; the files themselves stay as they are", "削除",
                     "選んだファイルをリストから外します。ファイル自体はそのまま残ります"},
        NamedControl{"Quit", named<quitName>, QAccessible::Button, "Quit",
                     "Close X3F Time Fix; a run in progress stops after the file it is treating", "終了",
                     "X3F Time Fix を閉じます。実行中なら、処理中のファイルを終えてから止まります"},
        NamedControl{"SelectionDetails", named<detailsName>, QAccessible::StaticText, "",
                     "The selected file's whole path and what a run will do with it", "",
                     "選んだファイルの完全なパスと、実行で行われる処理"},
        NamedControl{"Preview", named<previewName>, QAccessible::Grouping, "Preview",
                     "The selected file's embedded JPEG preview, with its TIME and its Exif date side by side and "
                     "what Change will do with it",
                     "プレビュー", "選んだファイルに埋め込まれた JPEG プレビューと、その TIME と Exifの日時、変更で行われる処理"},
        NamedControl{"Split", splitHandle, QAccessible::Separator, "Split between the list and the log",
                     "Up and Down give the list or the log more room", "リストとログの境界",
                     "上下の矢印キーで、リストかログを広げます"},
        NamedControl{"SizeGrip", sizeGrip, QAccessible::Grip, "Size grip", "Drag to resize the window",
                     "サイズ変更グリップ", "ドラッグしてウィンドウの大きさを変えます"}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(NamedControlTest, HasItsRoleNameAndDescriptionInEachLanguage)
{
    const NamedControl &p = GetParam();
    for (const QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        QCoreApplication &app = *QCoreApplication::instance();
        // The translators that were there before the test are remembered so that the end of the
        // loop removes the ones added here and leaves the program's own.
        const QList<QTranslator *> before = app.findChildren<QTranslator *>();
        if (language != QLocale::English) {
            ASSERT_TRUE(installWindowTranslations(app, QLocale(language)));
        }
        // Built after the translator is installed, so that the window takes its texts in the
        // language being tested.
        buildWindow();
        QObject *control = p.find(*window);
        ASSERT_NE(control, nullptr);
        QAccessibleInterface *iface = accessible(control);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), p.role);
        const bool english = language == QLocale::English;
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), english ? p.accessibleName : p.japaneseName);
        EXPECT_EQ(iface->text(QAccessible::Description).toStdString(),
                  english ? p.description : p.japaneseDescription);
        // Destroyed before the translators are removed, so the window is not there for the change
        // of language that the removal announces.
        window.reset();
        // findChildren() returns a list of its own, so deleting a translator inside the loop does
        // not disturb the iteration. It finds the new ones because they are children of the
        // application.
        for (QTranslator *translator : app.findChildren<QTranslator *>()) {
            if (!before.contains(translator)) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        }
    }
}

// Whether `from` has a relation of kind `kind` to `to`.
bool related(QAccessibleInterface *from, QAccessible::Relation kind, QObject *to)
{
    // The kind is passed as a filter, so what remains is to compare the object at the other end.
    // An entry without an interface is passed over.
    for (const auto &[other, relation] : from->relations(kind)) {
        if (other && other->object() == to)
            return true;
    }
    return false;
}

// Each relation is checked from both ends, since a screen reader may start at either: the control
// names its label, and the label names its control.
TEST_F(AccessibilityTest, LabelsAreRelatedToWhatTheyLabel)
{
    auto *heading = window->findChild<QLabel *>(QStringLiteral("logHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(related(accessible(c.logTextView), QAccessible::Label, heading)) << "the log is labelled";
    EXPECT_TRUE(related(accessible(heading), QAccessible::Labelled, c.logTextView));
    EXPECT_EQ(heading->buddy(), c.logTextView) << "Alt+L goes to the log";

    EXPECT_TRUE(related(accessible(c.progressBar), QAccessible::Label, c.progressText))
        << "the bar is labelled by its \"N% finished\"";
    EXPECT_TRUE(related(accessible(c.progressText), QAccessible::Labelled, c.progressBar));
    // The label's text is the bar's name, so it has to follow the progress and not keep what it
    // said when the window was built.
    window->setProgress(42);
    EXPECT_EQ(accessible(c.progressText)->text(QAccessible::Name), QStringLiteral("42% finished"));
}

// The visible menu among the window's, if any.
QMenu *shownMenu(MainWindowController &window)
{
    // Polls until a menu is visible, as it may open only once events are handled. Returns null if
    // none shows up in time, which callers have to check.
    QMenu *shown = nullptr;
    waitUntil([&] {
        for (QMenu *menu : window.findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
            if (menu->isVisible())
                shown = menu;
        }
        return shown != nullptr;
    });
    return shown;
}

TEST_F(AccessibilityTest, ShiftF10OpensTheRowMenuOnTheCurrentRow)
{
    window->setPathArray({photo("a.X3F"), photo("b.X3F"), photo("c.X3F")});
    showWindow();
    MyScrollView &table = *c.filenameTableView;
    table.setFocus(Qt::TabFocusReason);
    // Starts on row 0 so that the Down key has a row to go to. The menu is then tested on row 1,
    // reached by keyboard, and not on a row that would be the default.
    table.selectionModel()->setCurrentIndex(table.model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&table, Qt::Key_Down);
    ASSERT_EQ(table.currentIndex().row(), 1);
    QTest::keyClick(&table, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = shownMenu(*window);
    ASSERT_NE(menu, nullptr) << "Shift+F10 opens the row menu";
    EXPECT_EQ(selectedRow(), 1);
    // The menu's position is on the screen and the row's rectangle is in the viewport, so the
    // position is mapped into the viewport before the two are compared.
    EXPECT_TRUE(table.visualRect(table.currentIndex()).contains(table.viewport()->mapFromGlobal(menu->pos())))
        << "at the current row";
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); })) << "Escape closes it";
}

TEST_F(AccessibilityTest, ClearListHasAShortcut)
{
    auto *clear = window->findChild<QAction *>(QStringLiteral("clearListAction"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    window->setPathArray({photo("a.X3F"), photo("b.X3F")});
    showWindow();
    c.filenameTableView->setFocus(Qt::TabFocusReason);
    // The key goes to the table and not to the action, so this also shows that the focused table
    // lets the shortcut through.
    QTest::keyClick(c.filenameTableView, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->pathArray().isEmpty());
}

// The table as a screen reader walks it: headers and cells with their
// texts, the whole status and the TIME value where the cell shows less, and
// the rows selected through it.
TEST_F(AccessibilityTest, TheTableTellsItsCellsAndSelectsRows)
{
    window->setPathArray({photo("a.X3F"), photo("b.X3F")});
    showWindow();
    QAccessibleInterface *table = accessible(c.filenameTableView);
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->columnCount(), 4);
    QAccessibleInterface *path = cells->cellAt(1, 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->role(), QAccessible::Cell);
    EXPECT_EQ(path->text(QAccessible::Name), photo("b.X3F"));
    EXPECT_EQ(path->parent(), table);
    // A round trip: the index the table gives for the cell has to lead back to the same interface,
    // or a screen reader moving by index would land elsewhere.
    EXPECT_EQ(table->child(table->indexOfChild(path)), path);
    QAccessibleTableCellInterface *cell = path->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 1);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells().first()->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(cell->columnHeaderCells().first()->text(QAccessible::Name), QStringLiteral("File"));
    // The files are empty: the status says why they cannot be read.
    QAccessibleInterface *status = cells->cellAt(1, 3);
    // The status is found in the background, so the cell's name is polled until it changes from
    // what it said at first.
    EXPECT_TRUE(waitUntil([&] { return status->text(QAccessible::Name).startsWith(QLatin1String("Cannot be read")); }))
        << status->text(QAccessible::Name).toStdString();

    // The selection is made through the accessibility interface and then read in three places: the
    // view, the cell's state and the table's list of selected rows.
    EXPECT_TRUE(cells->selectRow(1));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_TRUE(path->state().selected);
    EXPECT_EQ(cells->selectedRows(), QList<int>{1});
}

// Qt's own cells offer Toggle, which a screen reader's user cannot tell
// from an action that works; and every object with a value gets Increase
// and Decrease from the desktop's bridge, which on the read-only progress
// bar would do nothing.
TEST_F(AccessibilityTest, NoControlOffersAnActionThatDoesNothing)
{
    window->setPathArray({photo("a.X3F")});
    showWindow();
    QAccessibleInterface *table = accessible(c.filenameTableView);
    // The table's children include its headers as well as its cells, so the headers are held to
    // the same rule.
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface *part = table->child(i);
        ASSERT_NE(part, nullptr) << i;
        EXPECT_EQ(part->actionInterface(), nullptr) << "child " << i << ": " << part->text(QAccessible::Name).toStdString();
        EXPECT_EQ(part->valueInterface(), nullptr) << i;
    }
    QAccessibleInterface *bar = accessible(c.progressBar);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->valueInterface(), nullptr) << "no value to set, so no Increase and Decrease";
    // An action interface may exist as long as it names no action, since the names are what a user
    // would be offered.
    if (QAccessibleActionInterface *actions = bar->actionInterface()) {
        EXPECT_TRUE(actions->actionNames().isEmpty()) << actions->actionNames().join(',').toStdString();
    }
    EXPECT_TRUE(bar->state().readOnly);
    window->setProgress(42);
    // The percentage still reaches a screen reader as text, although there is no value interface
    // to read it from.
    EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("42%"));
}

// After the focus leaves the table, no cell says it has it.
TEST_F(AccessibilityTest, OnlyTheFocusedControlReportsTheFocus)
{
    window->setPathArray({photo("a.X3F"), photo("b.X3F")});
    showWindow();
    MyScrollView &table = *c.filenameTableView;
    table.setFocus(Qt::TabFocusReason);
    // Sets the current cell, row 1 and column 3, and not just a selected row, because the focus is
    // reported for a single cell.
    table.selectionModel()->setCurrentIndex(table.model()->index(1, 3),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QAccessibleInterface *tableFace = accessible(&table);
    QAccessibleInterface *current = tableFace->tableInterface()->cellAt(1, 3);
    EXPECT_TRUE(current->state().focused);
    EXPECT_EQ(tableFace->focusChild(), current);
    // The view's focus event names the cell by the table's own count.
    heard.clear();
    // Up keeps the column, so the focus goes from (1, 3) to (0, 3), and the event has to name that
    // cell.
    QTest::keyClick(&table, Qt::Key_Up);
    bool told = false;
    for (const Heard &event : heard) {
        // The event carries an index among the table's children. It is turned back into an
        // interface and compared with the cell, which catches an index counted without the
        // headers.
        if (event.type == QAccessible::Focus && event.object == &table)
            told = told || tableFace->child(event.child) == tableFace->tableInterface()->cellAt(0, 3);
    }
    EXPECT_TRUE(told) << "the focus event names the cell that has it";

    // The table keeps its current cell when the focus moves on. That cell must not go on reporting
    // the focus, or a screen reader would hear of two places at once.
    c.backupCheckBox->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.backupCheckBox->hasFocus());
    EXPECT_TRUE(accessible(c.backupCheckBox)->state().focused);
    for (int i = 0; i < tableFace->childCount(); ++i)
        EXPECT_FALSE(tableFace->child(i)->state().focused) << "child " << i;
    EXPECT_EQ(tableFace->focusChild(), nullptr);
}

// Rows that leave the list, one by one as a run goes or all at once, take
// their cells with them: each is told gone while its parent is still the
// table, and the cells that stay keep their files.
TEST_F(AccessibilityTest, RowsThatLeaveAreToldGone)
{
    window->setPathArray({photo("a.X3F"), photo("b.X3F"), photo("c.X3F")});
    showWindow();
    QAccessibleInterface *table = accessible(c.filenameTableView);
    QAccessibleTableInterface *cells = table->tableInterface();
    // Asking for each of the 3 × 4 cells brings its interface into being. Only a cell that has
    // been asked for can later be told gone, and the counts below rely on all twelve.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            ASSERT_NE(cells->cellAt(row, column), nullptr);
    QAccessibleInterface *lastPath = cells->cellAt(2, 0);
    // Counts cells whose end was told while they still had the table as parent. One already cut
    // off from the table has another parent or none and is left out, so the count falls short.
    const auto goneFromTable = [&] {
        int gone = 0;
        for (const Heard &event : heard) {
            if (event.type == QAccessible::ObjectDestroyed && event.parentObject == c.filenameTableView &&
                event.role == QAccessible::Cell)
                ++gone;
        }
        return gone;
    };

    heard.clear();
    window->removePath(photo("a.X3F"));
    EXPECT_EQ(goneFromTable(), 4) << "the row's four cells";
    // The same interface and not just an equal text: a screen reader holding this cell keeps it
    // while its row changes from 2 to 1.
    EXPECT_EQ(cells->cellAt(1, 0), lastPath) << "the cell that stays is the same, a row up";
    EXPECT_EQ(lastPath->text(QAccessible::Name), photo("c.X3F"));
    // The children are counted row by row, five to a row with the row's own header, and the column
    // headers take the first five. Row 1, column 0 is therefore 2 × 5 + 1 = 11.
    EXPECT_EQ(table->indexOfChild(lastPath), 2 * 5 + 1);

    heard.clear();
    window->findChild<QAction *>(QStringLiteral("clearListAction"))->trigger();
    // Two rows of four cells are left after the first removal, and the list of events was cleared
    // in between, hence 8 and not 12.
    EXPECT_EQ(goneFromTable(), 8) << "every cell, as the list is cleared";
    EXPECT_EQ(cells->rowCount(), 0);
}

// The cells cut a long path and a long status short; the line under the
// table gives the selected row's whole, for a keyboard's user, who never
// sees a tooltip, and it never widens the window.
TEST_F(AccessibilityTest, TheSelectedRowsWholePathAndStatusAreShown)
{
    const QString deep = photo(QStringLiteral("a-folder-name-long-enough-to-be-cut-short-in-the-table/") +
                               QStringLiteral("and-another-one-below-it/SDIM0001.X3F"));
    window->setPathArray({photo("a.X3F"), deep});
    showWindow();
    // Taken before the long path is shown, to compare with the width afterwards.
    const int width = window->width();
    auto *details = window->findChild<QLabel *>(QStringLiteral("selectionDetails"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->text().isEmpty()) << "nothing selected";
    selectRow(1);
    QAccessibleInterface *status = accessible(c.filenameTableView)->tableInterface()->cellAt(1, 3);
    // Waited for before the tooltip is read below, so that the expected text holds the final
    // status and not an earlier one.
    ASSERT_TRUE(waitUntil([&] { return status->text(QAccessible::Name).startsWith(QLatin1String("Cannot be read")); }));
    // The path, a line break and the status cell's tooltip, which carries the status in full where
    // the cell cuts it short.
    const QString whole = deep + QLatin1Char('\n') + c.filenameTableView->model()->index(1, 3).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(accessible(details)->text(QAccessible::Name).toStdString(), whole.toStdString());
    // The text on screen has zero-width spaces (U+200B) in it, which let a long path wrap. They
    // are removed for the comparison, and the accessible name above must not contain them at all.
    EXPECT_EQ(details->text().remove(QChar(0x200B)).toStdString(), whole.toStdString()) << "shown whole";
    EXPECT_TRUE(details->isVisible());
    // Under the list and the preview beside it, and no wider.
    const QWidget *pane = window->findChild<QWidget *>(QStringLiteral("previewPane"));
    ASSERT_NE(pane, nullptr);
    // right() is the last column inside the pane, so a width needs the + 1: from a left edge at 10
    // to a right() of 509 there are 500 pixels.
    EXPECT_LE(details->width(), pane->geometry().right() - c.filenameTableView->geometry().left() + 1);
    EXPECT_EQ(window->width(), width) << "the window did not widen for the path";
    // The text wraps, so the height it needs depends on the width it was given; a label lower than
    // that would cut off its last line.
    EXPECT_GE(details->height(), details->heightForWidth(details->width())) << "every line of it has room";

    // A path whose control characters would break the line is shown as the
    // log shows it.
    window->setPathArray({photo("new\nline.X3F")});
    selectRow(0);
    EXPECT_TRUE(details->text().remove(QChar(0x200B)).startsWith(photo("new\\nline.X3F"))) << details->text().toStdString();
    window->removePath(photo("new\nline.X3F"));
    EXPECT_TRUE(details->text().isEmpty()) << "the row left";
}

// The first-run note's Got it is a link a screen reader can land on and
// press, and that Tab reaches and Return follows.
TEST_F(AccessibilityTest, GotItIsALinkTabReachesAndReturnFollows)
{
    showWindow();
    auto *note = window->findChild<QLabel *>(QStringLiteral("firstRunNote"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    QAccessibleInterface *noteFace = accessible(note);
    ASSERT_EQ(noteFace->childCount(), 1);
    // The label has one accessible child, the link inside its text. It is no widget of its own,
    // which is why its role, state and action are read from this interface.
    QAccessibleInterface *link = noteFace->child(0);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Got it"));
    EXPECT_EQ(link->parent(), noteFace);
    EXPECT_TRUE(link->state().focusable);
    EXPECT_FALSE(link->state().focused);
    ASSERT_NE(link->actionInterface(), nullptr);
    EXPECT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // Tab from the last control goes round to the note, and onto its link.
    c.quitButton->setFocus(Qt::TabFocusReason);
    heard.clear();
    QTest::keyClick(c.quitButton, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), note);
    EXPECT_TRUE(link->state().focused);
    EXPECT_EQ(noteFace->focusChild(), link);
    bool told = false;
    // The event comes from the label and names the link as its child 0. A focus event for the
    // label as a whole does not count.
    for (const Heard &event : heard)
        told = told || (event.type == QAccessible::Focus && event.object == note && event.child == 0);
    EXPECT_TRUE(told) << "the screen reader hears the focus is on the link";
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_FALSE(note->isVisible()) << "Return followed Got it";

    // Pressed through the link's action, in a window that shows it again.
    QSettings().clear();
    // The note was closed for good above, so the settings are cleared first and this new window is
    // a first run again.
    buildWindow();
    showWindow();
    note = window->findChild<QLabel *>(QStringLiteral("firstRunNote"));
    ASSERT_TRUE(note->isVisible());
    accessible(note)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(note->isVisible());
    buildWindow();
    // isHidden() and not isVisible(): this window is never shown, so its note would be invisible
    // in any case. isHidden() tells whether the note itself was hidden.
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("firstRunNote"))->isHidden()) << "seen for good";
}

// The split between the list and the log is a named separator that the
// keyboard moves, and a screen reader too, through its value.
TEST_F(AccessibilityTest, TheSplitMovesWithTheKeyboard)
{
    showWindow();
    auto *splitter = window->findChild<QSplitter *>(QStringLiteral("listAndLogSplitter"));
    ASSERT_NE(splitter, nullptr);
    QSplitterHandle *handle = splitter->handle(1);
    QAccessibleInterface *split = accessible(handle);
    EXPECT_EQ(split->role(), QAccessible::Separator);
    EXPECT_EQ(split->text(QAccessible::Name), QStringLiteral("Split between the list and the log"));
    EXPECT_FALSE(split->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(split->state().focusable);

    handle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(handle->hasFocus());
    // Index 0 is the list, the upper part, so a smaller number means that the split has moved up
    // and the log has grown.
    const int listHeight = splitter->sizes().at(0);
    QTest::keyClick(handle, Qt::Key_Up);
    EXPECT_LT(splitter->sizes().at(0), listHeight) << "Up gives the log more room";
    QTest::keyClick(handle, Qt::Key_Down);
    EXPECT_EQ(splitter->sizes().at(0), listHeight) << "Down gives it back";
    // End takes the split down as far as it goes. The Down key after it must change nothing, which
    // shows that the log keeps its least height.
    QTest::keyClick(handle, Qt::Key_End);
    const int lowest = splitter->sizes().at(0);
    EXPECT_GT(lowest, listHeight);
    QTest::keyClick(handle, Qt::Key_Down);
    EXPECT_EQ(splitter->sizes().at(0), lowest) << "no further than the log's least height";

    QAccessibleValueInterface *value = split->valueInterface();
    ASSERT_NE(value, nullptr);
    // The split still stands at its lowest point here, so the value has to equal its maximum.
    EXPECT_EQ(value->currentValue().toInt(), value->maximumValue().toInt());
    EXPECT_LT(value->minimumValue().toInt(), value->maximumValue().toInt());
    // Checked before the step is used: with a step of 0 the value set below would be the present
    // one, and nothing would move.
    ASSERT_GT(value->minimumStepSize().toInt(), 0);
    // What the bridge's Decrease does.
    heard.clear();
    // One step less moves the split up from its lowest point, so the list gets smaller, as with
    // the Up key.
    value->setCurrentValue(value->currentValue().toInt() - value->minimumStepSize().toInt());
    EXPECT_LT(splitter->sizes().at(0), lowest) << "a screen reader moves it too";
    bool told = false;
    // The change has to be told as well as made, or a screen reader would go on giving the old
    // value.
    for (const Heard &event : heard)
        told = told || (event.type == QAccessible::ValueChanged && event.object == handle);
    EXPECT_TRUE(told);
}

} // namespace
} // namespace x3f::testing
