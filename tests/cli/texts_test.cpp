// The command line's texts in the user's language.

#include "cli/texts.h"

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace x3f {
namespace {

using testing::CliTest;
using testing::Errors;
using testing::Outcome;
using testing::errors;
using testing::messages;
using testing::runCli;

TEST_F(CliTest, SpeaksTheUsersLanguage)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/same.X3F")},
                                   QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string same = (photos / "same.X3F").string();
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
    EXPECT_EQ(err.summary, "修正 0 件、修正不要 1 件、使える Exif 日時なし 0 件、処理できず 1 件。");

    // Qt's own texts too, from Qt's catalogue.
    const std::string help = runCli(scratch, {QStringLiteral("--help")}, QStringLiteral("ja_JP.UTF-8")).out;
    for (const char *part : {"使い方: x3f-timefix-cli [オプション]... PATH...", "\nオプション:\n", "\n引数:\n",
                             "このヘルプを表示して終了します。", "バージョン情報を表示します。", "終了ステータス:",
                             "\n  141  標準出力の読み手がいなくなったため停止した\n"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " in:\n" << help;
    const std::string version = runCli(scratch, {QStringLiteral("--version")}, QStringLiteral("ja_JP.UTF-8")).out;
    for (const char *part : {"ライセンス MIT: <https://opensource.org/licenses/MIT>\n",
                             "これはフリーソフトウェアです。", "一切の保証はありません。"})
        EXPECT_NE(version.find(part), std::string::npos) << part << " in:\n" << version;
    const Outcome unknown = runCli(scratch, {QStringLiteral("--frobnicate")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("'--frobnicate' は未知のオプションです。"), std::string::npos) << unknown.err;
}


} // namespace
} // namespace x3f
