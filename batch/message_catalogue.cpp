/*
 * Picks the language of the program's texts and serves them by key. install() adds one translator
 * to the application, and text() then finds the entries through QCoreApplication.
 */
#include "batch/message_catalogue.h"

#include <QCoreApplication>
#include <QTranslator>

namespace x3f {

namespace {
// Must equal the context given to QT_TRANSLATE_NOOP for the keys, or no lookup finds its
// translation.
constexpr char context[] = "MessageCatalogue";
constexpr char catalogueName[] = "x3f-timefix";
constexpr char cataloguePrefix[] = ":/i18n";
} // namespace

QLocale textLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        // Only these exact values count: "C.UTF-8" goes on to QLocale().
        if (value == "C" || value == "POSIX")
            return QLocale::c();
        return QLocale();
    }
    return QLocale::c();
}

QString MessageCatalogue::text(const char *key)
{
    // QCoreApplication::translate is thread-safe and, without a translation,
    // returns its source text: the key.
    return QCoreApplication::translate(context, key);
}

bool MessageCatalogue::install(QCoreApplication &app, const QLocale &locale)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(locale, QLatin1String(catalogueName), QLatin1String("_"), QLatin1String(cataloguePrefix)) ||
        translator->load(QLocale(QLocale::English), QLatin1String(catalogueName), QLatin1String("_"),
                         QLatin1String(cataloguePrefix))) {
        app.installTranslator(translator);
        return true;
    }
    // Without this, the translator that loaded nothing would stay a child of app until app is
    // destroyed.
    delete translator;
    return false;
}

} // namespace x3f
