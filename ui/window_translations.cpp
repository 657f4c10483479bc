/*
 * Loads translation catalogues into the application, Qt's first and then the window's, and falls
 * back to the English plural forms when the window's has none for the locale.
 */
#include "ui/window_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace x3f {

namespace {

bool install(QCoreApplication &app, const QLocale &locale, const QString &name, const QString &folder)
{
    // The application owns the translator, since installing it does not take ownership and it must
    // outlive this call.
    auto *translator = new QTranslator(&app);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

} // namespace

bool installWindowTranslations(QCoreApplication &app, const QLocale &locale)
{
    const QString catalogue = QStringLiteral("x3f-timefix-ui");
    const QString folder = QStringLiteral(":/i18n");
    // The English texts are the sources themselves; their catalogue holds
    // only the plural forms ("1 name", "2 names").
    const auto english = [&] { install(app, QLocale(QLocale::English), catalogue, folder); };
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
        english();
        return false;
    }
    // The result is ignored: without Qt's catalogue the window's own can still load, and that one
    // alone decides the return value.
    install(app, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (install(app, locale, catalogue, folder))
        return true;
    english();
    return false;
}

} // namespace x3f
