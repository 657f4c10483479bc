// The command line's texts in the user's language.

#include "cli/texts.h"

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cwchar>
#include <string>
#include <vector>

#include <locale.h>

namespace x3f {
namespace {

using testing::CliTest;
using testing::Errors;
using testing::Outcome;
using testing::errors;
using testing::messages;
using testing::runCli;

// Each run is a separate process given ja_JP.UTF-8. The messages of a correction are compared
// whole and in order, while the help and version texts are only searched for fragments.
TEST_F(CliTest, SpeaksTheUsersLanguage)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/same.X3F")},
                                   QStringLiteral("ja_JP.UTF-8"));
    // One argument that cannot be treated is enough for status 1, even though same.X3F was checked
    // without trouble.
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string same = (photos / "same.X3F").string();
    // Adjacent literals join, so these are five messages. The refusal of notes.txt is not among
    // them, because it goes to standard error.
    const std::vector<std::string> expected{
        "変換を開始しました。",
        same + " を確認しています。",
        same + " は修正の必要がないか、使用できるExifの日時がありません。（TIME 1199145600 (2008-01-01 00:00:00 UTC) "
               "はすでに Exif の日時と同じです）",
        same + " は変更しませんでした。",
        "変換が完了しました。"};
    EXPECT_EQ(messages(outcome.out), expected);
    const Errors err = errors(outcome.err);
    EXPECT_EQ(err.failures, std::vector<std::string>{(photos / "notes.txt").string() +
                                                     " は X3F ファイルでもフォルダーでもないため、処理しません。"});
    // The four counts add up to the two files named: same.X3F needs no correction and notes.txt is
    // the one not processed.
    EXPECT_EQ(err.summary, "修正 0 件、修正不要 1 件、使える Exif 日時なし 0 件、処理できず 1 件。");

    // Qt's own texts too, from Qt's catalogue.
    const std::string help = runCli(scratch, {QStringLiteral("--help")}, QStringLiteral("ja_JP.UTF-8")).out;
    // The line breaks around a heading make sure that it stands alone on its line, not merely
    // somewhere in the text.
    for (const char *part : {"使い方: x3f-timefix-cli [オプション]... PATH...", "\nオプション:\n", "\n引数:\n",
                             "このヘルプを表示して終了します。", "バージョン情報を表示します。", "終了ステータス:",
                             "\n  141  標準出力の読み手がいなくなったため停止した\n"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " in:\n" << help;
    const std::string version = runCli(scratch, {QStringLiteral("--version")}, QStringLiteral("ja_JP.UTF-8")).out;
    for (const char *part : {"ライセンス MIT: <https://opensource.org/licenses/MIT>\n",
                             "これはフリーソフトウェアです。", "一切の保証はありません。"})
        EXPECT_NE(version.find(part), std::string::npos) << part << " in:\n" << version;
    // A mistake in the command line gives 2, which a script can tell from the 1 of a file that
    // failed.
    const Outcome unknown = runCli(scratch, {QStringLiteral("--frobnicate")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("'--frobnicate' は未知のオプションです。"), std::string::npos) << unknown.err;
}

// The columns a line takes on a terminal, by the C library's UTF-8 tables.
int columnsOf(const std::string &line)
{
    // Being static, the locale is made at the first call and kept for the later ones.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    // uselocale changes the calling thread only. The previous locale is put back before returning,
    // so the rest of the test is unaffected.
    const locale_t previous = ::uselocale(utf8);
    const std::wstring wide = QString::fromStdString(line).toStdWString();
    // wcswidth gives -1 when a character is not printable, which is why the caller also checks for
    // at least 0.
    const int columns = ::wcswidth(wide.c_str(), wide.size());
    ::uselocale(previous);
    return columns;
}

// A terminal's 80 columns hold every line of the help, a wide character
// (a kanji, a kana) taking two of them.
TEST_F(CliTest, TheHelpFitsInEightyColumns)
{
    for (const QString &language : {QStringLiteral("C.UTF-8"), QStringLiteral("ja_JP.UTF-8")}) {
        const Outcome help = runCli(scratch, {QStringLiteral("--help")}, language);
        EXPECT_EQ(help.exitCode, 0);
        std::size_t lines = 0;
        // For "ab\ncd\n" the lines start at 0 and 3. The search from 6 then finds nothing and ends
        // the loop.
        for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = help.out.substr(start, end - start);
            EXPECT_GE(columnsOf(line), 0) << line;
            EXPECT_LE(columnsOf(line), 80) << language.toStdString() << ": " << line;
            ++lines;
        }
        // Without a minimum, an empty help would pass, since the loop would have no line to check.
        EXPECT_GT(lines, 40u) << help.out;
    }
    // A description broken into lines keeps every word, in order.
    const std::string japanese = runCli(scratch, {QStringLiteral("--help")}, QStringLiteral("ja_JP.UTF-8")).out;
    // The break falls inside a word: 19 columns of indent and option, 54 for 27 wide characters
    // and 6 for " Exif " make 79, so one more wide character would reach 81.
    EXPECT_NE(japanese.find("  -q, --quiet      処理できなかったファイル、使える Exif 日時のないファイル、集\n"
                            "                   計だけを表示します。\n"),
              std::string::npos)
        << japanese;
}

// As gettext does, LANGUAGE is obeyed only when the locale is not C or
// POSIX: a script's LC_ALL=C gets the same English whatever it says.
TEST_F(CliTest, LanguageIsNotObeyedUnderTheCLocale)
{
    struct Case {
        std::vector<std::pair<QString, QString>> environment;
        bool japanese;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, so the third case stays English despite
    // its Japanese LANG. C.UTF-8 does not count as C here.
    const Case cases[] = {
        {{{"LC_ALL", "C"}}, false},
        {{{"LC_ALL", "POSIX"}}, false},
        {{{"LC_MESSAGES", "C"}, {"LANG", "ja_JP.UTF-8"}}, false},
        {{{"LANG", "C"}}, false},
        {{}, false}, // no locale set: C
        {{{"LANG", "en_US.UTF-8"}}, true},
        {{{"LC_ALL", "C.UTF-8"}}, true},
    };
    for (const Case &c : cases) {
        QProcess process;
        testing::prepare(process, scratch, {QStringLiteral("--help")});
        QProcessEnvironment environment = process.processEnvironment();
        // LANG is removed before the case's own variables go in, so a case that sets LANG keeps
        // its value and the others run without one.
        environment.remove(QStringLiteral("LANG"));
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ja"));
        std::string name;
        for (const auto &[variable, value] : c.environment) {
            environment.insert(variable, value);
            name += (variable + '=' + value + ' ').toStdString();
        }
        process.setProcessEnvironment(environment);
        const Outcome help = testing::runToEnd(process);
        EXPECT_EQ(help.exitCode, 0) << name;
        EXPECT_EQ(help.out.starts_with("使い方: "), c.japanese) << name << help.out.substr(0, 60);
        EXPECT_EQ(help.out.starts_with("Usage: "), !c.japanese) << name << help.out.substr(0, 60);
    }
}

} // namespace
} // namespace x3f
