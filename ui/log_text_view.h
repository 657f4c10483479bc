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
    struct PrintLayout;
    std::unique_ptr<PrintLayout> layOut(QPrinter &printer) const;
};

} // namespace x3f
