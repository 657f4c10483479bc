/*
 * Checks the tally of a run and the sentence made from it. RunCounts::count() puts each
 * ConversionResult under corrected, unchanged or failed, and runSummary() words those counts, with
 * the dry-run flag, in the language of the installed catalogue. The tally needs no application;
 * the sentence does, so each of its cases builds one and installs the catalogue before asking.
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
    // Ten results: Converted twice makes 2 corrected, AlreadyCorrect and NoUsableExifDate make 2
    // unchanged, and the other six are failures. A new ConversionResult has to be added here by
    // hand to be covered.
    for (const ConversionResult result :
         {ConversionResult::Converted, ConversionResult::AlreadyCorrect, ConversionResult::NoUsableExifDate,
          ConversionResult::NotWritable, ConversionResult::NotReadable, ConversionResult::BackupOrTrashFailed,
          ConversionResult::NoSectionDirectory, ConversionResult::NoTimeProperty, ConversionResult::WriteFailed,
          ConversionResult::Converted})
        counts.count(result);
    EXPECT_EQ(counts.corrected, 2);
    EXPECT_EQ(counts.unchanged, 2);
    EXPECT_EQ(counts.failed, 6);
    // None of these results may touch notStarted, which stands for the files a stopped run did not
    // reach.
    EXPECT_EQ(counts.notStarted, 0);
}

TEST(RunSummary, SaysEachCountInTheUsersLanguage)
{
    struct Case {
        QLocale locale;
        RunCounts counts;
        bool dryRun;
        const char *summary;
    };
    // The counts are given as corrected, unchanged, failed, notStarted. So {1, 0, 0, 4} reads "1
    // file corrected", then 0 and 0, then "stopped before 4 files"; that last part appears only
    // when notStarted is not 0. In English just 1 takes "file", while 0 takes "files".
    const Case cases[] = {
        {QLocale(QLocale::English), {3, 5, 1, 0}, false,
         "3 files corrected, 5 needed no correction or had no usable Exif date, 1 could not be treated."},
        {QLocale(QLocale::English), {1, 0, 0, 0}, false,
         "1 file corrected, 0 needed no correction or had no usable Exif date, 0 could not be treated."},
        {QLocale(QLocale::English), {2, 1, 0, 0}, true,
         "2 files would be corrected, 1 would need no correction or have no usable Exif date, 0 could not be "
         "treated."},
        {QLocale(QLocale::English), {1, 0, 0, 4}, false,
         "1 file corrected, 0 needed no correction or had no usable Exif date, 0 could not be treated; stopped "
         "before 4 files."},
        {QLocale(QLocale::English), {2, 3, 4, 0}, false,
         "2 files corrected, 3 needed no correction or had no usable Exif date, 4 could not be treated."},
        {QLocale(QLocale::English), {0, 2, 1, 1}, true,
         "0 files would be corrected, 2 would need no correction or have no usable Exif date, 1 could not be treated; "
         "stopped before 1 file."},
        {QLocale(QLocale::English), {1, 0, 3, 0}, true,
         "1 file would be corrected, 0 would need no correction or have no usable Exif date, 3 could not be treated."},
        {QLocale(QLocale::English), {5, 0, 0, 7}, false,
         "5 files corrected, 0 needed no correction or had no usable Exif date, 0 could not be treated; stopped "
         "before 7 files."},
        {QLocale(QLocale::Japanese), {3, 5, 1, 0}, false,
         "修正 3 件、修正不要または使える Exif 日時なし 5 件、処理できず 1 件。"},
    };
    for (const Case &c : cases) {
        // Declared before the application so that they are destroyed after it, as QCoreApplication
        // goes on using them.
        char name[] = "batch_tests";
        char *argv[] = {name, nullptr};
        int argc = 1;
        QCoreApplication app(argc, argv);
        ASSERT_TRUE(MessageCatalogue::install(app, c.locale));
        EXPECT_EQ(runSummary(c.counts, c.dryRun).toStdString(), c.summary);
    }
}

} // namespace
} // namespace x3f
