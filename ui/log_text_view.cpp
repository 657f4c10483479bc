#include "log_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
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
    // The page breaks depend on the scale, so a page range would be a guess.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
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

bool LogTextView::printTo(QPrinter &printer) const
{
    QTextDocument document;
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
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QFontMetricsF bandMetrics(font(), &printer);
    const qreal band = bandMetrics.height();
    const qreal bodyTop = band * 2;
    const qreal bodyHeight = std::max<qreal>(page.height() - band * 4, band);

    // Fitted to the page width, but never shrunk below a legible size.
    const qreal pointSize = font().pointSizeF();
    const qreal smallestScale = pointSize > smallestPrintedPointSize ? smallestPrintedPointSize / pointSize : 1;
    const qreal naturalWidth = std::max<qreal>(document.idealWidth(), 1);
    const qreal scale = std::clamp<qreal>(page.width() / naturalWidth, smallestScale, 1);
    if (naturalWidth * scale > page.width()) {
        // Wrapped where it must be, each continuation set in so that the
        // log's own lines still stand out.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        document.setTextWidth(page.width() / scale);
        const qreal indent = QFontMetricsF(font(), &printer).averageCharWidth() * continuationIndent;
        QTextBlockFormat hanging;
        hanging.setLeftMargin(indent);
        hanging.setTextIndent(-indent);
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.mergeBlockFormat(hanging);
    }

    const std::vector<PrintedLine> lines = printedLines(document);
    const auto pages = pagesOf(lines, bodyHeight / scale);
    // A range the user chose is honoured; pages are counted from 1.
    int firstPage = 1;
    int lastPage = static_cast<int>(pages.size());
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        firstPage = printer.fromPage();
        lastPage = std::min(lastPage, printer.toPage() > 0 ? printer.toPage() : lastPage);
    }
    const QString programName = tr("X3F Time Fix");
    const QString printedOn = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Ink on paper, whatever colours the screen uses.
    painter.setPen(Qt::black);
    for (int number = firstPage; number <= lastPage; ++number) {
        if (number > firstPage)
            printer.newPage();
        painter.resetTransform();
        painter.setFont(font());
        const QRectF header(0, 0, page.width(), band);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, programName);
        painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, printedOn);
        painter.drawText(QRectF(0, page.height() - band, page.width(), band), Qt::AlignHCenter | Qt::AlignVCenter,
                         tr("page %1 of %2").arg(number).arg(pages.size()));

        painter.translate(0, bodyTop);
        painter.scale(scale, scale);
        const auto [first, end] = pages[static_cast<std::size_t>(number - 1)];
        const qreal pageTop = lines[first].top;
        for (std::size_t i = first; i < end; ++i)
            lines[i].line.draw(&painter, lines[i].blockOrigin - QPointF(0, pageTop));
    }
    return painter.end();
}

} // namespace x3f
