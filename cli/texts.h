#pragma once

#include "core/conversion_result.h"

#include <QCoreApplication>
#include <QString>

namespace x3f::cli {

// The command line's own texts, in the user's language. The log's texts
// come from the message catalogue, as the window's do.
class CommandLine {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    static QString usageLine();
    static QString tryHelp();
    static QString noPath();
    static QString description();
    static QString helpDetails();
    static QString quietOption();
    static QString noBackupOption();
    static QString dryRunOption();
    static QString helpOption();
    static QString versionOption();
    // The lines after the version's, in the GNU form: `copyright` and the
    // licence.
    static QString versionDetails(const QString &copyright);
    // Follows "x3f-timefix-cli: ", for a write on standard output that
    // failed with `error` (an errno).
    static QString writeError(int error);
    static QString preserveTimeOption();
    static QString undoOption();
    static QString listRunsOption();
    static QString undoAlone();
    static QString listRunsAlone();
    static QString jsonOption();
    // --undo of a run that was undone already: `run` shown escaped, `when`
    // the local time its record was last written.
    static QString undoneAlready(const QString &run, const QString &when);
    static QString undoAndListRuns();
    static QString undoTwice();
    static QString undoWithoutRun();
    // One record of --list-runs: its name, local start time, folder and
    // count, and how many of its files are undone, can still be undone, and
    // cannot be any more (their originals have left the Trash).
    static QString runLine(const QString &id, const QString &started, const QString &folder, qsizetype undone,
                           qsizetype undoable, qsizetype lost);
    static QString noRuns();
    // A record that is there but cannot be read, for --undo and as its line
    // of --list-runs: `run` shown escaped, `cause` the error in words.
    static QString runUnreadable(const QString &run, const QString &cause);
    static QString runUnreadableLine(const QString &run, const QString &cause);
    // The folder that keeps the records is there but cannot be used.
    static QString runsFolderUnusable(const QString &folder, const QString &cause);
    // --undo=RUN for a RUN that names no recorded run; `run` shown escaped.
    static QString noRunNamed(const QString &run);
    // The undo's summary on standard error.
    static QString undoSummary(qsizetype restored, qsizetype leftAlone);
    static QString pathArgument();
    // Follows a path and a space, as the catalogue's file texts do.
    static QString notTreated();
    static QString progressLine(qsizetype done, qsizetype total, const QString &percentText);
    static QString wouldCorrect(const QString &path, const QString &oldValue, const QString &oldDate,
                                const QString &newValue, const QString &newDate);

    // A failure's line, then what caused it.
    static QString withCause(const QString &line, const QString &cause);
};

// Qt's own texts (the parser's "Options:", "Unknown option") from the
// catalogues that Qt installs, and ours, in the user's language.
void installCommandLineTranslations(QCoreApplication &app);

} // namespace x3f::cli
