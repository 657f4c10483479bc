#include "window_test.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace x3f::testing {
namespace {

// Where the user has put the caret or a selection before the next line.
enum class UserCursor { None, CaretAtStart, SelectionInFirstLine, SelectAll };

class AddLogTest : public WindowTest, public ::testing::WithParamInterface<UserCursor> {};

INSTANTIATE_TEST_SUITE_P(Cursors, AddLogTest,
                         ::testing::Values(UserCursor::None, UserCursor::CaretAtStart,
                                           UserCursor::SelectionInFirstLine, UserCursor::SelectAll),
                         [](const auto &tested) {
                             switch (tested.param) {
                             case UserCursor::None: return "None";
                             case UserCursor::CaretAtStart: return "CaretAtStart";
                             case UserCursor::SelectionInFirstLine: return "SelectionInFirstLine";
                             case UserCursor::SelectAll: return "SelectAll";
                             }
                             return "Unknown";
                         });

TEST_P(AddLogTest, AppendsAtTheVeryEndAndLeavesTheCaretThere)
{
    LogTextView &log = *c.logTextView;
    window->addLog(QStringLiteral("first"));
    window->addLog(QStringLiteral("second"));
    QTextCursor user(log.document());
    switch (GetParam()) {
    case UserCursor::None:
        break;
    case UserCursor::CaretAtStart:
        log.setTextCursor(user);
        break;
    case UserCursor::SelectionInFirstLine:
        user.setPosition(3);
        user.setPosition(8, QTextCursor::KeepAnchor);
        log.setTextCursor(user);
        break;
    case UserCursor::SelectAll:
        log.selectAll();
        break;
    }

    const QString selected = log.textCursor().selectedText();

    window->addLog(QStringLiteral("two\nlines"));
    window->addLog(QStringLiteral("third"));
    EXPECT_EQ(logMessages(log), (QStringList{"first", "second", "two", "lines", "third"}))
        << "a line feed in a message is kept; only the final one is added";
    const QTextCursor caret = log.textCursor();
    if (selected.isEmpty()) {
        EXPECT_FALSE(caret.hasSelection());
        EXPECT_EQ(caret.position(), log.document()->characterCount() - 1);
    } else {
        EXPECT_EQ(caret.selectedText(), selected) << "the user's selection is kept";
    }
    EXPECT_TRUE(log.isReadOnly());
}

// The view follows new lines only while it shows the end, as a terminal
// does; scrolled back, it stays where the user put it.
TEST_F(WindowTest, LogFollowsTheEndOnlyWhenItShowsTheEnd)
{
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    LogTextView &log = *c.logTextView;
    QScrollBar &vertical = *log.verticalScrollBar();
    for (int i = 0; i < 200; ++i)
        window->addLog(QStringLiteral("line %1").arg(i));
    ASSERT_GT(vertical.maximum(), 0) << "the log must be taller than its view";
    EXPECT_EQ(vertical.value(), vertical.maximum());

    vertical.setValue(10);
    const int maximumBefore = vertical.maximum();
    window->addLog(QStringLiteral("while scrolled back"));
    EXPECT_GT(vertical.maximum(), maximumBefore);
    EXPECT_EQ(vertical.value(), 10) << "scrolled back, the view stays";
    EXPECT_TRUE(logMessages(log).endsWith(QStringLiteral("while scrolled back")));

    vertical.setValue(vertical.maximum());
    window->addLog(QStringLiteral("at the end again"));
    EXPECT_EQ(vertical.value(), vertical.maximum());
}

TEST_F(WindowTest, LongLineIsNotWrapped)
{
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString longPath = QStringLiteral("/photos/") + QString(40, QLatin1Char('d')).append('/').repeated(8) +
                             QStringLiteral("IMG0001.X3F");
    window->addLog(longPath);
    QCoreApplication::processEvents();
    LogTextView &log = *c.logTextView;
    const QTextBlock line = log.document()->firstBlock();
    ASSERT_TRUE(line.isValid());
    EXPECT_EQ(line.layout()->lineCount(), 1);
    EXPECT_GT(log.horizontalScrollBar()->maximum(), 0) << "a horizontal scroller reaches the rest of the line";
}

// The printed log, read back from the PDF as text, and its page count.
struct PrintedLog {
    QString text;
    int pages = 0;
};

PrintedLog printToPdf(const LogTextView &log, const QString &pdfPath)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintedLog printed;
    if (!log.printTo(printer)) {
        ADD_FAILURE() << "the printer did not start";
        return printed;
    }
    const QString pdftotext = QStringLiteral(X3F_PDFTOTEXT);
    if (pdftotext.isEmpty()) {
        ADD_FAILURE() << "pdftotext was not found when the tests were built; install poppler-utils";
        return printed;
    }
    QProcess reader;
    reader.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << reader.readAllStandardError().toStdString();
        return printed;
    }
    // Undoes the ligatures ("fi") the font may print.
    printed.text = QString::fromUtf8(reader.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // pdftotext ends every page with a form feed.
    printed.pages = static_cast<int>(printed.text.count(QLatin1Char('\f')));
    return printed;
}

