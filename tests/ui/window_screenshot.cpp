// Draws the window as the README shows it, into PNG files: a card's files
// on the list with what a run would do to each, then the same window after
// the run. Not a test: run it by hand after a change to the window.
//
//   window_screenshot BEFORE.png AFTER.png [WIDTHxHEIGHT]
//
// The size is the README's, 1000x640, unless given; "default" leaves the
// window at the size it opens with on a first start. LANGUAGE=ja draws it in
// Japanese (with a CJK font installed, or the texts are boxes).
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; its
// screen is small, so the README's pictures come from an X server:
//
//   xvfb-run -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb window_screenshot ...

#include "batch/message_catalogue.h"
#include "ui/main_window_controller.h"
#include "ui/window_translations.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

namespace {

using x3f::testing::X3FBuilder;

QStringList writeCard(const std::filesystem::path &card)
{
    std::filesystem::create_directories(card);
    QStringList paths;
    const auto add = [&](const char *name, const X3FBuilder &builder) {
        builder.write(card / name);
        paths.append(QString::fromStdString((card / name).string()));
    };
    for (const char *name : {"SDIM0412.X3F", "SDIM0413.X3F", "SDIM0415.X3F", "SDIM0416.X3F"})
        add(name, X3FBuilder::needingCorrection());
    add("SDIM0414.X3F", X3FBuilder());
    X3FBuilder noDate;
    noDate.exifDate.reset();
    add("SDIM0417.X3F", noDate);
    X3FBuilder damaged;
    damaged.withPropEntry = false;
    add("SDIM0418.X3F", damaged);
    return paths;
}

bool save(QWidget &window, const char *path)
{
    QCoreApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(path));
}

} // namespace

int main(int argc, char *argv[])
{
    const QSize readmeSize(1000, 640);
    std::optional<QSize> size = readmeSize;
    if (argc == 4) {
        const QStringList given = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x'));
        if (given == QStringList{QStringLiteral("default")})
            size.reset();
        else if (given.size() == 2 && given[0].toInt() > 0 && given[1].toInt() > 0)
            size = QSize(given[0].toInt(), given[1].toInt());
        else
            argc = 0;
    }
    if (argc != 3 && argc != 4) {
        std::fputs("usage: window_screenshot BEFORE.png AFTER.png [WIDTHxHEIGHT | default]\n", stderr);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::optional<x3f::testing::ScratchHome> home;
    try {
        home.emplace(x3f::testing::ScratchHome::Options{.withConfigHome = true, .withRuntimeDir = true});
    } catch (const std::exception &) {
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix-screenshot"));
    QCoreApplication::setApplicationName(QStringLiteral("window_screenshot"));
    x3f::MessageCatalogue::install(app);
    x3f::installWindowTranslations(app);

    // A short folder of its own, so that the paths show whole.
    const QTemporaryDir pictures(QDir::tempPath() + QStringLiteral("/Pictures-XXXXXX"));
    const QStringList card = writeCard(QFile::encodeName(pictures.path()).toStdString() + "/100SIGMA");
    x3f::MainWindowController window;
    if (size)
        window.resize(*size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.addFilePaths(card);
    if (!QTest::qWaitFor([&] { return window.inspector().filesRead() == card.size(); }, 10000))
        return 1;
    QTest::qWait(300);
    if (!save(window, argv[1]))
        return 1;

    window.findChild<QPushButton *>(QStringLiteral("changeButton"))->click();
    if (!QTest::qWaitFor([&] { return !window.isConvThreadWorking(); }, 30000))
        return 1;
    QTest::qWait(300);
    return save(window, argv[2]) ? 0 : 1;
}
