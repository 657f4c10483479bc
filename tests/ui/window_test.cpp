/*
 * Fixture and helpers for tests that drive the main window through its widgets instead of its
 * internals. Before each test, the saved settings and run records are wiped first and the window
 * is built after that, so it starts from a blank state. The widgets are then looked up by object
 * name into a set of pointers that the window owns, so the set is good only for as long as that
 * window lives. The free functions turn what a widget shows or answers into plain values a test
 * can compare.
 */
#include "window_test.h"

#include "disk/run_record.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <filesystem>
#include <system_error>

namespace x3f::testing {

bool Controls::complete() const
{
    return addButton && removeButton && changeButton && quitButton && backupCheckBox && filenameTableView &&
           progressBar && progressText && logTextView && addAction && printLogAction && quitAction;
}

Controls controlsOf(MainWindowController &window)
{
    // T is deduced from the slot, so a control with the right name but another class also leaves
    // the slot null, and complete() catches both.
    const auto find = [&window]<typename T>(T *&slot, const char *name) {
        slot = window.findChild<T *>(QLatin1String(name));
    };
    Controls c;
    find(c.addButton, "addButton");
    find(c.removeButton, "removeButton");
    find(c.changeButton, "changeButton");
    find(c.quitButton, "quitButton");
    find(c.backupCheckBox, "backupCheckBox");
    find(c.filenameTableView, "filenameTableView");
    find(c.progressBar, "progressBar");
    find(c.progressText, "progressText");
    find(c.logTextView, "logTextView");
    find(c.addAction, "addAction");
    find(c.printLogAction, "printLogAction");
    find(c.quitAction, "quitAction");
    return c;
}

void WindowTest::SetUp()
{
    ASSERT_TRUE(photos.isValid());
    // Each test starts from a window no earlier test has placed or sized.
    QSettings().clear();
    // Nor with a run of an earlier test to undo: the window offers the
    // newest record there is.
    if (const auto runs = disk::runsFolderPath()) {
        // The error code overload keeps a failed removal from throwing out of SetUp.
        std::error_code ignored;
        std::filesystem::remove_all(*runs, ignored);
    }
    buildWindow();
}

void WindowTest::TearDown()
{
    window.reset();
}

ConversionWorker::Timing WindowTest::quickTiming()
{
    ConversionWorker::Timing timing;
    timing.searchPauses = false;
    timing.afterEachFile = std::chrono::milliseconds(0);
    return timing;
}

void WindowTest::buildWindow(ConversionWorker::Timing timing)
{
    // The old window goes before the new one is constructed, so the two never exist together.
    // Pointers a test copied from c earlier dangle after this.
    window.reset();
    window = std::make_unique<MainWindowController>(timing);
    c = controlsOf(*window);
    ASSERT_TRUE(c.complete()) << "a control is missing or has another name";
}

int WindowTest::selectedRow() const
{
    // selectedRows() counts a row only when all its columns are selected.
    const QModelIndexList rows = c.filenameTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void WindowTest::selectRow(int row)
{
    // Not QTableView::selectRow, which in a table of several selected rows
    // extends the selection when an earlier key press left Shift held.
    QItemSelectionModel &selection = *c.filenameTableView->selectionModel();
    if (row >= 0)
        selection.setCurrentIndex(c.filenameTableView->model()->index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection.clearSelection();
}

QStringList logMessages(const LogTextView &log)
{
    // A slash also follows the day: "2024/05/06/ 07:08:09 > Done" becomes "Done".
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}/ \\d{2}:\\d{2}:\\d{2} > "));
    QStringList messages;
    QString text = log.toPlainText();
    if (text.isEmpty())
        return messages;
    if (!text.endsWith(QLatin1Char('\n')))
        messages.append(QStringLiteral("<last line without line feed>"));
    // Without this, the final line feed would make split() add an empty last message: "a\nb\n"
    // must give two entries, not three.
    text.chop(1);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = stamp.match(line);
        messages.append(match.hasMatch() ? line.mid(match.capturedLength()) : line);
    }
    return messages;
}

DragAnswers dragAndDrop(MyScrollView &table, const QMimeData &data, Qt::DropActions offered)
{
    QWidget *target = table.viewport();
    const QPoint at = target->rect().center();
    // Shift asks for a move; a source that cannot move proposes copy, or
    // else link.
    const Qt::KeyboardModifiers modifiers = Qt::ShiftModifier;
    DragAnswers answers;

    // Drop events start out ignored, so isAccepted() is true only if a handler accepted. The
    // action starts as the proposed one, so read it together with the accepted flag.
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, modifiers);
    answers.proposed = enter.proposedAction();
    QCoreApplication::sendEvent(target, &enter);
    answers.enterAccepted = enter.isAccepted();
    answers.enterAction = enter.dropAction();

    QDragMoveEvent move(at + QPoint(3, 2), offered, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(target, &move);
    answers.moveAccepted = move.isAccepted();
    answers.moveAction = move.dropAction();

    QDropEvent drop(QPointF(at + QPoint(3, 2)), offered, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(target, &drop);
    answers.dropAccepted = drop.isAccepted();
    answers.dropAction = drop.dropAction();
    return answers;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tested before any waiting, so one that already holds returns at once.
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace x3f::testing
