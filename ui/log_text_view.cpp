#include "log_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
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

    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const qreal naturalWidth = std::max<qreal>(document.idealWidth(), 1);
    const qreal scale = std::min<qreal>(1, page.width() / naturalWidth);
    const qreal pageHeight = page.height() / scale;

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.scale(scale, scale);
    // Ink on paper, whatever colours the screen uses.
    painter.setPen(Qt::black);

    // Each line is drawn on one page only, so that none is cut in two and
    // none is printed twice, even out of sight.
    const std::vector<PrintedLine> lines = printedLines(document);
    std::size_t next = 0;
    while (next < lines.size()) {
        if (next > 0)
            printer.newPage();
        const qreal pageTop = lines[next].top;
        do {
            const PrintedLine &line = lines[next];
            line.line.draw(&painter, line.blockOrigin - QPointF(0, pageTop));
            ++next;
            // A line taller than a page still gets a page of its own.
        } while (next < lines.size() && lines[next].bottom - pageTop <= pageHeight);
    }
    return painter.end();
}

} // namespace x3f
