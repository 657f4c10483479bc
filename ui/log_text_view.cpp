#include "ui/log_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace x3f {

LogTextView::LogTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The log only grows; there is nothing to undo.
    setUndoRedoEnabled(false);
    // Nothing is typed here, so Tab goes on to the next control.
    setTabChangesFocus(true);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LogTextView::verticalRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogTextView::verticalValueChanged);
}

void LogTextView::verticalRangeChanged()
{
    if (!_followsEnd)
        return;
    const bool adjusting = std::exchange(_adjustingScroll, true);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    _adjustingScroll = adjusting;
}

void LogTextView::verticalValueChanged(int value)
{
    // The user's scrolling decides; the view's own moves to the end do not.
    if (!_adjustingScroll)
        _followsEnd = value == verticalScrollBar()->maximum();
}

void LogTextView::appendLine(const QString &line)
{
    QScrollBar &horizontal = *horizontalScrollBar();
    const int left = horizontal.value();
    const int top = verticalScrollBar()->value();
    // As numbers: a cursor would move on with the text inserted at it.
    const QTextCursor user = textCursor();
    const bool userSelected = user.hasSelection();
    const int anchor = user.anchor();
    const int position = user.position();

    // The caret's moves below scroll the view; they are not the user's.
    _adjustingScroll = true;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(line);
    if (userSelected) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    } else {
        setTextCursor(end);
    }
    // Moving the caret scrolls it into sight; the scroll stays the user's.
    horizontal.setValue(left);
    verticalScrollBar()->setValue(_followsEnd ? verticalScrollBar()->maximum() : top);
    _adjustingScroll = false;
}

QPrinter &LogTextView::sharedPrinter()
{
    static QPrinter *printer = nullptr;
    if (!printer) {
        printer = new QPrinter(QPrinter::HighResolution);
        // Gone with the application object rather than at exit, when the
        // print system it relies on may already be shut down.
        qAddPostRoutine([] {
            delete printer;
            printer = nullptr;
        });
    }
    return *printer;
}

void LogTextView::print()
{
    QPrinter &printer = sharedPrinter();
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print Log"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Qt's dialog offers a range of pages whatever it is told, so the
    // range is honoured, up to the pages the log fills now.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, std::max(printedPageCount(printer), 1));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

namespace {

// The smallest text the printout shrinks to, in points at 100%: smaller is
// hard to read. A line still too wide is wrapped instead.
constexpr qreal smallestPrintedPointSize = 8;
// How far a wrapped line's continuation is set in, in average characters.
constexpr int continuationIndent = 4;

struct PrintedLine {
    QTextLine line;
    QPointF blockOrigin;
    qreal top;
    qreal bottom;
};

std::vector<PrintedLine> printedLines(QTextDocument &document)
{
    std::vector<PrintedLine> lines;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout *text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            lines.push_back({line, origin, origin.y() + line.y(), origin.y() + line.y() + line.height()});
        }
    }
    return lines;
}

// The lines of each page, as [first, end) into the printed lines. Each line
// is on one page only, so that none is cut in two and none is printed
// twice, even out of sight; a line taller than a page gets one of its own.
std::vector<std::pair<std::size_t, std::size_t>> pagesOf(const std::vector<PrintedLine> &lines, qreal pageHeight)
{
    std::vector<std::pair<std::size_t, std::size_t>> pages;
    std::size_t next = 0;
    while (next < lines.size()) {
        const std::size_t first = next;
        const qreal pageTop = lines[first].top;
        do {
            ++next;
        } while (next < lines.size() && lines[next].bottom - pageTop <= pageHeight);
        pages.emplace_back(first, next);
    }
    return pages;
}

} // namespace

// The log laid out for one printer: its lines, where the pages break, and
// the bands above and below each page's lines.
struct LogTextView::PrintLayout {
    QTextDocument document;
    QRectF page;
    qreal band = 0;
    qreal scale = 1;
    std::vector<PrintedLine> lines;
    std::vector<std::pair<std::size_t, std::size_t>> pages;
};

