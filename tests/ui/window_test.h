#pragma once

#include "batch/conversion_worker.h"
#include "ui/log_text_view.h"
#include "ui/main_window_controller.h"
#include "ui/my_scroll_view.h"

#include <QAction>
#include <QCheckBox>
#include <QMimeData>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace x3f::testing {

// The window's controls, found by their object names.
struct Controls {
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *changeButton = nullptr;
    QPushButton *quitButton = nullptr;
    QCheckBox *backupCheckBox = nullptr;
    MyScrollView *filenameTableView = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *progressText = nullptr;
    LogTextView *logTextView = nullptr;
    QAction *addAction = nullptr;
    QAction *printLogAction = nullptr;
    QAction *quitAction = nullptr;

    bool complete() const;
};
Controls controlsOf(MainWindowController &window);

// A window with a folder for its files.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the window with a new one.
    void buildWindow(ConversionWorker::Timing timing = quickTiming());
    static ConversionWorker::Timing quickTiming();

    QString photo(const QString &name) const { return photos.filePath(name); }
    // The selected row of the table, -1 for none.
    int selectedRow() const;
    void selectRow(int row);

    QTemporaryDir photos;
    std::unique_ptr<MainWindowController> window;
    Controls c;
};

// The log's messages without their timestamps. A line whose timestamp is
// not "YYYY/MM/DD/ hh:mm:ss" is kept whole, so that a comparison fails.
QStringList logMessages(const LogTextView &log);

// How the table answered one drag: on entry, on a move, and on the drop.
// `proposed` is the action the drag itself proposed on entry.
struct DragAnswers {
    Qt::DropAction proposed = Qt::IgnoreAction;
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool moveAccepted = false;
    Qt::DropAction moveAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// Drags `data` over the table's viewport, where Qt delivers drag events,
// and drops it there, the way a file manager does when the user holds
// Shift: it offers copy, move and link and proposes a move. The table must
// answer copy all the same, or the file manager would delete the files.
// `offered` narrows what the source allows.
DragAnswers dragAndDrop(MyScrollView &table, const QMimeData &data,
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);

// Processes events until `condition` holds; false after `timeoutMs`.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

} // namespace x3f::testing
