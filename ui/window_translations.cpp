/*
 * Loads the translation catalogues for a locale and installs those found on the application, which
 * owns them.
 */
#include "ui/window_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace x3f {

namespace {

bool install(QCoreApplication &app, const QLocale &locale, const QString &name, const QString &folder)
{
    auto *translator = new QTranslator(&app);
    // The name and locale are joined by "_", as in qtbase_de for German.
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
    // The English texts are the sources themselves; no catalogue needed.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return false;
    // Qt searches the translator installed last first, so the window's catalogue goes after Qt's;
    // a missing qtbase does not affect the result.
    install(app, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return install(app, locale, QStringLiteral("x3f-timefix-ui"), QStringLiteral(":/i18n"));
}

} // namespace x3f
