/*
 * Pins down how paths are recognised, ordered and turned back into bytes. pathLess() is the strict
 * order that the result of sortedUniquePaths() has to follow, while nativePath() gives nothing
 * when the text can no longer name the file. Much of the ordering is about names that look alike
 * but differ in code points, which can be separate files. No test creates a file; the paths are
 * text only.
 */
#include "batch/path_order.h"

#include <QFile>

#include <gtest/gtest.h>

namespace x3f {
namespace {

TEST(HasX3FExtension, LooksOnlyAtTheTextAfterTheLastFullStopOfTheName)
{
    struct Case {
        const char *path;
        bool isX3F;
    };
    // Case is ignored, and a name that is nothing but ".X3F" counts. In "/photos.X3F/IMG0001" the
    // last full stop belongs to the folder and the name has none, so the answer is false; a
    // trailing slash leaves an empty name, which is false too.
    const Case cases[] = {
        {"/photos/IMG0001.X3F", true},
        {"/photos/IMG0001.x3f", true},
        {"/photos/IMG0001.X3f", true},
        {"IMG0001.X3F", true},
        {"/photos/archive.tar.X3F", true},
        {"/photos/.X3F", true},
        {"/photos/IMG0001.X3F.old", false},
        {"/photos/IMG0001.X3FF", false},
        {"/photos/IMG0001X3F", false},
        {"/photos/X3F", false},
        {"/photos/IMG0001.", false},
        {"/photos.X3F/IMG0001", false},
        {"/photos/IMG0001.X3F/", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasX3FExtension(QString::fromUtf8(c.path)), c.isX3F) << c.path;
}

TEST(PathOrder, ComparesCharacterCodesWithoutLocale)
{
    struct Case {
        const char *before;
        const char *after;
    };
    // "B" (0x42) comes before "a" (0x61), "1" (0x31) before "9" (0x39), so IMG10 before IMG9, and
    // "Z" (0x5A) before "_" (0x5F). A language's own collation could turn several of these round.
    const Case cases[] = {
        {"/p/B.X3F", "/p/a.X3F"},       // upper case before lower case
        {"/p/IMG10.X3F", "/p/IMG9.X3F"}, // digits one by one
        {"/p/a.X3F", "/p/b.X3F"},
        {"/p/Z.X3F", "/p/_.X3F"},
        {"/p/z.X3F", "/p/\u00e9.X3F"},
        {"/p/a b.X3F", "/p/a/b.X3F"},   // a space (0x20) before a slash (0x2F)
    };
    for (const Case &c : cases) {
        const QString before = QString::fromUtf8(c.before);
        const QString after = QString::fromUtf8(c.after);
        EXPECT_TRUE(pathLess(before, after)) << c.before << " < " << c.after;
        // Asked the other way round as well, because sorting needs a strict order: two paths must
        // not each be less than the other.
        EXPECT_FALSE(pathLess(after, before)) << c.after << " < " << c.before;
    }
}

TEST(PathOrder, PutsEquivalentSpellingsSideBySideInAFixedOrder)
{
    // One name as two files on Linux: neither is the other, and both sort
    // where their shared form does, "e" (0x65) before "é" (0xE9).
    const QString decomposed = QString::fromUtf8("/p/cafe\u0301.X3F");
    // A single U+00E9 here, against "e" followed by the combining U+0301 above; both are drawn as
    // é.
    const QString precomposed = QString::fromUtf8("/p/caf\u00e9.X3F");
    ASSERT_NE(precomposed, decomposed);
    EXPECT_TRUE(pathLess(decomposed, precomposed));
    EXPECT_FALSE(pathLess(precomposed, decomposed));
    EXPECT_FALSE(pathLess(precomposed, precomposed));
    // By their code units alone "caff" would fall between them.
    const QString between = QStringLiteral("/p/caff.X3F");
    // By code units, "f" (0x66) lies above the "e" (0x65) of the decomposed name and below the
    // 0xE9 of the precomposed one. In the shared form both names have 0xE9 at that place, so
    // "caff" comes before the two of them.
    EXPECT_TRUE(pathLess(between, decomposed));
    EXPECT_TRUE(pathLess(between, precomposed));
}

TEST(SortedUniquePaths, SortsAndKeepsEachExactPathOnce)
{
    const QString decomposed = QString::fromUtf8("/p/cafe\u0301.X3F");
    const QString precomposed = QString::fromUtf8("/p/caf\u00e9.X3F");
    // The first list below has seven entries, with b.X3F and the decomposed name twice; the second
    // has six, with the precomposed name twice. Both come down to these five. Only exact repeats
    // may go: merging the two spellings of é would lose a file.
    const QStringList expected{QStringLiteral("/p/B.X3F"), QStringLiteral("/p/a.X3F"), QStringLiteral("/p/b.X3F"),
                               decomposed, precomposed};
    // The same order whichever spelling comes first.
    const QStringList givens[] = {
        {QStringLiteral("/p/b.X3F"), decomposed, QStringLiteral("/p/B.X3F"), QStringLiteral("/p/b.X3F"), precomposed,
         QStringLiteral("/p/a.X3F"), decomposed},
        {precomposed, QStringLiteral("/p/a.X3F"), precomposed, QStringLiteral("/p/b.X3F"), decomposed,
         QStringLiteral("/p/B.X3F")},
    };
    for (const QStringList &given : givens)
        EXPECT_EQ(sortedUniquePaths(given), expected) << given.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sortedUniquePaths({}).isEmpty());
}

TEST(NativePath, RefusesANameThatNoLongerNamesItsFile)
{
    struct Case {
        QString path;
        std::optional<std::string> bytes;
    };
    // é is the two bytes C3 A9 in UTF-8. A U+FFFD no longer tells which byte stood in its place,
    // so the path is refused, and a name that truly holds that character is refused with it.
    const Case cases[] = {
        {QStringLiteral("/p/IMG0001.X3F"), std::string("/p/IMG0001.X3F")},
        {QString::fromUtf8("/p/caf\u00e9.X3F"), std::string("/p/caf\xc3\xa9.X3F")},
        // What a name holding the byte 0xFF becomes as text.
        {QFile::decodeName(QByteArray("/p/a\xff.X3F")), std::nullopt},
        {QString::fromUtf8("/p/a\ufffd.X3F"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nativePath(c.path), c.bytes) << c.path.toStdString();
}

} // namespace
} // namespace x3f
