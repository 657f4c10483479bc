/*
 * Drives the activity log in a real window: lines go in through addLog, and the tests then read
 * the view's caret, selection, scroll bars and layout. Printing is checked by sending the log to a
 * PDF and reading that back as text with an external tool, page by page. pdfPrinter sets up the
 * printer, printToPdf prints and collects a PrintedLog through readPdf, and joined undoes line
 * wrapping. Scrolling is measured only after the window is shown, since the ranges depend on its
 * layout. The print dialog test borrows the application's shared printer and restores its name and
 * format before it checks anything.
 */
#include "window_test.h"

#include <QApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace x3f::testing {
namespace {

// Where the user has put the caret or a selection before the next line.
enum class UserCursor { None, CaretAtStart, SelectionInFirstLine, SelectAll };

class AddLogTest : public WindowTest, public ::testing::WithParamInterface<UserCursor> {};

// Each way of placing the cursor runs as a test of its own, since a selection left by one would
// change what the next one sees.
INSTANTIATE_TEST_SUITE_P(Cursors, AddLogTest,
                         ::testing::Values(UserCursor::None, UserCursor::CaretAtStart,
                                           UserCursor::SelectionInFirstLine, UserCursor::SelectAll),
                         [](const auto &tested) {
                             // There is no default, so a compiler can warn when a new enumerator
                             // has no name here.
                             switch (tested.param) {
                             case UserCursor::None: return "None";
                             case UserCursor::CaretAtStart: return "CaretAtStart";
                             case UserCursor::SelectionInFirstLine: return "SelectionInFirstLine";
                             case UserCursor::SelectAll: return "SelectAll";
                             }
                             // Reached only by a value outside the enumeration; without it the
                             // lambda would end with no return on that path.
                             return "Unknown";
                         });

TEST_P(AddLogTest, AppendsAtTheVeryEndAndLeavesTheCaretThere)
{
    LogTextView &log = *c.logTextView;
    window->addLog(QStringLiteral("first"));
    window->addLog(QStringLiteral("second"));
    // A cursor of its own on the document, at position 0. Moving it does not touch the view's
    // caret until setTextCursor() hands it over, so CaretAtStart can use it as it is.
    QTextCursor user(log.document());
    switch (GetParam()) {
    // Leaves the caret wherever the two addLog calls put it.
    case UserCursor::None:
        break;
    case UserCursor::CaretAtStart:
        log.setTextCursor(user);
        break;
    case UserCursor::SelectionInFirstLine:
        user.setPosition(3);
        // KeepAnchor holds the anchor at 3 while the position moves to 8, which selects five
        // characters.
        user.setPosition(8, QTextCursor::KeepAnchor);
        log.setTextCursor(user);
        break;
    case UserCursor::SelectAll:
        log.selectAll();
        break;
    }

    // Empty for None and CaretAtStart and filled for the other two, so it also decides which of
    // the two outcomes is checked below.
    const QString selected = log.textCursor().selectedText();

    // The line feed makes two lines of this message, so four calls give five entries in the list
    // below.
    window->addLog(QStringLiteral("two\nlines"));
    window->addLog(QStringLiteral("third"));
    EXPECT_EQ(logMessages(log), (QStringList{"first", "second", "two", "lines", "third"}))
        << "a line feed in a message is kept; only the final one is added";
    const QTextCursor caret = log.textCursor();
    // With nothing selected, the caret goes to the end even if the user had put it at the start.
    if (selected.isEmpty()) {
        EXPECT_FALSE(caret.hasSelection());
        // characterCount() includes the final paragraph separator, so the last position a caret
        // can take is one less.
        EXPECT_EQ(caret.position(), log.document()->characterCount() - 1);
    } else {
        // After Select All too, the selection must not grow to take in the lines added since.
        EXPECT_EQ(caret.selectedText(), selected) << "the user's selection is kept";
    }
    EXPECT_TRUE(log.isReadOnly());
}

// The view follows new lines only while it shows the end, as a terminal
// does; scrolled back, it stays where the user put it.
TEST_F(WindowTest, LogFollowsTheEndOnlyWhenItShowsTheEnd)
{
    // A small fixed size, so that 200 lines are sure to be taller than the view.
    window->resize(500, 400);
    window->show();
    // The scroll ranges are settled only once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    LogTextView &log = *c.logTextView;
    QScrollBar &vertical = *log.verticalScrollBar();
    for (int i = 0; i < 200; ++i)
        window->addLog(QStringLiteral("line %1").arg(i));
    // With a maximum of 0 the value would equal it whatever the view did, and the next check would
    // mean nothing.
    ASSERT_GT(vertical.maximum(), 0) << "the log must be taller than its view";
    EXPECT_EQ(vertical.value(), vertical.maximum());

    vertical.setValue(10);
    // The range has to grow, or an unmoved scroll bar would only show that no line had arrived.
    const int maximumBefore = vertical.maximum();
    window->addLog(QStringLiteral("while scrolled back"));
    EXPECT_GT(vertical.maximum(), maximumBefore);
    EXPECT_EQ(vertical.value(), 10) << "scrolled back, the view stays";
    EXPECT_TRUE(logMessages(log).endsWith(QStringLiteral("while scrolled back")));

    // Being at the end again is all it takes for the view to resume following.
    vertical.setValue(vertical.maximum());
    window->addLog(QStringLiteral("at the end again"));
    EXPECT_EQ(vertical.value(), vertical.maximum());
}

// Seen on a desktop: a line wider than the view, once the view had been
// scrolled sideways, brought in the horizontal scroller, whose height the
// view then lacked for its end; the log stopped following and the last
// lines were out of sight.
struct SidewaysCase {
    const char *name;
    // Whether a wide line is there, and scrolled to its right, before the
    // lines that follow.
    bool scrolledSideways;
    // The number of pairs, one wide line and one short, added after the optional first wide line.
    // WideLinesAfterScrollingSideways thus has four wide lines in all.
    int wideLines;
};

void PrintTo(const SidewaysCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class LogFollowTest : public WindowTest, public ::testing::WithParamInterface<SidewaysCase> {};

// In FirstWideLine the horizontal scroller appears while lines are being followed; in the other
// two it is already there and moved.
INSTANTIATE_TEST_SUITE_P(Scrolls, LogFollowTest,
                         ::testing::Values(SidewaysCase{"FirstWideLine", false, 1},
                                           SidewaysCase{"WideLinesAfterScrollingSideways", true, 3},
                                           SidewaysCase{"ManyWideLines", true, 40}),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(LogFollowTest, FollowsTheEndWhateverTheHorizontalScroll)
{
    const SidewaysCase &p = GetParam();
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    LogTextView &log = *c.logTextView;
    QScrollBar &vertical = *log.verticalScrollBar();
    QScrollBar &horizontal = *log.horizontalScrollBar();
    for (int i = 0; i < 60; ++i)
        window->addLog(QStringLiteral("line %1").arg(i));
    // Lets pending layout and changes of the scroll ranges happen before the values are read; the
    // later calls serve the same end.
    QCoreApplication::processEvents();
    ASSERT_EQ(vertical.value(), vertical.maximum());
    // 300 letters without a space are far wider than the 500 pixels of the window.
    const QString wide = QStringLiteral("/photos/") + QString(300, QLatin1Char('w')) + QStringLiteral(".X3F");
    // Stays 0 when the case does not scroll, and the last check then demands that following a wide
    // line has not pulled the view to the right.
    int left = 0;
    if (p.scrolledSideways) {
        window->addLog(wide);
        QCoreApplication::processEvents();
        // The middle of the range, so a jump to either side would be noticed.
        horizontal.setValue(horizontal.maximum() / 2);
        left = horizontal.value();
        ASSERT_GT(left, 0);
    }
    for (int i = 0; i < p.wideLines; ++i) {
        // Each line is one character longer than the one before, starting with none added, so the
        // horizontal range keeps growing while the user's position must hold.
        window->addLog(wide + QString(i, QLatin1Char('+')));
        window->addLog(QStringLiteral("short %1").arg(i));
        QCoreApplication::processEvents();
    }
    window->addLog(QStringLiteral("Conversion complete."));
    QCoreApplication::processEvents();
    EXPECT_EQ(vertical.value(), vertical.maximum()) << "the last line is in sight";
    // Without a horizontal scroller the test would not have met the situation it is about.
    EXPECT_GT(horizontal.maximum(), 0);
    EXPECT_EQ(horizontal.value(), left) << "the sideways scroll is the user's";
}

TEST_F(WindowTest, LongLineIsNotWrapped)
{
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Eight folders of 41 characters, 347 characters in all. The slashes between them offer places
    // where a wrapping view could break the line.
    const QString longPath = QStringLiteral("/photos/") + QString(40, QLatin1Char('d')).append('/').repeated(8) +
                             QStringLiteral("IMG0001.X3F");
    window->addLog(longPath);
    // The line count is read from the block's layout, which has to be done first.
    QCoreApplication::processEvents();
    LogTextView &log = *c.logTextView;
    const QTextBlock line = log.document()->firstBlock();
    ASSERT_TRUE(line.isValid());
    // Counts lines as laid out on screen, not lines of text; a wrapped path would give two or
    // more.
    EXPECT_EQ(line.layout()->lineCount(), 1);
    EXPECT_GT(log.horizontalScrollBar()->maximum(), 0) << "a horizontal scroller reaches the rest of the line";
}

// The printed log, read back from the PDF as text, page by page, with the
// height of its smallest word in points.
struct PrintedLog {
    // The whole output, form feeds included.
    QString text;
    // The same text cut at the form feeds and counted from 0, so page n is at n - 1.
    QStringList pages;
    // Stays 0 if the log was not printed, which fails a check for a least height.
    qreal smallestWordHeight = 0;
};

// Runs pdftotext with the given options and returns what it writes. It records failures with
// ADD_FAILURE, because gtest's ASSERT macros work only in functions returning void, and then gives
// back an empty text.
QString readPdf(const QString &pdfPath, const QStringList &options)
{
    const QString pdftotext = QStringLiteral(X3F_PDFTOTEXT);
    if (pdftotext.isEmpty()) {
        ADD_FAILURE() << "pdftotext was not found when the tests were built; install poppler-utils";
        return {};
    }
    QProcess reader;
    // The final "-" sends the result to standard output instead of a file. The encoding is asked
    // for explicitly so that it matches fromUtf8 below.
    reader.start(pdftotext, options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath,
                                                  QStringLiteral("-")});
    // False when the program could not start or took more than 30 s; the exit code is looked at
    // only after it has finished.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << reader.readAllStandardError().toStdString();
        return {};
    }
    // Undoes the ligatures ("fi") the font may print.
    return QString::fromUtf8(reader.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The page size is fixed at A4, so widths and page counts do not depend on the machine's default.
// A QPrinter cannot be copied, hence the pointer.
std::unique_ptr<QPrinter> pdfPrinter(const QString &pdfPath)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfPath);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

// Prints, then reads the PDF twice: once as plain text and once with the box of each word. The
// caller sets range, order and copies on the printer beforehand.
PrintedLog printToPdf(const LogTextView &log, QPrinter &printer)
{
    PrintedLog printed;
    if (!log.printTo(printer)) {
        ADD_FAILURE() << "the printer did not start";
        return printed;
    }
    const QString pdfPath = printer.outputFileName();
    printed.text = readPdf(pdfPath, {});
    // pdftotext ends every page with a form feed.
    printed.pages = printed.text.split(QLatin1Char('\f'));
    // The form feed after the last page leaves an empty piece behind it: "A\fB\f" splits into A, B
    // and an empty string. What remains is one entry for each page.
    printed.pages.removeLast();
    // With -bbox, pdftotext writes each word with its edges in points. The groups catch the top
    // and the bottom edge, and their difference is the height.
    static const QRegularExpression word(QStringLiteral("<word [^>]*yMin=\"([0-9.]+)\" [^>]*yMax=\"([0-9.]+)\""));
    // Larger than a real word can be, so the first one found replaces it.
    printed.smallestWordHeight = 1e9;
    for (const QRegularExpressionMatch &box : word.globalMatch(readPdf(pdfPath, {QStringLiteral("-bbox")})))
        printed.smallestWordHeight = std::min(printed.smallestWordHeight, box.captured(2).toDouble() - box.captured(1).toDouble());
    return printed;
}

// For tests that need nothing special of the printer.
PrintedLog printToPdf(const LogTextView &log, const QString &pdfPath)
{
    const std::unique_ptr<QPrinter> printer = pdfPrinter(pdfPath);
    return printToPdf(log, *printer);
}

// The printed text with its lines joined, as a reader follows a wrapped
// line onto its continuation.
QString joined(const QString &printed)
{
    // Removes the line feeds and puts nothing in their place, so a path broken in the middle
    // becomes whole again and can be searched for.
    QString text = printed;
    return text.remove(QLatin1Char('\n'));
}

// A line a little wider than the page at the view's font size is shrunk to
// fit on one printed line; one far wider would need an illegible size, and
// is wrapped instead, at no less than about 8 pt.
TEST_F(WindowTest, PrintedLogFitsLinesToThePageLegibly)
{
    LogTextView &log = *c.logTextView;
    // The same printer measures the text and prints it, so the widths worked out here hold for the
    // page.
    const std::unique_ptr<QPrinter> printer = pdfPrinter(photo("fit.pdf"));
    // In the printer's own pixels, as are the metrics below, so the two can be compared directly.
    const qreal pageWidth = printer->pageRect(QPrinter::DevicePixel).width();
    const QFontMetricsF metrics(log.font(), printer.get());
    // Stands for the time stamp before each message, which takes up width on the printed line as
    // well.
    const QString stamp = QStringLiteral("2008/03/01/ 14:05:09 > ");
    QString wider = QStringLiteral("/home/someone/Pictures/");
    // Adds four characters at a time until the full line, stamp and ending included, is at least 5
    // % wider than the page. The ending is measured here but appended only afterwards.
    while (metrics.horizontalAdvance(stamp + wider + QStringLiteral("IMG0001.X3F was corrected.")) < pageWidth * 1.05)
        wider += QStringLiteral("dir/");
    wider += QStringLiteral("IMG0001.X3F was corrected.");
    const QString longPath = QStringLiteral("/home/someone/Pictures/") +
                             QStringLiteral("2008-03-01_a_long_folder_name_").repeated(6) +
                             QStringLiteral("/IMG0042_TheEnd.X3F was corrected.");
    ASSERT_GT(log.font().pointSizeF(), 8.5) << "the view's font leaves no room to shrink";
    // Width shrinks in step with the font size, so a line fits at 8 pt if it is narrower than the
    // page times size / 8. With a 10 pt font that allows 1.25 page widths, and a line of 1.05
    // needs only about 9.5 pt.
    ASSERT_LT(metrics.horizontalAdvance(stamp + wider), pageWidth * log.font().pointSizeF() / 8)
        << "the line would not fit even at 8 pt";
    // Half as wide again as that limit, so this line can only be wrapped: with 10 pt, more than
    // 1.875 page widths.
    ASSERT_GT(metrics.horizontalAdvance(stamp + longPath), pageWidth * log.font().pointSizeF() / 8 * 1.5);

    window->addLog(QStringLiteral("first line"));
    window->addLog(wider);
    window->addLog(QStringLiteral("last line"));
    PrintedLog printed = printToPdf(log, *printer);
    ASSERT_EQ(printed.pages.size(), 1);
    const QStringList lines = printed.text.split(QLatin1Char('\n'));
    // One extracted line has to hold the whole message; a wrapped one would be spread over two.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(wider); }))
        << "shrunk onto one line: " << printed.text.toStdString();

    window->addLog(longPath);
    printed = printToPdf(log, photo("wrapped.pdf"));
    // Found once the line feeds are gone, but not in a single line by the check below: together
    // they show that the path was wrapped and nothing was lost.
    EXPECT_TRUE(joined(printed.text).contains(longPath)) << "printed whole: " << printed.text.toStdString();
    const QStringList wrappedLines = printed.text.split(QLatin1Char('\n'));
    EXPECT_FALSE(std::any_of(wrappedLines.begin(), wrappedLines.end(),
                             [&](const QString &line) { return line.contains(longPath); }))
        << "wrapped";
    EXPECT_TRUE(printed.text.contains(QStringLiteral("first line")));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("last line")));
    // A word's box is about as high as the font is large.
    EXPECT_GE(printed.smallestWordHeight, 7.5) << "text of about 8 pt or more";

}

