/*
 * Checks when the window may start and what it says when it has no display to go to. A StartCase
 * describes one launch, and environmentOf turns it into a process environment that both the direct
 * calls of displayAvailable and the launches of the real program use. The first tests call the
 * functions in-process, with a lambda in place of real X servers. The later ones run the built
 * program at X3F_WINDOW_PATH and judge it by its exit status, output and error text, many of them
 * through runWithoutDisplay. The last ones run it on the offscreen platform, where it has to keep
 * running until it is killed or signalled.
 */
#include "ui/display_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <ostream>
#include <string>

#include <locale.h>
#include <signal.h>

namespace x3f::testing {
namespace {

// The variables that may give the window a place to go; every case starts
// with none of them.
const QStringList displayVariables{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};

// One launch: the variables to set, the arguments to pass and the answer expected. It is an
// aggregate filled by position, so a change to the order of the fields changes the meaning of each
// table row below.
struct StartCase {
    const char *name;
    // Empty optional and empty string differ here: `{}` leaves the variable unset, while "" sets
    // it to nothing. The cases Nothing and EmptyDisplays hold the two apart.
    std::optional<QString> display;
    std::optional<QString> waylandDisplay;
    std::optional<QString> platform;
    // Without the program's name: QProcess supplies it for a real run, and the in-process test
    // puts it in front itself.
    QStringList arguments;
    // Read only by DisplayCheckTest. The tests that start the program fix their expectation in
    // their own body, so there the value merely completes the row.
    bool available;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StartCase &tested, std::ostream *out)
{
    *out << tested.name;
}

QProcessEnvironment environmentOf(const StartCase &tested)
{
    // Starts from the tester's own environment, since the program may need the rest of it, such as
    // PATH or HOME. The display variables have to go first, or a desktop session's DISPLAY would
    // leak into a case that leaves it unset.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : displayVariables)
        environment.remove(name);
    // Asks whether the optional holds a value, not whether the text is non-empty, so "" still
    // reaches the environment as a variable that is set but empty.
    if (tested.display)
        environment.insert(QStringLiteral("DISPLAY"), *tested.display);
    if (tested.waylandDisplay)
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), *tested.waylandDisplay);
    if (tested.platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), *tested.platform);
    return environment;
}

class DisplayCheckTest : public ::testing::TestWithParam<StartCase> {};

// After the name come DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, the arguments and the expected
// answer. The lambda at the end makes the row's name part of the test's name, so names must be
// unique within the table and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCheckTest,
    ::testing::Values(
        StartCase{"XDisplay", ":0", {}, {}, {}, true},
        StartCase{"WaylandDisplay", {}, "wayland-0", {}, {}, true},
        StartCase{"XDisplayWithXcb", ":0", {}, "xcb", {}, true},
        StartCase{"Nothing", {}, {}, {}, {}, false},
        StartCase{"EmptyDisplays", "", "", {}, {}, false},
        StartCase{"Xcb", {}, {}, "xcb", {}, false},
        StartCase{"Wayland", {}, {}, "wayland", {}, false},
        StartCase{"EmptyPlatform", {}, {}, "", {}, false},
        StartCase{"Offscreen", {}, {}, "offscreen", {}, true},
        StartCase{"Minimal", {}, {}, "minimal", {}, true},
        StartCase{"Vnc", {}, {}, "vnc", {}, true},
        StartCase{"Linuxfb", {}, {}, "linuxfb", {}, true},
        StartCase{"Eglfs", {}, {}, "eglfs", {}, true},
        StartCase{"PlatformWithOptions", {}, {}, "vnc:size=800x600:port=5901", {}, true},
        StartCase{"PlatformInOtherLetterCase", {}, {}, "OffScreen", {}, true},
        StartCase{"OnlyTheNameCounts", {}, {}, "xcb:offscreen", {}, false},
        StartCase{"NameThatOnlyBeginsLikeOne", {}, {}, "offscreenx", {}, false},
        StartCase{"FallbackWithoutDisplay", {}, {}, "xcb;offscreen", {}, true},
        StartCase{"FallbacksThatAllNeedOne", {}, {}, "wayland;xcb", {}, false},
        StartCase{"ArgumentWinsOverTheVariable", {}, {}, "offscreen", {"-platform", "xcb"}, false},
        StartCase{"ArgumentWithDoubleDash", {}, {}, {}, {"--platform", "offscreen"}, true},
        StartCase{"ArgumentWithoutItsValue", {}, {}, "xcb", {"-platform"}, false},
        StartCase{"PlatformNameAsAFileArgument", {}, {}, {}, {"offscreen"}, false},
        StartCase{"XDisplayArgument", {}, {}, {}, {"-display", ":1"}, true},
        // Set, but no server answers there.
        StartCase{"XDisplayThatDoesNotAnswer", ":99", {}, {}, {}, false},
        StartCase{"XDisplayArgumentThatDoesNotAnswer", ":0", {}, {}, {"-display", ":99"}, false},
        StartCase{"ArgumentNamesOneThatAnswers", ":99", {}, {}, {"-display", ":0"}, true},
        StartCase{"WaylandBesideAnXDisplayThatDoesNotAnswer", ":99", "wayland-0", {}, {}, true},
        StartCase{"NoAnswerNeededOffscreen", ":99", {}, "offscreen", {}, true}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(DisplayCheckTest, ChoosesWhetherTheWindowCanStart)
{
    const StartCase &p = GetParam();
    // In these cases every X display answers but :99.
    const auto answers = [](const QString &display) { return display != QLatin1String(":99"); };
    // The list has the shape of argv, program name first. For ArgumentNamesOneThatAnswers the
    // environment says :99 and the argument :0; the lambda accepts :0 only, so the expected true
    // comes out only if the argument is the one asked about.
    EXPECT_EQ(displayAvailable(environmentOf(p), QStringList{"x3f-timefix"} + p.arguments, answers), p.available);
}

TEST(NoDisplayMessage, NamesTheCommandLineProgram)
{
    // The folder starts empty, so in the loop the second path names a place with no command line
    // program beside it and has to give the same bare name as the first.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString cli = QDir(bin.path()).filePath(QStringLiteral("x3f-timefix-cli"));
    const QString window = QDir(bin.path()).filePath(QStringLiteral("x3f-timefix"));

    // From the PATH, or with no program beside it: by its name.
    for (const QString &program : {QStringLiteral("x3f-timefix"), window}) {
        const QString message = noDisplayMessage(program);
        // The spaces on both sides matter: a path ending in this name would have a slash before it
        // and would not match.
        EXPECT_TRUE(message.contains(QLatin1String(" x3f-timefix-cli "))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1Char('\n')));
    }
    // Started by its path: the one beside it, by that path.
    QFile file(cli);
    // Opening for writing creates an empty file, and its being there is enough to change the
    // message. The window's own path still names no file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(noDisplayMessage(window).contains(cli)) << noDisplayMessage(window).toStdString();
}

