/*
 * Supplies the wording of the command line, each text looked up for translation when its function
 * is called; one asked for before installCommandLineTranslations has run would not find the
 * translations it installs. Many functions return a fixed text, others put values into a pattern,
 * and runLine also chooses its words by the counts it gets. Paths, dates and causes are inserted
 * as they come, so making them fit to show is the caller's part.
 */
#include "cli/texts.h"

#include "batch/message_catalogue.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <system_error>

namespace x3f::cli {

QString CommandLine::usageLine()
{
    return tr("Usage: x3f-timefix-cli [OPTION]... PATH...");
}

QString CommandLine::tryHelp()
{
    return tr("Try 'x3f-timefix-cli --help' for more information.");
}

QString CommandLine::noPath()
{
    return tr("No PATH given.");
}

QString CommandLine::description()
{
    // The line breaks belong to the message and nothing here wraps it, so a translation has to
    // place its own.
    return tr("Sets the capture time (TIME) of X3F raw files to the date in their Exif\n"
              "preview. A folder stands for every X3F file under it; hidden files and\n"
              "folders are left out.");
}

QString CommandLine::helpDetails()
{
    // Much of this text restates what other code decides: the field names come from the JSON
    // records, and the numbers at the end from ExitStatus. A change there has to be repeated here.
    // In the source, \\n prints as a backslash and an n, as a path is shown in the log, while \n
    // ends a line of the help.
    return tr("Each file is corrected in place. Unless --no-backup is given, a copy of it\n"
              "is made beside it first, with the extension replaced by \"old\" (an existing\n"
              "one is never overwritten). The file as it was goes to your Trash, from where\n"
              "a file manager can restore it.\n"
              "\n"
              "Standard output gets the log of the run, one timestamped line per event.\n"
              "The lines about a file that could not be treated, with the cause, go to\n"
              "standard error instead, and so does the summary at the end. Control\n"
              "characters and bytes that are not UTF-8 in a path are shown escaped (\\n,\n"
              "\\xe9); a backslash is shown as \\\\.\n"
              "\n"
              "With --json, standard output gets one JSON object a line (JSON Lines)\n"
              "for each file, in the run and in the dry run, and the log's lines go\n"
              "nowhere; standard error keeps its lines. Every field is always there,\n"
              "null when it does not apply: path, path_bytes (the path's bytes in\n"
              "base64, only when it is not UTF-8; path then shows each such byte as\n"
              "U+FFFD), dry_run, result (200, 300, 301, 4xx, 5xx), result_key\n"
              "(\"corrected\", \"already-right\"...), old_time, old_date, new_time,\n"
              "new_date (the TIME digits and their UTC dates), cause (in words),\n"
              "cause_key (\"no-time-property\", \"temporary-file:ENOSPC\"...), backup\n"
              "and trash_entry (the paths of the backup and of the original's entry\n"
              "in the Trash). --list-runs --json gives each run as run, started (UTC),\n"
              "folder (and folder_bytes), files, undone, undoable, lost, error and\n"
              "error_key.\n"
              "\n"
              "Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT) finishes the file being treated,\n"
              "starts no other, and leaves every file either corrected or as it was.\n"
              "So does a pipe on standard output whose reader has gone (as with | head);\n"
              "the summary still goes to standard error. If standard output cannot be\n"
              "written for another reason (a full disk, a closed descriptor), that is\n"
              "said on standard error, and no further file is started either.\n"
              "\n"
              "Each run that corrects files is recorded under ~/.local/state/x3f-timefix/runs\n"
              "($XDG_STATE_HOME). --undo puts each original back from the Trash, newest\n"
              "file first, and moves the corrected file to the Trash; a file changed since\n"
              "the run, or whose original is no longer in the Trash, is left as it is.\n"
              "\n"
              "Exit status:\n"
              "  0    every file was corrected or needed no correction (put back, for\n"
              "       --undo); for --list-runs, the list was written, even an empty one\n"
              "  1    a file could not be treated, a PATH is not an X3F file or a folder,\n"
              "       or standard output could not be written; for --undo, a file was\n"
              "       left as it was, there was no such run, or it was in use or could\n"
              "       not be read\n"
              "  2    the command line is wrong\n"
              "  130  stopped by Ctrl+C or a signal\n"
              "  141  stopped because the reader of standard output had gone\n");
}

QString CommandLine::undoOption()
{
    return tr("Put back the originals of your newest run, or with --undo=RUN of the run named RUN (see "
              "--list-runs); the corrected files go to the Trash.");
}

QString CommandLine::listRunsOption()
{
    return tr("List the recorded runs: start time, folder, files corrected, and whether they can be undone.");
}

QString CommandLine::undoAlone()
{
    return tr("--undo takes no PATH, and no option but --quiet.");
}

QString CommandLine::listRunsAlone()
{
    return tr("--list-runs takes no PATH, and no option but --quiet and --json.");
}

QString CommandLine::jsonOption()
{
    return tr("Write one JSON object a line on standard output for each file (for --list-runs, each run) "
              "instead of the log; see below.");
}

QString CommandLine::undoneAlready(const QString &run, const QString &when)
{
    // Both values go in with one arg() call. With two calls in a row, a run name that contained %2
    // would have the time put into it.
    return tr("The run %1 was undone already (its record was last written at %2): nothing is left to put back.")
        .arg(run, when);
}

QString CommandLine::undoAndListRuns()
{
    return tr("--undo and --list-runs cannot be given together.");
}

QString CommandLine::undoTwice()
{
    return tr("--undo undoes one run: give it once.");
}

QString CommandLine::undoWithoutRun()
{
    return tr("--undo=RUN needs the name of a run (see --list-runs); --undo alone undoes the newest.");
}

// Chooses the state from three counts that must not be negative and must not count a file twice.
// Of 5 files, 5 undone gives "undone", 5 undoable gives "can be undone", and 5 lost gives "cannot
// be undone". A mix names each part that is not zero: 2, 3 and 1 give "2 undone, 3 can still be
// undone, 1 cannot be undone".
QString CommandLine::runLine(const QString &id, const QString &started, const QString &folder, qsizetype undone,
                             qsizetype undoable, qsizetype lost)
{
    const qsizetype files = undone + undoable + lost;
    QString state;
    // Without the test for files, a run of none would pass as undone, 0 being equal to 0. It falls
    // through to "cannot be undone" instead.
    if (files > 0 && undone == files)
        state = tr("undone");
    else if (files > 0 && undoable == files)
        state = tr("can be undone");
    else if (undone == 0 && undoable == 0)
        state = tr("cannot be undone");
    else {
        // Partly undone, or partly out of the Trash: what is left of each.
        QStringList parts;
        // The count is passed to tr() itself, which puts it in place of %n and picks the plural
        // form by it. That parameter is an int, hence the casts.
        if (undone > 0)
            parts.push_back(tr("%n undone", "files of a run", int(undone)));
        if (undoable > 0)
            parts.push_back(tr("%n can still be undone", "files of a run", int(undoable)));
        if (lost > 0)
            parts.push_back(tr("%n cannot be undone", "files of a run", int(lost)));
        // There is at least one part: this branch is reached only when undone or undoable is not
        // zero.
        state = parts.front();
        // Joins the parts two at a time through a translatable pattern, so that a language can
        // have its own separator. Three parts take two rounds: "A, B", then "A, B, C".
        for (qsizetype i = 1; i < parts.size(); ++i)
            state = tr("%1, %2", "the parts of a run's state").arg(state, parts[i]);
    }
    // tr() replaces %n first, which leaves the numbered places to arg(). As one call fills all
    // four, a folder with %4 in its name is shown as it is.
    return tr("%1  %2  %3  %n file(s)  %4", nullptr, int(files)).arg(id, started, folder, state);
}

QString CommandLine::noRuns()
{
    return tr("No run has been recorded.");
}

QString CommandLine::runUnreadable(const QString &run, const QString &cause)
{
    // For a record that exists but cannot be read, as opposed to noRunNamed, where no run has that
    // name. The difference matters to the user, because this run may still be undone later.
    return tr("The record of the run %1 is there but cannot be read (%2); it cannot be undone until it can be read.")
        .arg(run, cause);
}

QString CommandLine::runUnreadableLine(const QString &run, const QString &cause)
{
    // Takes the place of runLine in the list when there are no figures to show. The second
    // argument of tr() is a hint for translators and is not displayed.
    return tr("%1  the record cannot be read (%2)", "a run of --list-runs").arg(run, cause);
}

QString CommandLine::runsFolderUnusable(const QString &folder, const QString &cause)
{
    return tr("The folder of the run records, %1, cannot be used (%2); no run can be undone until it can be.")
        .arg(folder, cause);
}

QString CommandLine::noRunNamed(const QString &run)
{
    return tr("There is no recorded run named %1; --list-runs shows the recorded runs.").arg(run);
}

QString CommandLine::undoSummary(qsizetype restored, qsizetype leftAlone)
{
    // Two messages, because one tr() call handles a single count and each number needs its own
    // plural form. The first ends with a comma and a space, which its translation has to keep for
    // the halves to join.
    return tr("%n file(s) put back, ", nullptr, int(restored)) + tr("%n left as they were.", nullptr, int(leftAlone));
}

QString CommandLine::quietOption()
{
    return tr("Show only the files that could not be treated or have no usable Exif date, and the summary.");
}

QString CommandLine::noBackupOption()
{
    return tr("Make no backup copy (the file's name with the extension old).");
}

QString CommandLine::dryRunOption()
{
    return tr("Only report what would be done; change nothing on disk.");
}

QString CommandLine::helpOption()
{
    return tr("Show this help and exit.");
}

QString CommandLine::versionOption()
{
    return tr("Show version information.");
}

QString CommandLine::versionDetails(const QString &copyright)
{
    return copyright + QLatin1Char('\n') +
           tr("License MIT: <https://opensource.org/licenses/MIT>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

QString CommandLine::writeError(int error)
{
    // The error is an errno, which the generic category describes. Its text comes in the encoding
    // of the locale, so reading it as UTF-8 could spoil accented letters elsewhere.
    return tr("write error: %1").arg(QString::fromLocal8Bit(std::generic_category().message(error)));
}

QString CommandLine::preserveTimeOption()
{
    return tr("Keep the file's modification time instead of setting it to the time of the correction.");
}

QString CommandLine::pathArgument()
{
    return tr("An X3F file or a folder.");
}

QString CommandLine::notTreated()
{
    // The sentence has no subject: it reads right only after the path it speaks of.
    return tr("is not an X3F file or a folder, and is not treated.");
}

QString CommandLine::progressLine(qsizetype done, qsizetype total, const QString &percentText)
{
    // The counts become plain digits without a locale's grouping, while the percentage arrives
    // already formatted: 12, 40 and "30%" give "12 of 40 files, 30%".
    return tr("%1 of %2 files, %3").arg(QString::number(done), QString::number(total), percentText);
}

QString CommandLine::wouldCorrect(const QString &path, const QString &oldValue, const QString &oldDate,
                                  const QString &newValue, const QString &newDate)
{
    // A single multi-argument arg(): a "%1" inside the path stays as it is.
    return tr("%1 would be corrected: TIME %2 (%3) becomes %4 (%5).")
        .arg(path, oldValue, oldDate, newValue, newDate);
}

QString CommandLine::withCause(const QString &line, const QString &cause)
{
    // The line is already translated and filled in; only the way the cause is attached to it is
    // left to the translation.
    return tr("%1 (%2)", "a failure line and its cause").arg(line, cause);
}

void installCommandLineTranslations(QCoreApplication &app)
{
    // The application is the parent and deletes the translator at its own end. One that loaded
    // nothing is deleted at once below.
    auto *translator = new QTranslator(&app);
    // Looks in Qt's translations folder for Qt's own texts in the chosen language, in a file named
    // like qtbase_fr. Finding none is no error: those texts then stay in English.
    if (translator->load(textLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
    // Comes after Qt's texts because Qt asks the translator installed last first, so one installed
    // here has precedence.
    MessageCatalogue::install(app);
}

} // namespace x3f::cli
