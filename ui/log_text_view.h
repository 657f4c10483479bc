#pragma once

#include <QPlainTextEdit>

#include <memory>

class QPrinter;

namespace x3f {

// The activity log: read-only, one event per line. Lines never wrap, so a
// long path keeps its line and the view scrolls sideways instead.
class LogTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogTextView(QWidget *parent = nullptr);

    // Adds `line` (ending with its line feed) at the very end. The view
    // follows the end, as a terminal does, until the user scrolls back, and
    // again once they scroll to the end; the sideways scroll is theirs.
    // Text the user has selected stays selected, to be copied; otherwise
    // the caret goes to the end.
    void appendLine(const QString &line);

    // The print dialog, modal for the whole application, then the printout.
    void print();
    // The log on `printer`, scaled down to the page width so that no line is
    // cut at the page edge, but not below about 8 pt: a line too long even
    // then is wrapped, its continuation set in. Pages break between lines,
    // each with the program's name, the date and "page N of M". The page
    // range, page order and copies set on the printer are honoured. False
    // when the printer could not be started.
    bool printTo(QPrinter &printer) const;
    // The pages printTo would print on `printer`, all of them.
    int printedPageCount(QPrinter &printer) const;

    // One printer for the application, so that its settings carry over from
    // one printout to the next.
    static QPrinter &sharedPrinter();

private:
    void verticalRangeChanged();
    void verticalValueChanged(int value);

    struct PrintLayout;
    std::unique_ptr<PrintLayout> layOut(QPrinter &printer) const;

    // Kept rather than judged from the scroll bar at each line: a line wider
    // than the view brings in the horizontal scroll bar, which takes height
    // from the view after the line is in, and the end moves on with nobody
    // having scrolled.
    bool _followsEnd = true;
    bool _adjustingScroll = false;
};

} // namespace x3f
