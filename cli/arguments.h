#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <variant>
#include <vector>

namespace x3f::cli {

// A run that the command line asks for.
struct Request {
    bool backup = true;
    bool dryRun = false;
    bool quiet = false;
    bool preserveTime = false;
    std::vector<std::string> paths; // as given, in bytes
    enum class Action { Correct, Undo, ListRuns };
    Action action = Action::Correct;
    std::string run; // --undo=RUN; empty for the newest
    bool json = false; // JSON Lines on standard output in place of the log
};

// What ends the program before any run: the help, the version, or a usage
// error with the line that says what was wrong.
struct Answer {
    int exitStatus = 0;
    QString text;
    bool onStandardOutput = false;
};

// Reads `arguments` (the application's, the program's name first). `given`
// is argv as it came after the program's name, whose bytes name the files:
// the parser's text has lost the bytes of names that are not UTF-8.
std::variant<Request, Answer> parseArguments(const QStringList &arguments, const std::vector<std::string> &given);

} // namespace x3f::cli