// A PDF of the log carries its title, which a viewer shows and a search
// finds, rather than none.
TEST_F(WindowTest, PrintedLogHasATitle)
{
    window->addLog(QStringLiteral("a line"));
    const QString pdf = photo("titled.pdf");
    printToPdf(*c.logTextView, pdf);
    // pdfinfo comes with pdftotext, from poppler-utils.
    const QString pdfinfo = QFileInfo(QStringLiteral(X3F_PDFTOTEXT)).dir().filePath(QStringLiteral("pdfinfo"));
    QProcess info;
    info.start(pdfinfo, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf});
    // An assertion, since without the tool's output there is no title to look at.
    ASSERT_TRUE(info.waitForFinished(10000)) << "pdfinfo did not run";
    const QString said = QString::fromUtf8(info.readAllStandardOutput());
    // MultilineOption lets ^ and $ match at each line of the output; otherwise the pattern would
    // have to match all of it. The spaces after the colon may vary in number.
    EXPECT_TRUE(said.contains(QRegularExpression(QStringLiteral("^Title: +X3F Time Fix – Activity Log$"),
                                                 QRegularExpression::MultilineOption)))
        << said.toStdString();
}

// First prints the whole log and checks every page, then prints parts of it and compares them with
// the pages of that first print.
TEST_F(WindowTest, PrintedLogBreaksPagesBetweenLinesUnderAHeader)
{
    constexpr int lineCount = 150;
    for (int i = 0; i < lineCount; ++i)
        window->addLog(QStringLiteral("entry-%1-end").arg(i, 3, 10, QLatin1Char('0')));

    const PrintedLog printed = printToPdf(*c.logTextView, photo("long.pdf"));
    const auto pageCount = printed.pages.size();
    ASSERT_GT(pageCount, 1);
    for (int i = 0; i < lineCount; ++i) {
        // The number is padded to three digits, as in entry-007-end, just as when it was logged.
        // An entry cut by a page break would not be found whole, and one repeated on the next page
        // would count twice.
        const QString entry = QStringLiteral("entry-%1-end").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(printed.text.count(entry), 1) << entry.toStdString() << " printed once, whole";
    }
    // Each page ends with a form feed, so two in a row at the end would mean an empty last page.
    EXPECT_FALSE(printed.text.endsWith(QStringLiteral("\f\f"))) << "no blank page at the end";
    // The header is expected to show the date in the default locale's short form, so the test
    // formats it the same way.
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (qsizetype page = 0; page < pageCount; ++page) {
        const QString &text = printed.pages[page];
        EXPECT_TRUE(text.contains(QStringLiteral("X3F Time Fix"))) << page;
        EXPECT_TRUE(text.contains(today)) << page;
        // The index starts at 0 and the printed numbers at 1.
        EXPECT_TRUE(text.contains(QStringLiteral("page %1 of %2").arg(page + 1).arg(pageCount))) << page;
    }

    // What the print dialog may ask for: a range, the last page first,
    // copies, collated or not. Each page keeps its number in the whole.
    ASSERT_GE(pageCount, 3);
    struct Case {
        const char *name;
        // A from of 0 means that no range is set and the whole log is printed.
        int from, to;
        bool lastFirst;
        int copies;
        bool collate;
        // The page numbers expected, in the order of the sheets. Left empty it stands for all
        // pages from the last to the first, since their number is known only at run time.
        QList<int> printed;
    };
    // Pages 2 and 3 in two copies come out as 2, 3, 2, 3 when collated and as 2, 2, 3, 3 when not.
    const Case cases[] = {
        {"the second page", 2, 2, false, 1, true, {2}},
        {"the last first", 0, 0, true, 1, true, {}}, // every page, from the last
        {"two collated copies", 2, 3, false, 2, true, {2, 3, 2, 3}},
        {"two copies, each page twice", 2, 3, false, 2, false, {2, 2, 3, 3}},
    };
    // The total is that of the whole log, so a print of page 2 alone must still say "page 2 of"
    // the full count.
    static const QRegularExpression number(QStringLiteral("page (\\d+) of %1").arg(pageCount));
    for (const Case &tested : cases) {
        // A new printer for each case, so that no range, order or copy count carries over from the
        // one before.
        const std::unique_ptr<QPrinter> printer = pdfPrinter(photo(QStringLiteral("part.pdf")));
        if (tested.from > 0) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(tested.from, tested.to);
        }
        printer->setPageOrder(tested.lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        // The copies are expected as further pages in the PDF itself, where the test can count
        // them.
        printer->setCopyCount(tested.copies);
        printer->setCollateCopies(tested.collate);
        const PrintedLog part = printToPdf(*c.logTextView, *printer);
        QList<int> printedNumbers;
        for (const QString &text : part.pages) {
            const QRegularExpressionMatch match = number.match(text);
            // A page without a number is entered as 0, so it fails the comparison below instead of
            // dropping out of the list.
            printedNumbers.append(match.hasMatch() ? match.captured(1).toInt() : 0);
            if (match.hasMatch()) {
                // The full text is compared, header and entries, so the part must break its pages
                // where the whole log did.
                EXPECT_EQ(text, printed.pages[match.captured(1).toInt() - 1]) << tested.name;
            }
        }
        QList<int> expected = tested.printed;
        // Fills in the reversed order; with three pages it is 3, 2, 1.
        if (expected.isEmpty()) {
            for (int page = static_cast<int>(pageCount); page >= 1; --page)
                expected.append(page);
        }
        EXPECT_EQ(printedNumbers, expected) << tested.name;
    }
}

