/*
 * Feeds conversion results into RunCounts and checks which counter each one lands in, then checks
 * the sentence runSummary() builds from a set of counts. The counting tests use both forms of
 * count(): one takes a bare ConversionResult, the other a ConversionOutcome, whose cause can move
 * a file to a different counter. The summary test fills RunCounts by hand, so its expected texts
 * do not depend on the counting. The sentences come from the MessageCatalogue, which has to be
 * installed in a live QCoreApplication before runSummary() is called.
 */
#include "batch/run_summary.h"

#include "batch/message_catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

namespace x3f {
namespace {

TEST(RunCounts, EachResultCountsWhereItsLinesPutIt)
{
    RunCounts counts;
    // Corrected stands first and last among the ten results, so a counter that was set rather than
    // added to would show 1 instead of 2.
    for (const ConversionResult result :
         {ConversionResult::Corrected, ConversionResult::AlreadyCorrect, ConversionResult::NoUsableExifDate,
          ConversionResult::NotWritable, ConversionResult::NotReadable, ConversionResult::BackupOrTrashFailed,
          ConversionResult::NoSectionDirectory, ConversionResult::NoTimeProperty, ConversionResult::WriteFailed,
          ConversionResult::Corrected})
        counts.count(result);
    EXPECT_EQ(counts.corrected, 2);
    EXPECT_EQ(counts.alreadyRight, 1);
    EXPECT_EQ(counts.noExifDate, 1);
    EXPECT_EQ(counts.failed, 6);
    EXPECT_EQ(counts.notStarted, 0);
    EXPECT_EQ(counts.finished(), 10);
}

// A whole file with no TIME needs no correction as a file without a usable
// Exif date does, and is counted apart from one.
TEST(RunCounts, AFileWithNoTimeToCorrectCountsApart)
{
    // Sets the cause along with the result, because four of the outcomes below share
    // NoUsableExifDate and differ only in their rule.
    const auto outcome = [](ConversionResult result, FailureCause::Rule rule) {
        ConversionOutcome o;
        o.result = result;
        o.cause = FailureCause::refusedBy(rule);
        return o;
    };
    using R = ConversionResult;
    using Rule = FailureCause::Rule;
    RunCounts counts;
    for (const ConversionOutcome &o :
         {outcome(R::NoUsableExifDate, Rule::NoTimeToCorrect), outcome(R::NoUsableExifDate, Rule::NoExifBlock),
          outcome(R::NoUsableExifDate, Rule::DateAfter2106), outcome(R::NoUsableExifDate, Rule::NoTimeToCorrect),
          outcome(R::NoSectionDirectory, Rule::NoPropEntry), outcome(R::NoTimeProperty, Rule::NoTimeProperty),
          outcome(R::Corrected, Rule::None)})
        counts.count(o);
    // Two of the four NoUsableExifDate outcomes carry NoTimeToCorrect and count here; NoExifBlock
    // and DateAfter2106 stay in noExifDate.
    EXPECT_EQ(counts.noTimeToCorrect, 2);
    EXPECT_EQ(counts.noExifDate, 2);
    // A result of NoTimeProperty is a failure, unlike the similar sounding rule NoTimeToCorrect;
    // NoPropEntry is the other one.
    EXPECT_EQ(counts.failed, 2);
    EXPECT_EQ(counts.corrected, 1);
    // Files with no TIME to correct are finished too: 2 + 2 + 2 + 1 = 7.
    EXPECT_EQ(counts.finished(), 7);
}

TEST(RunSummary, SaysEachCountInTheUsersLanguage)
{
    // The dryRun flag changes only the first part, from "corrected" to "would be corrected".
    // Singular and plural follow each number separately: 1 corrected and 3 not started give "1
    // file" and "3 files" in one sentence.
    struct Case {
        QLocale locale;
        RunCounts counts;
        bool dryRun;
        const char *summary;
    };
    // Counts: corrected, already right, without a usable Exif date, failed,
    // not started, with no TIME to correct.
    const Case cases[] = {
        {QLocale(QLocale::English), {3, 4, 1, 1, 0}, false,
         "3 files corrected, 4 already right, 1 without a usable Exif date, 1 could not be treated."},
        {QLocale(QLocale::English), {1, 0, 0, 0, 0}, false,
         "1 file corrected, 0 already right, 0 without a usable Exif date, 0 could not be treated."},
        {QLocale(QLocale::English), {2, 1, 0, 0, 0}, true,
         "2 files would be corrected, 1 already right, 0 without a usable Exif date, 0 could not be treated."},
        {QLocale(QLocale::English), {1, 0, 0, 0, 4}, false,
         "1 file corrected, 0 already right, 0 without a usable Exif date, 0 could not be treated; stopped before 4 "
         "files."},
        {QLocale(QLocale::English), {2, 0, 3, 4, 0}, false,
         "2 files corrected, 0 already right, 3 without a usable Exif date, 4 could not be treated."},
        {QLocale(QLocale::English), {0, 2, 1, 1, 1}, true,
         "0 files would be corrected, 2 already right, 1 without a usable Exif date, 1 could not be treated; stopped "
         "before 1 file."},
        {QLocale(QLocale::English), {1, 0, 0, 3, 0}, true,
         "1 file would be corrected, 0 already right, 0 without a usable Exif date, 3 could not be treated."},
        {QLocale(QLocale::English), {5, 0, 0, 0, 7}, false,
         "5 files corrected, 0 already right, 0 without a usable Exif date, 0 could not be treated; stopped before 7 "
         "files."},
        // Files with no TIME to correct are named only where there are some.
        {QLocale(QLocale::English), {0, 0, 0, 0, 0, 2}, false,
         "0 files corrected, 0 already right, 0 without a usable Exif date, 2 with no TIME to correct, 0 could not "
         "be treated."},
        {QLocale(QLocale::English), {1, 0, 1, 1, 3, 1}, true,
         "1 file would be corrected, 0 already right, 1 without a usable Exif date, 1 with no TIME to correct, 1 "
         "could not be treated; stopped before 3 files."},
        {QLocale(QLocale::Japanese), {0, 1, 0, 0, 0, 2}, false,
         "修正 0 件、修正不要 1 件、使える Exif 日時なし 0 件、修正する TIME なし 2 件、処理できず 0 件。"},
        {QLocale(QLocale::Japanese), {0, 0, 0, 1, 2, 1}, true,
         "修正対象 0 件、修正不要 0 件、使える Exif 日時なし 0 件、修正する TIME なし 1 件、処理できず 1 件。"
         "未処理 2 件を残して停止しました。"},
        {QLocale(QLocale::Japanese), {3, 4, 1, 1, 0}, false,
         "修正 3 件、修正不要 4 件、使える Exif 日時なし 1 件、処理できず 1 件。"},
        {QLocale(QLocale::Japanese), {2, 0, 1, 0, 3}, true,
         "修正対象 2 件、修正不要 0 件、使える Exif 日時なし 1 件、処理できず 0 件。"
         "未処理 3 件を残して停止しました。"},
    };
    for (const Case &c : cases) {
        char name[] = "batch_tests";
        char *argv[] = {name, nullptr};
        int argc = 1;
        // Made anew for each case and destroyed at the end of the pass, so a catalogue installed
        // for one language does not carry over to the next. QCoreApplication keeps a reference to
        // argc and uses argv while it lives, so both are declared before it.
        QCoreApplication app(argc, argv);
        ASSERT_TRUE(MessageCatalogue::install(app, c.locale));
        EXPECT_EQ(runSummary(c.counts, c.dryRun).toStdString(), c.summary);
    }
}

} // namespace
} // namespace x3f
