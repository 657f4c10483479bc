#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace x3f {

// The locale whose language the texts are in: the user's, as QLocale()
// has it, but the C locale when the first of LC_ALL, LC_MESSAGES and LANG
// that is set says C or POSIX, or none is: there, as gettext does, the
// LANGUAGE list is not obeyed, so that a script's LC_ALL=C gets English.
QLocale textLocale();

// The texts that the program's code shows, fetched by key from the Qt
// Linguist catalogue each time they are needed. A key the catalogue lacks
// yields the key itself. Safe to call from any thread.
class MessageCatalogue {
public:
    static QString text(const char *key);

    // Loads the catalogue for `locale`, or the English one when there is
    // none for it. False when not even English could be loaded.
    static bool install(QCoreApplication &app, const QLocale &locale = textLocale());
};

// Marked so that lupdate keeps them in the catalogues.
namespace keys {
inline constexpr const char ConvertStart[] = QT_TRANSLATE_NOOP("MessageCatalogue", "ConvertStart");
inline constexpr const char FileStart[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileStart");
inline constexpr const char FileEnd[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileEnd");
inline constexpr const char FileNotNecessary[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileNotNecessary");
inline constexpr const char FileX3F_IS_READONLY[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileX3F_IS_READONLY");
inline constexpr const char FileX3F_CANNOT_READ[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileX3F_CANNOT_READ");
inline constexpr const char FileCantBackUp[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileCantBackUp");
inline constexpr const char FileCantReadParam[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileCantReadParam");
inline constexpr const char FileCancel[] = QT_TRANSLATE_NOOP("MessageCatalogue", "FileCancel");
inline constexpr const char ConvertComplete[] = QT_TRANSLATE_NOOP("MessageCatalogue", "ConvertComplete");
inline constexpr const char BackupTurnedOn[] = QT_TRANSLATE_NOOP("MessageCatalogue", "BackupTurnedOn");
inline constexpr const char BackupTurnedOff[] = QT_TRANSLATE_NOOP("MessageCatalogue", "BackupTurnedOff");
inline constexpr const char ParcentFinished[] = QT_TRANSLATE_NOOP("MessageCatalogue", "ParcentFinished");
} // namespace keys

} // namespace x3f