// Print Log, from the menu or by its shortcut, opens LogTextView's print
// dialog for the whole application, on the shared printer; a cancel prints
// nothing.
class PrintLogTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Ways, PrintLogTest, ::testing::Values(false, true),
                         [](const auto &tested) { return tested.param ? "Shortcut" : "MenuItem"; });

TEST_P(PrintLogTest, OpensTheApplicationModalPrintDialog)
{
    for (int i = 0; i < 150; ++i)
        window->addLog(QStringLiteral("a line to print"));
    window->show();
    // Active, not merely exposed: a shortcut goes to the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPrinter &printer = LogTextView::sharedPrinter();
    const QString earlierName = printer.outputFileName();
    // Saved along with the name, because giving the printer a file name ending in .pdf can change
    // its output format too.
    const QPrinter::OutputFormat earlierFormat = printer.outputFormat();
    // Should the cancelled dialog print after all, the result would land in this file, which is
    // looked for at the end.
    printer.setOutputFileName(photo("cancelled.pdf"));

    // Filled while the dialog is open, because it is gone by the time of the checks. The defaults
    // are values that fail them.
    struct Seen {
        bool dialog = false;
        Qt::WindowModality modality = Qt::NonModal;
        QString title;
        QPrinter *printer = nullptr;
        bool offersPageRange = false;
        int lastPageOffered = 0;
    } seen;
    // The dialog runs its own event loop; these timers run inside it.
    QTimer finder;
    finder.setInterval(10);
    // Runs every 10 ms until a visible print dialog is the active modal widget; the cast gives
    // null for a widget of another kind.
    QObject::connect(&finder, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the dialog is closed, so the details are taken once.
        finder.stop();
        seen = {true, dialog->windowModality(), dialog->windowTitle(), dialog->printer(),
                dialog->testOption(QAbstractPrintDialog::PrintPageRange), dialog->maxPage()};
        // Ends the dialog's event loop as a cancel would, which lets the call that opened it
        // return.
        dialog->reject();
    });
    finder.start();
    // If the finder never meets its dialog, for instance because another kind was opened, this
    // closes whatever dialog is visible after 15 s, so the test fails instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
    rescue.start(15000);

    // Either way the call comes back only after the dialog has closed, so seen is complete on the
    // next line.
    if (GetParam())
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    else
        c.printLogAction->trigger();
    finder.stop();
    rescue.stop();
    // Restored before the first assertion, which would leave the function on failure and the
    // shared printer changed for later tests. The format comes after the name, as setting the name
    // may alter it.
    printer.setOutputFileName(earlierName);
    printer.setOutputFormat(earlierFormat);

    ASSERT_TRUE(seen.dialog) << "no print dialog was shown";
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.printer, &printer) << "the settings are the application's shared ones";
    EXPECT_EQ(seen.title, QStringLiteral("Print Log"));
    EXPECT_TRUE(seen.offersPageRange);
    // Counted for the same printer, since the number of pages depends on its page size.
    EXPECT_EQ(seen.lastPageOffered, c.logTextView->printedPageCount(printer)) << "the pages there are to print";
    EXPECT_GT(seen.lastPageOffered, 1);
    EXPECT_FALSE(QFile::exists(photo("cancelled.pdf"))) << "a cancelled dialog printed";
}

} // namespace
} // namespace x3f::testing
