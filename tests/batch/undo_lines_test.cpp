/*
 * Checks the words an undo is told in: the line for a file, the line that ends the run, and the
 * line for a run whose record could not be written. A table pairs file outcomes with their
 * catalogue keys, and the other tests compare whole sentences, down to the system error and the
 * undo step in parentheses. The texts depend on the language of the installed MessageCatalogue, so
 * a test calls the fixture's install() before it asks for one. A test that covers both languages
 * drops the application before it installs the next.
 */
#include "batch/undo_lines.h"

#include "batch/cause_text.h"
#include "batch/message_catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

using disk::UndoOutcome;
using disk::UndoRunStatus;

class UndoLines : public ::testing::Test {
protected:
    // Expects app to be empty: make_unique builds the new application before the assignment would
    // destroy the old one, and Qt allows only one at a time. That is why the loops over languages
    // end with app.reset(). A failed ASSERT_TRUE here leaves only this helper, and the calling
    // test goes on.
    void install(QLocale::Language language)
    {
        app = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(MessageCatalogue::install(*app, QLocale(language)));
    }

    // Static, so that argc and argv outlive the application, which goes on referring to them. The
    // name is an array because argv needs writable characters, not a literal.
    inline static char name[] = "batch_tests";
    inline static char *argv[] = {name, nullptr};
    inline static int argc = 1;
    // Destroyed with the fixture, so a test that never resets it still leaves no application
    // behind for the next test.
    std::unique_ptr<QCoreApplication> app;
};

// What is expected for one outcome: key from undoKeyFor(), leftAlone from undoLeftAlone().
struct FileCase {
    UndoOutcome outcome;
    const char *key;
    bool leftAlone;
};
// Only Restored and AlreadyUndone do not count as left alone. Unfinished does, although its text
// says the file was put back, so the flag must not be read as "nothing on the disk was changed".
const FileCase fileCases[] = {
    {UndoOutcome::Restored, keys::UndoFileRestored, false},
    {UndoOutcome::AlreadyUndone, keys::UndoFileAlreadyUndone, false},
    {UndoOutcome::CorrectedFileChanged, keys::UndoFileChanged, true},
    {UndoOutcome::EditedInPlace, keys::UndoFileEditedInPlace, true},
    {UndoOutcome::OriginalGone, keys::UndoOriginalGone, true},
    {UndoOutcome::RestoredByHand, keys::UndoRestoredByHand, true},
    {UndoOutcome::OriginalChanged, keys::UndoOriginalChanged, true},
    {UndoOutcome::FolderChanged, keys::UndoFolderChanged, true},
    {UndoOutcome::Failed, keys::UndoFileFailed, true},
    {UndoOutcome::Unfinished, keys::UndoFileUnfinished, true},
};

TEST_F(UndoLines, EachOutcomeHasALineOfItsOwnInEnglishAndJapanese)
{
    for (const QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        install(language);
        // A set for each language: two outcomes with the same wording collapse into one entry, and
        // the size falls short of the ten rows.
        std::set<QString> texts;
        for (const FileCase &c : fileCases) {
            EXPECT_STREQ(undoKeyFor(c.outcome), c.key);
            EXPECT_EQ(undoLeftAlone(c.outcome), c.leftAlone) << c.key;
            const QString text = MessageCatalogue::text(c.key);
            // A text equal to its own key is taken to mean that the catalogue has no entry for it.
            EXPECT_NE(text, QString::fromLatin1(c.key)) << "no text for " << c.key;
            texts.insert(text);
            // The path first, shown escaped, then the outcome's text.
            EXPECT_EQ(undoFileMessage({"/p/new\nline.X3F", c.outcome, {}, {}}), QStringLiteral("/p/new\\nline.X3F ") + text);
        }
        EXPECT_EQ(texts.size(), std::size(fileCases)) << "two outcomes read alike";
        // These lines are about the run, not a file, so they are only checked for having a text
        // and are left out of the comparison for likeness.
        for (const char *key : {keys::UndoStart, keys::UndoComplete, keys::UndoStopped, keys::UndoNoRun,
                                keys::UndoInUse, keys::UndoUnreadable, keys::RunNotRecorded})
            EXPECT_NE(MessageCatalogue::text(key), QString::fromLatin1(key)) << "no text for " << key;
        app.reset();
    }
}

