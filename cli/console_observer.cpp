/*
 * Passes the worker's reports on to the console and turns the end of the run into a request for
 * the event loop to quit.
 */
#include "cli/console_observer.h"

#include "batch/message_catalogue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace x3f::cli {

void ConsoleObserver::logLine(const QString &message)
{
    _console.logLine(message);
}

void ConsoleObserver::fileStarted(const QString &path)
{
    _console.fileLine(path, MessageCatalogue::text(keys::FileStart));
}

void ConsoleObserver::fileTreated(const QString &path, const ConversionOutcome &outcome)
{
    _console.result(path, outcome);
}

void ConsoleObserver::progress(double percent)
{
    _console.progress(percent);
    // One report counts as one finished file; run() subtracts the count from the total.
    countDone();
}

void ConsoleObserver::runFinished()
{
    // Queued, so that quit() runs inside the event loop; called directly before exec() it would be
    // lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace x3f::cli
