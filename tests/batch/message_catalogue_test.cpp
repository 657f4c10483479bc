/*
 * Runs the message keys through MessageCatalogue with no catalogue installed, with English, with
 * Japanese, and with locales that must fall back to English. Order matters: an Application has to
 * exist before install() is handed it, and translated texts are asked for while it still lives.
 * Loops over locales build the Application inside their body, so one language's catalogue cannot
 * answer for the next. The table everyKey feeds the checks on spelling, fallback and completeness.
 */
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace x3f {
namespace {

// The order has to match the expected list in KeysAreSpelledAsTheCatalogueExpects, which compares
// position by position. A key left out of both lists is skipped by the fallback and completeness
// tests without any failure.
const char *const everyKey[] = {
    keys::ConvertStart,        keys::FileStart,           keys::FileEnd,        keys::FileNotNecessary,
    keys::FileX3F_IS_READONLY, keys::FileX3F_CANNOT_READ, keys::FileCantBackUp, keys::FileCantReadParam,
    keys::FileCancel,          keys::ConvertComplete,     keys::ParcentFinished, keys::BackupTurnedOn,
    keys::BackupTurnedOff,
};

// An application for one test; its catalogue goes with it, so the next test
// starts with none.
class Application {
public:
    Application() : _app(std::make_unique<QCoreApplication>(_argc, _argv)) {}
    QCoreApplication &operator*() { return *_app; }

private:
    // QCoreApplication keeps using argc and argv after its constructor returns, so they must
    // outlive it; static storage does that for each Application in turn. The name is a writable
    // array because argv holds char *, and the list ends in nullptr as main's does.
    inline static char _name[] = "batch_tests";
    inline static char *_argv[] = {_name, nullptr};
    inline static int _argc = 1;
    std::unique_ptr<QCoreApplication> _app;
};

TEST(MessageCatalogue, KeysAreSpelledAsTheCatalogueExpects)
{
    // Copied into std::string so that the comparison is of characters, not of the pointers the
    // table holds.
    const std::vector<std::string> spelled(std::begin(everyKey), std::end(everyKey));
    const std::vector<std::string> expected{
        "ConvertStart",        "FileStart",           "FileEnd",        "FileNotNecessary",
        "FileX3F_IS_READONLY", "FileX3F_CANNOT_READ", "FileCantBackUp", "FileCantReadParam",
        "FileCancel",          "ConvertComplete",     "ParcentFinished", "BackupTurnedOn",
        "BackupTurnedOff"};
    EXPECT_EQ(spelled, expected);
}

TEST(MessageCatalogue, WithoutACatalogueEveryKeyYieldsItself)
{
    // Asked first with no QCoreApplication at all, then with one that has had no install(). Both
    // must give the key back.
    for (const char *key : everyKey)
        EXPECT_EQ(MessageCatalogue::text(key).toStdString(), key);
    const Application app;
    for (const char *key : everyKey)
        EXPECT_EQ(MessageCatalogue::text(key).toStdString(), key);
}

TEST(MessageCatalogue, AKeyTheCatalogueLacksYieldsItself)
{
    Application app;
    ASSERT_TRUE(MessageCatalogue::install(*app, QLocale(QLocale::English)));
    EXPECT_EQ(MessageCatalogue::text("FileVanished"), QStringLiteral("FileVanished"));
    // A known key proves that a catalogue was really loaded. The check on "FileVanished" alone
    // would pass just as well with none.
    EXPECT_EQ(MessageCatalogue::text(keys::FileEnd), QStringLiteral("was corrected."));
}

TEST(MessageCatalogue, LoadsTheUsersLanguageAndEnglishWhenThereIsNone)
{
    struct Case {
        QLocale locale;
        const char *convertStart;
    };
    // German and the C locale have to end in the English text, and install() must still return
    // true for them.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Conversion started."},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "Conversion started."},
        {QLocale(QLocale::Japanese, QLocale::Japan), "変換を開始しました。"},
        {QLocale(QLocale::German, QLocale::Germany), "Conversion started."},
        {QLocale::c(), "Conversion started."},
    };
    for (const Case &c : cases) {
        // Destroyed at the end of each round, before the next is built, since Qt allows one
        // application object at a time.
        Application app;
        ASSERT_TRUE(MessageCatalogue::install(*app, c.locale)) << c.locale.name().toStdString();
        EXPECT_EQ(MessageCatalogue::text(keys::ConvertStart).toStdString(), c.convertStart)
            << c.locale.name().toStdString();
    }
}

// A key missing from one language would show as the bare key in that
// language's log.
TEST(MessageCatalogue, EveryLanguageHasATextForEveryKey)
{
    for (const QLocale &locale : {QLocale(QLocale::English), QLocale(QLocale::Japanese)}) {
        Application app;
        ASSERT_TRUE(MessageCatalogue::install(*app, locale));
        for (const char *key : everyKey) {
            const QString text = MessageCatalogue::text(key);
            EXPECT_NE(text.toStdString(), key) << locale.name().toStdString();
            // The text follows a path or a number and a space.
            EXPECT_FALSE(text.isEmpty() || text.front().isSpace() || text.back().isSpace())
                << locale.name().toStdString() << " " << key;
        }
    }
}

// The progress text as each language writes a percentage: "33% finished",
// not "33 % finished".
TEST(MessageCatalogue, ProgressTextPlacesTheNumberWhereTheLanguageDoes)
{
    struct Case {
        QLocale locale;
        const char *text;
    };
    const Case cases[] = {
        {QLocale(QLocale::English), "33% finished"},
        {QLocale(QLocale::Japanese), "33% 完了"},
    };
    for (const Case &c : cases) {
        Application app;
        ASSERT_TRUE(MessageCatalogue::install(*app, c.locale));
        // 100.0 / 3.0 is 33.33..., so the fraction has to be dropped to give "33".
        EXPECT_EQ(progressText(100.0 / 3.0).toStdString(), c.text) << c.locale.name().toStdString();
        // Both expected texts begin with the two characters "33". Replacing them by "100" gives
        // "100% finished" and "100% 完了"; a text with its number elsewhere could not be checked
        // this way.
        EXPECT_EQ(progressText(100).toStdString(), std::string(c.text).replace(0, 2, "100"));
    }
}

TEST(MessageCatalogue, CanBeReadFromTwoThreadsAtOnce)
{
    Application app;
    ASSERT_TRUE(MessageCatalogue::install(*app, QLocale(QLocale::Japanese)));
    const QString expected = MessageCatalogue::text(keys::FileEnd);
    // Counts mismatches in a local variable, so the two threads share nothing but `expected`,
    // which neither writes.
    const auto readMany = [&expected] {
        int wrong = 0;
        for (int i = 0; i < 2000; ++i)
            wrong += MessageCatalogue::text(keys::FileEnd) != expected;
        return wrong;
    };
    // readMany() cannot return -1, so a worker that stored no result fails the check for 0.
    int wrongOnWorker = -1;
    std::thread worker([&] { wrongOnWorker = readMany(); });
    const int wrongHere = readMany();
    // The join must come before wrongOnWorker is read, as it orders the worker's write before that
    // read. Destroying a std::thread that is still joinable would end the program.
    worker.join();
    EXPECT_EQ(wrongHere, 0);
    EXPECT_EQ(wrongOnWorker, 0);
}

} // namespace
} // namespace x3f