// The real program, without a display.
class WindowWithoutDisplayTest : public ::testing::TestWithParam<StartCase> {};

// XcbArgument is the row where the variable alone would let the window start, so it shows that the
// real program, too, lets the argument win.
INSTANTIATE_TEST_SUITE_P(Cases, WindowWithoutDisplayTest,
                         ::testing::Values(StartCase{"Xcb", {}, {}, "xcb", {}, false},
                                           StartCase{"Wayland", {}, {}, "wayland", {}, false},
                                           StartCase{"NoPlatform", {}, {}, {}, {}, false},
                                           StartCase{"EmptyPlatform", "", "", "", {}, false},
                                           StartCase{"XcbArgument", {}, {}, "offscreen", {"-platform", "xcb"}, false},
                                           // No server listens there; Qt alone would abort.
                                           StartCase{"XDisplayThatDoesNotAnswer", ":99", {}, {}, {}, false},
                                           StartCase{"XDisplayThatDoesNotAnswerWithXcb", ":99", {}, "xcb", {}, false}),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(WindowWithoutDisplayTest, SaysSoInOneLineAndFails)
{
    const StartCase &p = GetParam();
    QProcess window;
    window.setProcessEnvironment(environmentOf(p));
    window.start(QStringLiteral(X3F_WINDOW_PATH), p.arguments);
    ASSERT_TRUE(window.waitForStarted(30000)) << window.errorString().toStdString();
    // A window that did start would wait for its user forever, hence the limit. The second wait
    // lets the killed process end before the QProcess is destroyed, and FAIL leaves the function,
    // so the checks below see only a program that ended by itself.
    if (!window.waitForFinished(30000)) {
        window.kill();
        window.waitForFinished();
        FAIL() << "the window started without a display";
    }
    // An exit code means something only after a normal exit, so a crash is ruled out before the
    // code is looked at.
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_NE(window.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(window.readAllStandardError());
    // Both halves are needed: "a\nb" has one line break but does not end with it, and "a\nb\n"
    // ends with one but has two.
    EXPECT_TRUE(errors.endsWith(QLatin1Char('\n')) && errors.count(QLatin1Char('\n')) == 1)
        << "one line: " << errors.toStdString();
    // The full path appears only when the command line program exists beside the window, as the
    // NoDisplayMessage test shows, so this test needs both built into the same folder.
    const QString cli = QFileInfo(QStringLiteral(X3F_WINDOW_PATH)).dir().filePath(QStringLiteral("x3f-timefix-cli"));
    EXPECT_TRUE(errors.contains(cli)) << errors.toStdString();
    EXPECT_TRUE(window.readAllStandardOutput().isEmpty());
}

// The program run without a display, with `arguments` and `language`.
struct ProgramRun {
    // Stays -1 for a run that did not start, did not end in time or crashed, which keeps it apart
    // from the codes 0 and 1 the tests expect.
    int exitCode = -1;
    QString out;
    QString errors;
};

ProgramRun runWithoutDisplay(const QStringList &arguments, const QString &language = QStringLiteral("C"))
{
    QProcessEnvironment environment = environmentOf(StartCase{"", ":99", {}, {}, {}, false});
    // These take precedence over LANG for messages, so a tester's own setting would otherwise
    // override `language`.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), language);
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(X3F_WINDOW_PATH), arguments);
    if (!window.waitForStarted(30000) || !window.waitForFinished(30000)) {
        window.kill();
        window.waitForFinished();
        // FAIL would not compile here, as it returns without a value. The failure is recorded and
        // the caller goes on with an empty result.
        ADD_FAILURE() << "did not end by itself";
        return {};
    }
    return {window.exitStatus() == QProcess::NormalExit ? window.exitCode() : -1,
            QString::fromLocal8Bit(window.readAllStandardOutput()),
            QString::fromLocal8Bit(window.readAllStandardError())};
}

TEST(WindowWithoutDisplay, AnswersHelpAndVersion)
{
    const ProgramRun version = runWithoutDisplay({QStringLiteral("--version")});
    // X3F_VERSION is a string literal joined to its neighbours, and the whole output is compared,
    // so an extra line would fail as well.
    EXPECT_EQ(version.exitCode, 0);
    // The copyright line, as the command line's has it.
    EXPECT_EQ(version.out.toStdString(), "x3f-timefix " X3F_VERSION "\nCopyright (C) 2026 The X3F Time Fix developers\n");
    const ProgramRun help = runWithoutDisplay({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("[FILE...]"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QLatin1String("--version"))) << help.out.toStdString();
    EXPECT_TRUE(help.errors.isEmpty()) << help.errors.toStdString();
}

// The options are read first: a mistyped one is said as such, named as it
// was typed, rather than the missing display; Qt's own options are none.
TEST(WindowWithoutDisplay, NamesAnUnknownOptionAsTyped)
{
    struct Case {
        QStringList arguments;
        QString language;
        QString expected;
    };
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, QStringLiteral("C"), QStringLiteral("x3f-timefix: Unknown option '--bogus'.\n")},
        {{QStringLiteral("-x")}, QStringLiteral("C"), QStringLiteral("x3f-timefix: Unknown option '-x'.\n")},
        {{QStringLiteral("--bogus"), QStringLiteral("a.X3F")}, QStringLiteral("ja_JP.UTF-8"),
         QStringLiteral("x3f-timefix: '--bogus' は未知のオプションです。\n")},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runWithoutDisplay(c.arguments, c.language);
        EXPECT_EQ(run.exitCode, 1);
        // The whole error text is compared, which also proves that no message about the display
        // follows the one about the option.
        EXPECT_EQ(run.errors.toStdString(), c.expected.toStdString());
    }
    // An option Qt knows passes the parsing, so the run gets as far as the display and ends with
    // the message that names the command line program.
    const ProgramRun qtOption = runWithoutDisplay({QStringLiteral("-style"), QStringLiteral("fusion")});
    EXPECT_TRUE(qtOption.errors.contains(QLatin1String("x3f-timefix-cli"))) << qtOption.errors.toStdString();
}

