#pragma once

#include "batch/run_summary.h"
#include "cli/output_stream.h"
#include "cli/texts.h"
#include "core/conversion_result.h"
#include "core/converter.h"

#include <QString>
#include <QStringList>

#include <QJsonObject>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace x3f::cli {

// Whether standard error is a terminal that a progress line can be drawn
// on: one whose TERM names a terminal, and not the dumb one. The line needs
// nothing but a carriage return.
bool progressWanted(bool quiet);

// Where each line goes. The log of the run goes to standard output; the
// lines about a file that was not treated, and the summary, go to standard
// error. On a terminal, a progress line on standard error is drawn below the
// log and cleared around each line. When standard output can no longer be
// written, the run is asked to stop; but for a pipe whose reader has gone,
// that is said on standard error. Safe to call from any thread.
class Console {
public:
    struct Options {
        bool quiet = false;
        bool dryRun = false;
        qsizetype total = 0; // files in the run
        bool showProgress = false;
        // Standard output is the terminal of the progress line too: its
        // lines clear the progress line first.
        bool outputOnTerminal = false;
        // A JSON object a line on standard output for each file, in place
        // of the log's lines; standard error keeps its own.
        bool json = false;
    };
    // `stop` asks the run to start no further file.
    Console(Options options, OutputStream &out, OutputStream &err, std::function<void()> stop = {});

    void logLine(const QString &message);
    void fileLine(const QString &path, const QString &text);

    // The window's lines for a result. A failure's first line also names
    // its cause, and the backup kept beside the file; so does the first line
    // of a file without a usable Exif date, which says why.
    void result(const QString &path, const ConversionOutcome &outcome);
    // The same for a result whose cause is not known.
    void result(const QString &path, ConversionResult result);
    // A dry run's file that would be corrected, and its line.
    void wouldCorrect(const QString &path, const ConversionOutcome &found, const QString &line);
    void refused(const std::string &path);
    // A file of the run that was not started, the run stopped before it:
    // its record, for a reader of --json that counts on one for each file.
    void notStarted(const QString &path);
    void unreadable(const std::string &path, const FailureCause &cause);

    // What the disk layer noticed about a file beyond its result.
    void note(const QString &message);
    // Where the original of the file being corrected went: for its record,
    // which comes next (the files are treated one after another).
    void placed(const std::string &backup, const std::string &trashEntry);

    void progress(double percent);
    // Draws the progress line if what it shows is behind, or it was cleared,
    // and its tenth of a second has passed: called every tenth from the
    // thread of the event loop, so that a count left out while files went
    // by fast is shown while a slow file is treated.
    void drawPending();
    // Ends the progress line and writes the summary; `notStarted` files
    // were left when the run was stopped.
    void finish(qsizetype notStarted);
    bool everyFileSettled() const;

private:
    void failed(const QString &shown, const std::vector<const char *> &keys, const QString &cause,
                const QString &firstText = {});
    void write(OutputStream &stream, const QStringList &messages);
    void writeRecord(QJsonObject record);
    void outputLost(int error);
    void clearProgress();
    // `now` draws it whenever it was last drawn; otherwise it is drawn only
    // when it is not on the terminal as it should be.
    void drawProgress(bool now = false);

    mutable std::mutex _mutex;
    const Options _options;
    OutputStream &_out;
    OutputStream &_err;
    const std::function<void()> _stop;
    bool _showProgress;
    qsizetype _drawnWidth = 0; // the columns of the progress line shown
    qsizetype _drawnDone = 0;  // the count it shows
    std::chrono::steady_clock::time_point _drawnAt;
    std::string _backup;         // where the current file's original went
    std::string _trashEntry;
    qsizetype _done = 0;
    double _percent = 0;
    RunCounts _counts;
};

} // namespace x3f::cli
