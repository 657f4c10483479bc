// Renders the scalable icon to the PNG sizes that menus and docks which draw
// no SVG look for, at build time, with the SVG renderer that draws it in the
// window. Any warning the renderer gives fails the build: a half-drawn icon
// would be installed without a word otherwise.
// Usage: x3f_render_icon ICON.svg OUTPUT_FOLDER SIZE...
// writes OUTPUT_FOLDER/SIZExSIZE/apps/<icon name>.png for each SIZE.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

bool warned = false;

void noteWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warned = true;
    std::fprintf(stderr, "x3f_render_icon: %s\n", qPrintable(message));
}

int fail(const QString &message)
{
    std::fprintf(stderr, "x3f_render_icon: %s\n", qPrintable(message));
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4)
        return fail(QStringLiteral("usage: x3f_render_icon ICON.svg OUTPUT_FOLDER SIZE..."));
    qInstallMessageHandler(noteWarning);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir output(QString::fromLocal8Bit(argv[2]));
    QSvgRenderer renderer(source);
    if (!renderer.isValid() || warned)
        return fail(QStringLiteral("%1 is not an SVG image that can be drawn").arg(source));
    const QString name = QFileInfo(source).completeBaseName() + QStringLiteral(".png");
    // A wrong size stops the run before anything is written, so that no
    // PNG is left behind for the install to pick up.
    QList<int> sizes;
    for (int i = 3; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1 || size > 1024)
            return fail(QStringLiteral("%1 is not a size in pixels").arg(QString::fromLocal8Bit(argv[i])));
        sizes.append(size);
    }
    // All are drawn before the first is written: a warning while drawing
    // one leaves no PNG behind either.
    QList<QImage> images;
    for (const int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        if (warned)
            return fail(QStringLiteral("%1 could not be drawn at %2 pixels").arg(source).arg(size));
        images.append(image);
    }
    for (const QImage &image : images) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(image.width());
        if (!output.mkpath(folder))
            return fail(QStringLiteral("cannot make %1").arg(output.filePath(folder)));
        const QString path = output.filePath(folder + QLatin1Char('/') + name);
        if (!image.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return EXIT_SUCCESS;
}