// Qt's catalogue lacks the help option's text in Japanese; the window's has it.
TEST(WindowWithoutDisplay, HelpIsInTheUsersLanguage)
{
    const ProgramRun help = runWithoutDisplay({QStringLiteral("--help")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(help.exitCode, 0);
    // Each part holds the column spacing and the line break, so a description that was wrapped or
    // shifted would fail too.
    for (const QString &part : {QStringLiteral("  -h, --help     コマンドラインのオプションのヘルプを表示する。\n"),
                                QStringLiteral("  --help-all     Qt 固有のオプションも含めたヘルプを表示する。\n"),
                                QStringLiteral("  -v, --version  バージョン情報を表示する。\n")})
        EXPECT_TRUE(help.out.contains(part)) << help.out.toStdString();
    // Qt's English descriptions of these options begin with this word; finding it would mean one
    // was left untranslated.
    EXPECT_FALSE(help.out.contains(QLatin1String("Displays"))) << help.out.toStdString();
}

// A terminal's 80 columns hold every line of the help, a wide character
// (a kanji, a kana) taking two of them, and every word is kept.
TEST(WindowWithoutDisplay, TheHelpFitsInEightyColumns)
{
    // wcswidth measures by the current locale's character type, and in the plain C locale it would
    // not know the width of Japanese text.
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    ASSERT_NE(utf8, locale_t(nullptr));
    const auto columnsOf = [utf8](const QString &line) {
        // uselocale changes this thread only, and the former locale is put back before returning,
        // so the rest of the test is not affected.
        const locale_t previous = ::uselocale(utf8);
        const std::wstring wide = line.toStdWString();
        const int columns = ::wcswidth(wide.c_str(), wide.size());
        ::uselocale(previous);
        return columns;
    };
    for (const QString &language : {QStringLiteral("C.UTF-8"), QStringLiteral("ja_JP.UTF-8")}) {
        const ProgramRun help = runWithoutDisplay({QStringLiteral("--help")}, language);
        EXPECT_EQ(help.exitCode, 0);
        const QStringList lines = help.out.split(QLatin1Char('\n'));
        // Guards against a check that passes on nothing: splitting an empty output still gives one
        // empty line, which is 0 columns wide.
        EXPECT_GT(lines.size(), 8) << help.out.toStdString();
        for (const QString &line : lines) {
            // wcswidth gives -1 for a line with an unprintable character, and that would slip
            // through the upper limit below.
            EXPECT_GE(columnsOf(line), 0) << line.toStdString();
            EXPECT_LE(columnsOf(line), 80) << language.toStdString() << ": " << line.toStdString();
        }
    }
    ::freelocale(utf8);
    // Broken at a space, in English, the words all there and in order.
    const ProgramRun english = runWithoutDisplay({QStringLiteral("--help")}, QStringLiteral("C.UTF-8"));
    QString words = english.out;
    // Turns each line break and the indentation after it into one space, so a sentence matches
    // wherever it was wrapped.
    words.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(words.contains(QLatin1String(
        "Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview.")))
        << english.out.toStdString();
    EXPECT_TRUE(words.contains(QLatin1String("An X3F file, or a folder of them, to put on the list.")))
        << english.out.toStdString();
}

TEST(WindowWithoutDisplay, SaysSoInTheUsersLanguage)
{
    const ProgramRun run = runWithoutDisplay({}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("ディスプレイ"))) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1);
}

