#include "ui/display_check.h"
#include "batch/message_catalogue.h"
#include "ui/window_translations.h"
#include "tests/support/scratch_home.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

int main(int argc, char *argv[])
{
    // Test discovery runs the binary without the tests' environment, and
    // perhaps with a platform chosen for a display that is not there.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
        !x3f::displayAvailable(QProcessEnvironment::systemEnvironment(), arguments))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A home of their own for the tests: the saved window geometry and the
    // Trash land there, never in the user's.
    std::optional<x3f::testing::ScratchHome> home;
    try {
        home.emplace(x3f::testing::ScratchHome::Options{.withConfigHome = true, .withRuntimeDir = true});
    } catch (const std::exception &) {
        return 1;
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("ui_tests"));
    x3f::MessageCatalogue::install(app, QLocale(QLocale::English));
    // The window's English plural forms.
    x3f::installWindowTranslations(app, QLocale(QLocale::English));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