TEST_F(UndoLines, AFailedStepAndAnUnreadableRecordSayTheirCause)
{
    install(QLocale::English);
    const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    // The system's error in the words every cause is given in.
    ASSERT_FALSE(systemErrorText(full).isEmpty());
    // With no step given, the parentheses hold the system error alone. The Unfinished case below
    // gives a step as well, and the same place then reads "permission denied while removing the
    // backup".
    EXPECT_EQ(undoFileMessage({"/p/a.X3F", UndoOutcome::Failed, full, {}}),
              QStringLiteral("/p/a.X3F could not be put back and is left as it is. (%1)").arg(systemErrorText(full)));
    EXPECT_EQ(undoFileMessage({"/p/a.X3F", UndoOutcome::Unfinished, denied, disk::UndoStep::RemoveBackup}),
              QStringLiteral("/p/a.X3F was put back as it was, but the undo could not finish; undo the run again to "
                             "finish it. (permission denied while removing the backup)"));
    EXPECT_EQ(undoEndMessage({UndoRunStatus::Unreadable, denied, 0, 0}),
              QStringLiteral("The run's record could not be read. (%1)").arg(systemErrorText(denied)));
    EXPECT_EQ(runNotRecordedMessage(full),
              QStringLiteral("The run's record could not be written: its files cannot be undone. (%1)")
                  .arg(systemErrorText(full)));
    // An end without an error has no parentheses at all.
    EXPECT_EQ(undoEndMessage({UndoRunStatus::Done, {}, 1, 0}), QStringLiteral("Undo complete."));
    EXPECT_EQ(undoEndMessage({UndoRunStatus::NoRecord, {}, 0, 0}), QStringLiteral("There is no run to undo."));
}

// A failed step says what the undo was doing when the error came, in the
// words of every cause: "<error> while <step>".
TEST_F(UndoLines, AFailedStepSaysWhichStepItWas)
{
    using disk::UndoStep;
    // One error serves for every step, so a difference between two expected causes comes from the
    // step alone.
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    struct Case {
        UndoStep step;
        const char *english;
        const char *japanese;
    };
    // The two languages order the parts differently: English puts the error before the step,
    // Japanese the step before the error. A cause therefore cannot be made by joining the parts in
    // one fixed order.
    const Case cases[] = {
        {UndoStep::NoteBegun, "permission denied while noting the undo in the run's record",
         "実行の記録への取り消し開始の書き込み中に、アクセスが拒否されました"},
        {UndoStep::CorrectedToTrash, "permission denied while moving the corrected file to the Trash",
         "修正したファイルのゴミ箱への移動中に、アクセスが拒否されました"},
        {UndoStep::NoteAside, "permission denied while noting the corrected file's place in the Trash in the run's record",
         "修正したファイルのゴミ箱での場所の実行の記録への書き込み中に、アクセスが拒否されました"},
        {UndoStep::PutBack, "permission denied while putting the original back", "元のファイルの復元中に、アクセスが拒否されました"},
        {UndoStep::DropCorrectedName, "permission denied while removing the corrected file's second name from the Trash",
         "ゴミ箱にある修正したファイルの別名の削除中に、アクセスが拒否されました"},
        {UndoStep::RemoveBackup, "permission denied while removing the backup", "バックアップの削除中に、アクセスが拒否されました"},
        {UndoStep::RemoveInfo, "permission denied while removing the original's information file from the Trash",
         "ゴミ箱にある元のファイルの情報ファイルの削除中に、アクセスが拒否されました"},
        {UndoStep::NoteDone, "permission denied while noting the file as undone in the run's record",
         "実行の記録への取り消し完了の書き込み中に、アクセスが拒否されました"},
    };
    for (const QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        install(language);
        // Read after install(), since the same key gives another text in each language.
        const QString failed = MessageCatalogue::text(keys::UndoFileFailed);
        for (const Case &c : cases) {
            const QString cause = QString::fromUtf8(language == QLocale::English ? c.english : c.japanese);
            // Both values go into one arg() call, which replaces %1 and %2 in a single pass, so a
            // percent sign inside a text is not taken for a placeholder.
            EXPECT_EQ(undoFileMessage({"/p/a.X3F", UndoOutcome::Failed, denied, c.step}),
                      QStringLiteral("/p/a.X3F %1 (%2)").arg(failed, cause));
        }
        app.reset();
    }
}

} // namespace
} // namespace x3f
