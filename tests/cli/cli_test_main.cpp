#include "batch/message_catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

// The process tests need an application for QProcess; the unit tests get the
// English texts, as the program does in the C locale.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    x3f::MessageCatalogue::install(app, QLocale(QLocale::English));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
