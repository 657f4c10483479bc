#pragma once

#include <QLocale>

class QCoreApplication;

namespace x3f {

// The window's own texts (controls, menu, dialogs' titles) and Qt's texts
// for its standard dialogs, in `locale`'s language when there are any. The
// texts that the program's code writes to the log are the message
// catalogue's. False when the window's texts have no translation for
// `locale`, which leaves them in English.
bool installWindowTranslations(QCoreApplication &app, const QLocale &locale = QLocale());

} // namespace x3f
