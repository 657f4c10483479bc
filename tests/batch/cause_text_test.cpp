/*
 * Tests how a failure or a finished conversion is put into words, into machine-readable keys and
 * into dates. Most tests walk a table that pairs a cause or an outcome with the exact text
 * expected, so a changed wording shows up as a failing row. A cause carries a step, a system error
 * and a rule; the tables fix which of these is spoken when several are present. English is what
 * the functions give with no catalogue installed, and an Application object switches the rest of
 * its test to another language. For that reason a test that checks both languages has to do the
 * English part first.
 */
#include "batch/cause_text.h"

#include "batch/message_catalogue.h"
#include "disk/own_refusal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace x3f {
namespace {

using Step = FailureCause::Step;
using Rule = FailureCause::Rule;

// The variable has to be set before any test asks for an error's text, since the locale is taken
// up only once. SetUpTestSuite runs ahead of the first test of the suite and so comes early
// enough.
class CauseTextTest : public ::testing::Test {
protected:
    // The C library's own texts are read in the user's locale once, at the
    // first one: English here, whatever the machine's.
    static void SetUpTestSuite() { ::setenv("LC_ALL", "C.UTF-8", 1); }
};

// An application for one test, with the catalogue of one language.
class Application {
public:
    // Qt allows one application object at a time, so this one lives in a test's scope and is gone
    // before the next test makes its own.
    explicit Application(QLocale::Language language) : _app(std::make_unique<QCoreApplication>(_argc, _argv))
    {
        // The result is kept instead of checked, as a constructor cannot use ASSERT. The tests
        // assert on it first; otherwise a catalogue that did not load would show only as English
        // text in every row.
        installed = MessageCatalogue::install(*_app, QLocale(language));
    }
    bool installed = false;

private:
    // Static because QCoreApplication keeps a reference to argc and uses argv for as long as it
    // lives. The name is a writable array since argv is of type char **, and the list ends with a
    // null as main's does.
    inline static char _name[] = "batch_tests";
    inline static char *_argv[] = {_name, nullptr};
    inline static int _argc = 1;
    std::unique_ptr<QCoreApplication> _app;
};

// Builds an outcome that has failed. An empty keptBackup means that no backup is mentioned; a path
// given here adds the part about the backup that was kept.
ConversionOutcome outcomeOf(ConversionResult result, FailureCause cause, std::string keptBackup = {})
{
    ConversionOutcome outcome;
    outcome.result = result;
    outcome.cause = cause;
    outcome.keptBackup = std::move(keptBackup);
    return outcome;
}

// Builds an outcome that has succeeded: currentValue is the text found in the file and the patch
// holds the number that replaces it. The patch's address is left at 0, as the texts show the two
// values and not the place.
ConversionOutcome corrected(std::string oldValue, std::uint32_t newTime)
{
    ConversionOutcome outcome;
    outcome.result = ConversionResult::Corrected;
    outcome.currentValue = std::move(oldValue);
    outcome.patch = TimePatch{0, newTime, std::to_string(newTime)};
    return outcome;
}

// The error comes first and the step after it, joined by "while". Without an error the step alone
// is said to have failed, and with neither the text is empty.
TEST_F(CauseTextTest, SaysTheErrorAndTheStepItStopped)
{
    struct Case {
        FailureCause cause;
        const char *words;
    };
    // EACCES and EPERM share the words "permission denied", since the difference says nothing to a
    // user. EFBIG keeps the C library's text with its capital F, which is how the row shows where
    // the words came from.
    const Case cases[] = {
        {FailureCause::at(Step::TemporaryFile, ENOSPC), "no space left on the disk while writing the corrected copy"},
        {FailureCause::at(Step::BackupCopy, EDQUOT), "your disk quota is used up while making the backup copy"},
        {FailureCause::at(Step::BackupCopy, EACCES), "permission denied while making the backup copy"},
        {FailureCause::at(Step::TrashEntry, EPERM), "permission denied while moving the file to the Trash"},
        {FailureCause::at(Step::Open, EROFS), "the disk is read-only while opening the file"},
        {FailureCause::at(Step::Open, ENOENT), "no such file or directory while opening the file"},
        {FailureCause::at(Step::Read, EIO), "the disk reported an input/output error while reading the file"},
        {FailureCause::at(Step::TrashInfo, ENOSPC),
         "no space left on the disk while writing the Trash's information file"},
        {FailureCause::at(Step::Sync, EIO), "the disk reported an input/output error while saving the copies to the disk"},
        {FailureCause::at(Step::FolderSync, EIO),
         "the disk reported an input/output error while saving the folder to the disk"},
        {FailureCause::at(Step::Rename, EACCES), "permission denied while putting the corrected copy in place"},
        // The others in the C library's words.
        {FailureCause::at(Step::Open, ENAMETOOLONG), "the path, or a name in it, is too long while opening the file"},
        {FailureCause::at(Step::TemporaryFile, EFBIG), "File too large while writing the corrected copy"},
        // A step that failed without an error.
        {FailureCause{Step::TrashEntry, {}, Rule::None}, "moving the file to the Trash failed"},
        // An opening refused without an error says no more than its result.
        {FailureCause{Step::Open, {}, Rule::None}, ""},
        {FailureCause{}, ""},
    };
    // The expected words are streamed too, so that a failure names its row.
    for (const Case &c : cases)
        EXPECT_EQ(causeText(c.cause).toStdString(), c.words) << c.words;
}

// A rule is a complete reason by itself, so a step given with it does not appear in the text:
// PathReplaced during Rename says nothing about putting the copy in place.
TEST_F(CauseTextTest, SaysTheRuleThatRefusedTheFile)
{
    struct Case {
        FailureCause cause;
        const char *words;
    };
    const Case cases[] = {
        {FailureCause::refusedBy(Rule::EmptyFile), "the file is empty"},
        {FailureCause::refusedBy(Rule::NotX3FFile), "not an X3F file: it does not begin with the X3F signature FOVb"},
        {FailureCause::refusedBy(Rule::CutShort), "the file is cut short: it ends inside the X3F header"},
        {FailureCause::refusedBy(Rule::NoSectionDirectory),
         "no section directory: the X3F file may be cut short or damaged"},
        {FailureCause::refusedBy(Rule::NoPropEntry), "no PROP entry in the section directory"},
        {FailureCause::refusedBy(Rule::PropertiesOutside),
         "the section directory or the property list runs past the end of the file"},
        {FailureCause::refusedBy(Rule::NoProperties), "no property list"},
        {FailureCause::refusedBy(Rule::NoTimeProperty), "no TIME property"},
        {FailureCause::refusedBy(Rule::NoTimeToCorrect),
         "this file has no TIME property to correct; files of X3F 4.x cameras carry none"},
        {FailureCause::refusedBy(Rule::NoExifBlock), "no Exif block in the preview"},
        {FailureCause::refusedBy(Rule::NoExifPointer), "no Exif IFD pointer in the preview"},
        {FailureCause::refusedBy(Rule::ExifOutside), "the Exif block of the preview runs past the end of the file"},
        {FailureCause::refusedBy(Rule::NoDateTimeDigitized), "no Exif date (DateTimeDigitized) in the preview"},
        {FailureCause::refusedBy(Rule::CameraClockUnset),
         "the camera's clock was not set: the Exif date is blank or zero"},
        {FailureCause::refusedBy(Rule::DateBefore2008), "the Exif date is before 2008"},
        {FailureCause::refusedBy(Rule::DateAfter2106), "the Exif date is after 2106 and cannot be stored in TIME"},
        {FailureCause::refusedBy(Rule::DateWithoutDay), "the Exif date has no month or no day"},
        {FailureCause::refusedBy(Rule::ExifDateNotADate), "the Exif date is not a date"},
        {FailureCause::refusedBy(Rule::TimeValueNotTenDigits), "the TIME value is not ten characters"},
        // The rule says more than the step it stopped.
        {FailureCause::refusedBy(Rule::NotRegularFile, Step::Open), "not a regular file"},
        {FailureCause::refusedBy(Rule::TooLarge, Step::Read), "larger than any X3F file"},
        {FailureCause::refusedBy(Rule::ChangedWhileRead, Step::BackupCopy), "the file changed while it was read"},
        {FailureCause::refusedBy(Rule::LinkOfAnotherUser, Step::Open),
         "the path passes through a link that another user made"},
        {FailureCause::refusedBy(Rule::NameNotText), "the name is not valid in the file system's encoding"},
        {FailureCause::refusedBy(Rule::PathReplaced, Step::Rename),
         "another file was put at the path while it was treated"},
        {FailureCause::refusedBy(Rule::TrashOfAnotherUser, Step::TrashEntry),
         "the Trash on this disk is not used: its folder belongs to another user"},
        {FailureCause::refusedBy(Rule::TrashNotAFolder, Step::TrashEntry),
         "the Trash on this disk is not used: its folder is a link, or not a folder"},
        {FailureCause::refusedBy(Rule::FolderReplaced, Step::Open), "its folder was replaced since the folder was listed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(causeText(c.cause).toStdString(), c.words) << c.words;
}

// The line is the file's path, a colon and the text of the outcome. A correction shows both values
// with their dates, and a failure shows its cause followed by the backup if one was kept.
TEST_F(CauseTextTest, TheLastLineOfAFileSaysWhatBecameOfIt)
{
    using R = ConversionResult;
    struct Case {
        const char *name;
        ConversionOutcome outcome;
        const char *message; // after "/p/IMG0001.X3F"; empty: no line
    };
    // An outcome without a patch: nothing is to be written, and the line takes its value and its
    // date from currentValue alone.
    ConversionOutcome alreadyRight;
    alreadyRight.result = R::AlreadyCorrect;
    alreadyRight.currentValue = "1199145600";
    // 1199149999 is 4399 seconds past 2008-01-01 00:00:00, hence 01:13:19. The value -123456789
    // has the ten characters that TIME needs but is negative, so it is shown as it stands and
    // called no date. A backup is named without its folder, also when it lies in another folder
    // than the path given.
    const Case cases[] = {
        {"corrected", corrected("1199149999", 1199145600),
         ": TIME 1199149999 (2008-01-01 01:13:19 UTC) became 1199145600 (2008-01-01 00:00:00 UTC)"},
        {"corrected from a value that is no date", corrected("-123456789", 1199145600),
         ": TIME -123456789 (not a date) became 1199145600 (2008-01-01 00:00:00 UTC)"},
        {"already right", alreadyRight, ": TIME 1199145600 (2008-01-01 00:00:00 UTC) already equals the Exif date"},
        {"no usable date", outcomeOf(R::NoUsableExifDate, FailureCause::refusedBy(Rule::DateBefore2008)),
         ": the Exif date is before 2008"},
        {"full disk, backup kept",
         outcomeOf(R::WriteFailed, FailureCause::at(Step::TemporaryFile, ENOSPC), "/p/IMG0001.old"),
         ": no space left on the disk while writing the corrected copy; the backup IMG0001.old was kept"},
        {"backup kept beside a link's file",
         outcomeOf(R::BackupOrTrashFailed, FailureCause::refusedBy(Rule::PathReplaced, Step::TrashEntry),
                   "/elsewhere/SDIM0001.old"),
         ": another file was put at the path while it was treated; the backup SDIM0001.old was kept"},
        // A name cannot print a line of its own.
        {"backup with a line feed in its name",
         outcomeOf(R::TimeValueMalformed, FailureCause::refusedBy(Rule::TimeValueNotTenDigits), "/p/a\nb.old"),
         ": the TIME value is not ten characters; the backup a\\nb.old was kept"},
        {"missing file", outcomeOf(R::NotReadable, FailureCause::at(Step::Open, ENOENT)),
         ": no such file or directory while opening the file"},
        {"nothing known", outcomeOf(R::NotReadable, {}), ""},
    };
    for (const Case &c : cases) {
        const QString message = outcomeMessage(QStringLiteral("/p/IMG0001.X3F"), c.outcome);
        // An empty expected text means an empty result, not the path by itself: a caller can then
        // leave the line out.
        EXPECT_EQ(message.toStdString(), *c.message ? std::string("/p/IMG0001.X3F") + c.message : "") << c.name;
    }
}

// Checks outcomeText, which gives the same words without the path in front.
TEST_F(CauseTextTest, SpeaksJapanese)
{
    const Application app(QLocale::Japanese);
    // Stops the test here, since every row below would fail for the same reason without the
    // catalogue.
    ASSERT_TRUE(app.installed);
    struct Case {
        ConversionOutcome outcome;
        const char *message;
    };
    using R = ConversionResult;
    // The step comes before the error in Japanese and after it in English, so the catalogue must
    // be able to place both parts; pieces joined in a fixed order could not give these sentences.
    // The backup becomes a sentence of its own instead of following a semicolon.
    const Case cases[] = {
        {outcomeOf(R::WriteFailed, FailureCause::at(Step::TemporaryFile, ENOSPC), "/p/IMG0001.old"),
         "修正したコピーの書き込み中に、ディスクの空き容量がなくなりました。バックアップ IMG0001.old は残してあります"},
        {outcomeOf(R::NotWritable, FailureCause::at(Step::Open, EROFS)),
         "ファイルを開く処理中に、ディスクが読み取り専用でした"},
        {outcomeOf(R::BackupOrTrashFailed, FailureCause::at(Step::BackupCopy, EACCES)),
         "バックアップの作成中に、アクセスが拒否されました"},
        {outcomeOf(R::NotReadable, FailureCause::at(Step::Open, ENOENT)),
         "ファイルを開く処理中に、ファイルまたはフォルダーが見つかりませんでした"},
        {outcomeOf(R::NoUsableExifDate, FailureCause::refusedBy(Rule::NoExifBlock)), "プレビューに Exif ブロックがありません"},
        {outcomeOf(R::BackupOrTrashFailed, FailureCause::refusedBy(Rule::TrashOfAnotherUser, Step::TrashEntry)),
         "このディスクのゴミ箱は使いません: そのフォルダーは他のユーザーのものです"},
        {outcomeOf(R::NoUsableExifDate, FailureCause::refusedBy(Rule::NoTimeToCorrect)),
         "このファイルには修正する TIME プロパティがありません。X3F 4.x のカメラのファイルにはもともとありません"},
        {outcomeOf(R::NoUsableExifDate, FailureCause::refusedBy(Rule::DateAfter2106)),
         "Exif の日時が 2106 年より後のため、TIME に記録できません"},
        {corrected("1199149999", 1199145600),
         "TIME 1199149999 (2008-01-01 01:13:19 UTC) を 1199145600 (2008-01-01 00:00:00 UTC) にしました"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcomeText(c.outcome).toStdString(), c.message);
}

// A record refused by a rule of ours (a link, another user's file) is
// said in our words, never as the error the refusing call happened to give.
TEST_F(CauseTextTest, ARecordRefusedByOurRuleIsSaidInOurWords)
{
    // One table serves both languages, so that each refusal has both of its texts checked.
    struct Case {
        disk::OwnRefusal refusal;
        const char *english;
        const char *japanese;
    };
    const Case cases[] = {
        {disk::OwnRefusal::RecordIsLink, "the record is a link, and a link is not followed",
         "記録がリンクです。リンクはたどりません"},
        {disk::OwnRefusal::RecordNotOwn, "the record is not a file of yours", "記録があなたのファイルではありません"},
    };
    // Has to run before the application below is made; once its catalogue is installed the same
    // call answers in Japanese.
    for (const Case &c : cases)
        EXPECT_EQ(systemErrorText(c.refusal).toStdString(), c.english);
    const Application app(QLocale::Japanese);
    ASSERT_TRUE(app.installed);
    for (const Case &c : cases)
        EXPECT_EQ(systemErrorText(c.refusal).toStdString(), c.japanese);
}

// The keys of machine-readable output: the same in every language, one for
// each rule, and for a system error its step and the error's name.
TEST_F(CauseTextTest, GivesEachCauseAKeyOfItsOwn)
{
    // An empty key stands for a cause that names nothing.
    struct Case {
        FailureCause cause;
        const char *key;
    };
    // A system error gives the step's key, a colon and the error's symbolic name, as in
    // open:ENOENT. Without a step only the name is left, EIO, and a step without an error ends in
    // "failed". The symbolic name is used because error numbers differ between systems.
    const Case cases[] = {
        {{}, ""},
        {FailureCause::refusedBy(Rule::NoTimeProperty), "no-time-property"},
        {FailureCause::refusedBy(Rule::CutShort), "cut-short"},
        // The rule says more than the step it stopped, as in words.
        {FailureCause::refusedBy(Rule::PathReplaced, Step::Rename), "path-replaced"},
        {FailureCause::at(Step::TemporaryFile, ENOSPC), "temporary-file:ENOSPC"},
        {FailureCause::at(Step::BackupCopy, EACCES), "backup-copy:EACCES"},
        {FailureCause::at(Step::Open, ENOENT), "open:ENOENT"},
        {FailureCause::at(Step::None, EIO), "EIO"},
        {FailureCause{Step::Sync, {}, Rule::None}, "sync:failed"},
        // A refusal by our own rule that travels as an error is named as a
        // rule is, not by its number.
        {FailureCause{Step::None, disk::OwnRefusal::RecordIsLink, Rule::None}, "record-is-link"},
        {FailureCause{Step::None, disk::OwnRefusal::RecordNotOwn, Rule::None}, "record-not-own"},
        {FailureCause{Step::None, disk::OwnRefusal::RecordOpenToOthers, Rule::None}, "record-open-to-others"},
        {FailureCause{Step::None, disk::OwnRefusal::RunsFolderOpenToOthers, Rule::None}, "runs-folder-open-to-others"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(causeKey(c.cause).toStdString(), c.key) << c.key;
    // Every rule has a key, and no two the same.
    std::set<std::string> keys;
    // Goes by the enumerators' numbers from 1 up to TimeValueNotTenDigits. A rule numbered after
    // that one is not reached, so the bound must follow when the list is extended at its end.
    for (int rule = 1; rule <= int(Rule::TimeValueNotTenDigits); ++rule) {
        const std::string key = causeKey(FailureCause::refusedBy(Rule(rule))).toStdString();
        EXPECT_FALSE(key.empty()) << rule;
        // insert() reports false in second when the key is already in the set, which is how two
        // rules sharing a key are caught.
        EXPECT_TRUE(keys.insert(key).second) << key;
    }
    // The key differs from the enumerator's name. Programs read these keys, so renaming the
    // enumerator must not change the text.
    EXPECT_EQ(resultKey(ConversionResult::AlreadyCorrect).toStdString(), "already-right");
}

// Uses no fixture, as no text of the C library takes part here.
TEST(UtcDateText, ShowsEveryMomentAFourDigitYearCanAndNothingElse)
{
    struct Case {
        double seconds;
        const char *shown;
    };
    // The fraction of 1199149999.9 is dropped and not rounded up to :20. 951782400 is a leap day
    // in a century year that has one. 253402300799 is the last second with a four-digit year, and
    // one more is no date. NaN, infinity and 1e300 fit no integer type, so the range must be
    // tested before a conversion, which would be undefined for them.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {1199145600, "2008-01-01 00:00:00 UTC"},
        {1199149999.9, "2008-01-01 01:13:19 UTC"},
        {951782400, "2000-02-29 00:00:00 UTC"},
        {253402300799, "9999-12-31 23:59:59 UTC"},
        {253402300800, "not a date"},
        {-1, "not a date"},
        {std::numeric_limits<double>::quiet_NaN(), "not a date"},
        {std::numeric_limits<double>::infinity(), "not a date"},
        {1e300, "not a date"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utcDateText(c.seconds).toStdString(), c.shown) << c.seconds;
}

} // namespace
} // namespace x3f
