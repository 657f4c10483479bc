#include "message_catalogue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    // Test discovery runs the binary without the tests' environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A home of their own for the tests: the saved window geometry and the
    // Trash land there, never in the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QString config = home.filePath(QStringLiteral(".config"));
    const QString data = home.filePath(QStringLiteral(".local/share"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    for (const QString &folder : {config, data, runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("ui_tests"));
    x3f::MessageCatalogue::install(app, QLocale(QLocale::English));

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