TEST_F(WindowTest, PrintedLogHoldsLongLinesWhole)
{
    // Wider than any page at the view's font size: a plain print would cut
    // it at the right edge.
    const QString longPath = QStringLiteral("/home/someone/Pictures/") +
                             QStringLiteral("2008-03-01_a_long_folder_name_").repeated(6) +
                             QStringLiteral("/IMG0042_TheEnd.X3F");
    window->addLog(QStringLiteral("first line"));
    window->addLog(longPath + QStringLiteral(" was corrected."));
    window->addLog(QStringLiteral("last line"));

    const PrintedLog printed = printToPdf(*c.logTextView, photo("log.pdf"));
    EXPECT_EQ(printed.pages, 1);
    // Scaled, not wrapped: the whole line on one printed line.
    const QStringList lines = printed.text.split(QLatin1Char('\n'));
    const QString whole = longPath + QStringLiteral(" was corrected.");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(whole); }))
        << printed.text.toStdString();
    EXPECT_TRUE(printed.text.contains(QStringLiteral("first line")));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("last line")));
}

TEST_F(WindowTest, PrintedLogBreaksPagesBetweenLines)
{
    constexpr int lineCount = 150;
    for (int i = 0; i < lineCount; ++i)
        window->addLog(QStringLiteral("entry-%1-end").arg(i, 3, 10, QLatin1Char('0')));

    const PrintedLog printed = printToPdf(*c.logTextView, photo("long.pdf"));
    EXPECT_GT(printed.pages, 1);
    for (int i = 0; i < lineCount; ++i) {
        const QString entry = QStringLiteral("entry-%1-end").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(printed.text.count(entry), 1) << entry.toStdString() << " printed once, whole";
    }
    EXPECT_FALSE(printed.text.endsWith(QStringLiteral("\f\f"))) << "no blank page at the end";
}

// Print Log, from the menu or by its shortcut, opens LogTextView's print
// dialog for the whole application, on the shared printer; a cancel prints
// nothing.
class PrintLogTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Ways, PrintLogTest, ::testing::Values(false, true),
                         [](const auto &tested) { return tested.param ? "Shortcut" : "MenuItem"; });

TEST_P(PrintLogTest, OpensTheApplicationModalPrintDialog)
{
    window->addLog(QStringLiteral("a line to print"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPrinter &printer = LogTextView::sharedPrinter();
    const QString earlierName = printer.outputFileName();
    const QPrinter::OutputFormat earlierFormat = printer.outputFormat();
    printer.setOutputFileName(photo("cancelled.pdf"));

    struct Seen {
        bool dialog = false;
        Qt::WindowModality modality = Qt::NonModal;
        QString title;
        QPrinter *printer = nullptr;
    } seen;
    // The dialog runs its own event loop; these timers run inside it.
    QTimer finder;
    finder.setInterval(10);
    QObject::connect(&finder, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        finder.stop();
        seen = {true, dialog->windowModality(), dialog->windowTitle(), dialog->printer()};
        dialog->reject();
    });
    finder.start();
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
    rescue.start(15000);

    if (GetParam())
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    else
        c.printLogAction->trigger();
    finder.stop();
    rescue.stop();
    printer.setOutputFileName(earlierName);
    printer.setOutputFormat(earlierFormat);

    ASSERT_TRUE(seen.dialog) << "no print dialog was shown";
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.printer, &printer) << "the settings are the application's shared ones";
    EXPECT_EQ(seen.title, QStringLiteral("Print Log"));
    EXPECT_FALSE(QFile::exists(photo("cancelled.pdf"))) << "a cancelled dialog printed";
}

} // namespace
} // namespace x3f::testing