std::unique_ptr<LogTextView::PrintLayout> LogTextView::layOut(QPrinter &printer) const
{
    auto layout = std::make_unique<PrintLayout>();
    QTextDocument &document = layout->document;
    // Laid out in the printer's own units, so that the font keeps its size
    // in points on paper.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    QString text = toPlainText();
    // Every line ends with a line feed; the empty line after the last one
    // would be printed as a blank page of its own.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    document.setPlainText(text);

    // A header with the program and the date, a footer with the page
    // number, each a line of the view's font apart from the log.
    layout->page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF &page = layout->page;
    layout->band = QFontMetricsF(font(), &printer).height();
    const qreal bodyHeight = std::max<qreal>(page.height() - layout->band * 4, layout->band);

    // Fitted to the page width, but never shrunk below a legible size.
    const qreal pointSize = font().pointSizeF();
    const qreal smallestScale = pointSize > smallestPrintedPointSize ? smallestPrintedPointSize / pointSize : 1;
    const qreal naturalWidth = std::max<qreal>(document.idealWidth(), 1);
    layout->scale = std::clamp<qreal>(page.width() / naturalWidth, smallestScale, 1);
    if (naturalWidth * layout->scale > page.width()) {
        // Wrapped where it must be, each continuation set in so that the
        // log's own lines still stand out.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        document.setTextWidth(page.width() / layout->scale);
        const qreal indent = QFontMetricsF(font(), &printer).averageCharWidth() * continuationIndent;
        QTextBlockFormat hanging;
        hanging.setLeftMargin(indent);
        hanging.setTextIndent(-indent);
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.mergeBlockFormat(hanging);
    }
    layout->lines = printedLines(document);
    layout->pages = pagesOf(layout->lines, bodyHeight / layout->scale);
    return layout;
}

int LogTextView::printedPageCount(QPrinter &printer) const
{
    return static_cast<int>(layOut(printer)->pages.size());
}

bool LogTextView::printTo(QPrinter &printer) const
{
    const std::unique_ptr<PrintLayout> layout = layOut(printer);
    const int pageCount = static_cast<int>(layout->pages.size());
    // What the print dialog asked for: a range of pages, the last first,
    // several copies where the print system does not make them itself.
    int firstPage = 1;
    int lastPage = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        firstPage = printer.fromPage();
        lastPage = std::min(lastPage, printer.toPage() > 0 ? printer.toPage() : lastPage);
    }
    std::vector<int> range;
    for (int number = firstPage; number <= lastPage; ++number)
        range.push_back(number);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(range.begin(), range.end());
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    std::vector<int> sequence;
    for (int copy = 0; printer.collateCopies() && copy < copies; ++copy)
        sequence.insert(sequence.end(), range.begin(), range.end());
    for (std::size_t i = 0; !printer.collateCopies() && i < range.size(); ++i)
        sequence.insert(sequence.end(), static_cast<std::size_t>(copies), range[i]);

    const QString programName = tr("X3F Time Fix");
    const QString printedOn = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    const QRectF &page = layout->page;
    const qreal band = layout->band;

    // The document's title, which a PDF keeps in its metadata and a print
    // queue shows.
    printer.setDocName(tr("X3F Time Fix – Activity Log"));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Ink on paper, whatever colours the screen uses.
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (i > 0)
            printer.newPage();
        const int number = sequence[i];
        painter.resetTransform();
        painter.setFont(font());
        const QRectF header(0, 0, page.width(), band);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, programName);
        painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, printedOn);
        painter.drawText(QRectF(0, page.height() - band, page.width(), band), Qt::AlignHCenter | Qt::AlignVCenter,
                         tr("page %1 of %2").arg(number).arg(pageCount));

        painter.translate(0, band * 2);
        painter.scale(layout->scale, layout->scale);
        const auto [first, end] = layout->pages[static_cast<std::size_t>(number - 1)];
        const qreal pageTop = layout->lines[first].top;
        for (std::size_t line = first; line < end; ++line)
            layout->lines[line].line.draw(&painter, layout->lines[line].blockOrigin - QPointF(0, pageTop));
    }
    return painter.end();
}

} // namespace x3f