TEST(WindowWithoutDisplay, StartsOnAPlatformThatNeedsNone)
{
    // runWithoutDisplay does not fit here, since it records a failure when the program keeps
    // running, which is the outcome wanted.
    QProcess window;
    window.setProcessEnvironment(environmentOf(StartCase{"Offscreen", {}, {}, "offscreen", {}, true}));
    window.start(QStringLiteral(X3F_WINDOW_PATH), {});
    ASSERT_TRUE(window.waitForStarted(30000)) << window.errorString().toStdString();
    // Refused, it would end at once; started, it waits for its user.
    const bool ended = window.waitForFinished(3000);
    // `ended` keeps the answer from before the kill, so stopping the process here does not turn a
    // good start into a failure.
    if (!ended) {
        window.kill();
        window.waitForFinished();
    }
    EXPECT_FALSE(ended) << "exit code " << window.exitCode() << ": "
                        << window.readAllStandardError().toStdString();
}

// Whether the process has `signal` blocked, from /proc/PID/status.
bool blocks(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // Also the answer when the process is already gone, so a caller that polls runs into its
    // limit.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is a hexadecimal mask in which signal n has bit n - 1. With 4001, SIGTERM (15)
        // shifts by 14 and SIGHUP (1) by 0, and both find a 1. The 7 is the length of "SigBlk:".
        if (line.startsWith("SigBlk:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

TEST(WindowWithoutDisplay, AStopSignalClosesTheWindowLikeQuit)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        QProcess window;
        window.setProcessEnvironment(environmentOf(StartCase{"Offscreen", {}, {}, "offscreen", {}, true}));
        window.start(QStringLiteral(X3F_WINDOW_PATH), {});
        ASSERT_TRUE(window.waitForStarted(30000)) << window.errorString().toStdString();
        // Sent before the program takes the signals over, it would just kill.
        for (int i = 0; i < 3000 && !blocks(window.processId(), signal); ++i)
            QThread::msleep(10);
        // The loop above gives up after 3000 waits of 10 ms, and this tells that from success. It
        // also protects the next line: a process id of 0 would make kill signal the test's own
        // process group, but /proc/0/status does not exist, so the test stops here.
        ASSERT_TRUE(blocks(window.processId(), signal));
        ASSERT_EQ(::kill(static_cast<pid_t>(window.processId()), signal), 0);
        ASSERT_TRUE(window.waitForFinished(30000));
        // Qt reports a process killed by a signal as CrashExit, so a normal exit with code 0 shows
        // that the program handled the signal and closed by itself.
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(window.exitCode(), 0) << signal;
    }
}

} // namespace
} // namespace x3f::testing
