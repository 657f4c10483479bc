#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace x3f {

// The texts that the program's code shows, fetched by key from the Qt
// Linguist catalogue each time they are needed. A key the catalogue lacks
// yields the key itself. Safe to call from any thread.
class MessageCatalogue {
public:
    static QString text(const char *key);

    // Loads the catalogue for `locale`, or the English one when there is
    // none for it. False when not even English could be loaded.
    static bool install(QCoreApplication &app, const QLocale &locale = QLocale());
};

namespace keys {
inline constexpr const char ConvertStart[] = "ConvertStart";
inline constexpr const char FileStart[] = "FileStart";
inline constexpr const char FileEnd[] = "FileEnd";
inline constexpr const char FileNotNecessary[] = "FileNotNecessary";
inline constexpr const char FileX3F_IS_READONLY[] = "FileX3F_IS_READONLY";
inline constexpr const char FileX3F_CANNOT_READ[] = "FileX3F_CANNOT_READ";
inline constexpr const char FileCantBackUp[] = "FileCantBackUp";
inline constexpr const char FileCantReadParam[] = "FileCantReadParam";
inline constexpr const char FileCancel[] = "FileCancel";
inline constexpr const char ConvertComplete[] = "ConvertComplete";
inline constexpr const char ParcentFinished[] = "ParcentFinished";
} // namespace keys

} // namespace x3f
