// A stand-in for a file manager in the drag tests run under a real X server:
// a small window that starts a drag when the mouse is pressed on it, and
// prints, when the drag ends, the action the drop target answered.
//
//   drag_source [--offer copy|move|link|all] [--text TEXT] [FILE...]
//
// The FILEs go into the drag as text/uri-list file URLs; --text adds (or,
// without FILEs, is) plain text. --offer is what the source allows: "all"
// (the default) offers copy, move and link and proposes a move, as a file
// manager does for files on the same disk. Standard output gets "ready"
// once the window is drawn, then one of "copy", "move", "link" or
// "ignore" when the drag is over; the program ends a few seconds later,
// once the target has had the time to fetch the dropped data, or after a
// minute without a drag.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

struct Offer {
    Qt::DropActions actions;
    Qt::DropAction proposed;
};

bool offerNamed(const QString &name, Offer &offer)
{
    if (name == QLatin1String("copy"))
        offer = {Qt::CopyAction, Qt::CopyAction};
    else if (name == QLatin1String("move"))
        offer = {Qt::MoveAction, Qt::MoveAction};
    else if (name == QLatin1String("link"))
        offer = {Qt::LinkAction, Qt::LinkAction};
    else if (name == QLatin1String("all"))
        offer = {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction};
    else
        return false;
    return true;
}

const char *nameOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

class DragSource final : public QWidget {
public:
    DragSource(Offer offer, QList<QUrl> urls, QString text)
        : _offer(offer), _urls(std::move(urls)), _text(std::move(text))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setFixedSize(160, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Drawn means mapped: from now on a press here is the window's.
        if (!_ready) {
            _ready = true;
            std::puts("ready");
            std::fflush(stdout);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *mime = new QMimeData;
        if (!_urls.isEmpty())
            mime->setUrls(_urls);
        if (!_text.isNull())
            mime->setText(_text);
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction result = drag->exec(_offer.actions, _offer.proposed);
        std::puts(nameOf(result));
        std::fflush(stdout);
        // The drag is over for the source when the drop is sent, but the
        // target asks for the data only then; a file manager is still
        // there to answer.
        QTimer::singleShot(3000, qApp, &QCoreApplication::quit);
    }

private:
    Offer _offer;
    QList<QUrl> _urls;
    QString _text;
    bool _ready = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Offer offer;
    offerNamed(QStringLiteral("all"), offer);
    QList<QUrl> urls;
    QString text;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--offer") && i + 1 < arguments.size()) {
            if (!offerNamed(arguments.at(++i), offer)) {
                std::fputs("drag_source: --offer takes copy, move, link or all\n", stderr);
                return 2;
            }
        } else if (argument == QLatin1String("--text") && i + 1 < arguments.size()) {
            text = arguments.at(++i);
        } else {
            urls.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
        }
    }
    // Left alone by a test that was stopped, it would keep the test's X
    // server alive.
    QTimer::singleShot(std::chrono::seconds(60), &app, &QCoreApplication::quit);
    DragSource source(offer, urls, text);
    source.move(0, 0);
    source.show();
    return app.exec();
}
