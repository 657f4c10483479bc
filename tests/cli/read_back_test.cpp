// Corrected files read back with exiftool, a general metadata reader with X3F
// and Exif parsers of its own, as users read their photos after a run: still
// an X3F file without a new warning, TIME now the preview's Exif date, every
// other tag and the preview as they were, and the backup the original.

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ScratchHome;
using testing::X3FBuilder;
using testing::joined;
using testing::messages;
using testing::readBytes;
using testing::runCli;

struct Reading {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// exiftool on `path`. Its home is the scratch home (no configuration of the
// user's), and its clock UTC.
Reading exiftool(const QStringList &arguments, const fs::path &path)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("exiftool"), arguments + QStringList{QString::fromStdString(path.string())});
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// What exiftool says on standard error but for its own slip on a 2.0
// header, which has no extended part: it reads one with a length it never
// set, and perl says so, whatever the file holds.
QByteArray errorsBut2_0Slip(const QByteArray &err)
{
    QByteArray kept;
    for (const QByteArray &line : err.split('\n'))
        if (!line.isEmpty() && !line.startsWith("Use of uninitialized value $hdrLen in subtraction"))
            kept += line + '\n';
    return kept;
}

// Every tag exiftool finds, duplicates and unknown ones included, one
// "[Group] Name : value" line each.
std::vector<std::string> tagLines(const fs::path &path)
{
    const Reading reading = exiftool({"-a", "-u", "-G1", "-s"}, path);
    EXPECT_EQ(reading.exitCode, 0) << reading.err.toStdString();
    EXPECT_TRUE(errorsBut2_0Slip(reading.err).isEmpty()) << reading.err.toStdString();
    std::vector<std::string> lines;
    for (const QByteArray &line : reading.out.split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

std::string groupAndName(const std::string &line)
{
    const std::size_t colon = line.find(" : ");
    std::string key = line.substr(0, colon);
    key.erase(std::unique(key.begin(), key.end(), [](char a, char b) { return a == ' ' && b == ' '; }), key.end());
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

std::string valueOf(const std::vector<std::string> &lines, const std::string &key)
{
    for (const std::string &line : lines)
        if (groupAndName(line) == key)
            return line.substr(line.find(" : ") + 3);
    return "(no " + key + ")";
}

std::vector<std::string> warnings(const std::vector<std::string> &lines)
{
    std::vector<std::string> found;
    for (const std::string &line : lines)
        if (groupAndName(line).starts_with("[ExifTool] ") && groupAndName(line) != "[ExifTool] ExifToolVersion")
            found.push_back(line);
    return found;
}

// The lines that must not change: all but those of the file system and the
// one exiftool derives from TIME, sorted, as -a lists a name twice when the
// file holds it twice.
std::vector<std::string> unchangedPart(const std::vector<std::string> &lines)
{
    static const std::vector<std::string> changing{
        "[System] FileName",     "[System] Directory",           "[System] FileModifyDate",
        "[System] FileAccessDate", "[System] FileInodeChangeDate", "[SigmaRaw] DateTimeOriginal"};
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        if (std::find(changing.begin(), changing.end(), groupAndName(line)) == changing.end())
            kept.push_back(line);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The lines of the unchanged part that `after` lost ("- ") and gained
// ("+ "); empty when it is the same.
std::string changedTags(const std::vector<std::string> &before, const std::vector<std::string> &after)
{
    const std::vector<std::string> was = unchangedPart(before), is = unchangedPart(after);
    std::vector<std::string> lost, gained;
    std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(lost));
    std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(gained));
    std::string text;
    for (const std::string &line : lost)
        text += "\n- " + line;
    for (const std::string &line : gained)
        text += "\n+ " + line;
    return text;
}

// The TIME value as exiftool reads it, up to the zero unit that ends it, and
// the bytes it says the value takes with that unit: it shows the value as a
// date, which would hide digits or a terminator gone astray after ten good
// digits.
std::string rawTime(const fs::path &path)
{
    const Reading reading = exiftool({"-v2"}, path);
    EXPECT_EQ(reading.exitCode, 0) << reading.err.toStdString();
    const QList<QByteArray> lines = reading.out.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray tag = lines[i].trimmed();
        if (!tag.contains("- Tag 'TIME' ("))
            continue;
        const QByteArray value = lines[i - 1].mid(lines[i - 1].indexOf(" = ") + 3);
        return value.toStdString() + " in " + tag.mid(tag.indexOf('(')).toStdString();
    }
    return "(no TIME property)";
}

// The JPEG preview as exiftool extracts it from the image section.
QByteArray preview(const fs::path &path)
{
    const Reading reading = exiftool({"-b", "-JpgFromRaw"}, path);
    EXPECT_EQ(reading.exitCode, 0) << reading.err.toStdString();
    return reading.out;
}

X3FBuilder fromCamera(const char *exifDate, std::uint32_t version = 0x00020002)
{
    X3FBuilder builder = X3FBuilder::fromCamera();
    builder.exifDate = exifDate;
    builder.fileVersion = version;
    return builder;
}

TEST(ReadBack, CorrectedFileReadsAsTheOriginalWithTimeFromItsExifDate)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
    struct Case {
        const char *what;
        X3FBuilder builder;
        bool backup;
        const char *time;   // the Exif date, as exiftool shows the corrected TIME
        const char *digits; // that date in seconds since 1970 (UTC)
    };
    const Case cases[] = {
        {"smallest file", X3FBuilder::needingCorrection(), true, "2008:01:01 00:00:00", "1199145600"},
        {"camera file", fromCamera("2013:07:14 16:42:05"), false, "2013:07:14 16:42:05", "1373820125"},
        {"camera file, leap day", fromCamera("2016:02:29 12:00:00"), true, "2016:02:29 12:00:00", "1456747200"},
        {"camera file of version 2.3", fromCamera("2021:12:31 23:59:59", 0x00020003), true, "2021:12:31 23:59:59",
         "1640995199"},
        {"camera file, after 2038", fromCamera("2040:06:01 08:00:00"), false, "2040:06:01 08:00:00", "2222150400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchHome scratch;
        const fs::path photo = scratch.photos() / "IMG01234.X3F";
        const std::uint64_t timeAt = c.builder.write(photo).timeValueOffset;
        const std::vector<std::uint8_t> original = readBytes(photo);
        const std::vector<std::string> before = tagLines(photo);
        const QByteArray previewBefore = preview(photo);
        // The fixture itself reads as a camera's file would.
        ASSERT_EQ(valueOf(before, "[File] FileType"), "X3F");
        ASSERT_TRUE(warnings(before).empty()) << joined(warnings(before));
        ASSERT_EQ(valueOf(before, "[ExifIFD] CreateDate"), c.time);
        ASSERT_NE(valueOf(before, "[SigmaRaw] DateTimeOriginal"), c.time);
        ASSERT_EQ(rawTime(photo), "1199149999 in (22 bytes)");
        ASSERT_TRUE(previewBefore.startsWith("\xFF\xD8\xFF\xE1")) << previewBefore.size() << " bytes";

        QStringList arguments{QString::fromStdString(photo.string())};
        if (!c.backup)
            arguments.prepend(QStringLiteral("--no-backup"));
        const Outcome run = runCli(scratch, arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        const std::vector<std::string> after = tagLines(photo);
        EXPECT_EQ(valueOf(after, "[File] FileType"), "X3F");
        EXPECT_TRUE(warnings(after).empty()) << joined(warnings(after));
        EXPECT_EQ(valueOf(after, "[SigmaRaw] DateTimeOriginal"), c.time);
        EXPECT_EQ(valueOf(after, "[SigmaRaw] DateTimeOriginal"), valueOf(after, "[ExifIFD] CreateDate"));
        EXPECT_EQ(rawTime(photo), std::string(c.digits) + " in (22 bytes)");
        EXPECT_EQ(changedTags(before, after), "");
        EXPECT_EQ(preview(photo), previewBefore);
        // What the reader shows rests on these bytes alone: the ten digit
        // units and the terminator after them.
        const std::vector<std::uint8_t> corrected = readBytes(photo);
        ASSERT_EQ(corrected.size(), original.size());
        std::uint64_t changedOutside = 0, firstOutside = 0;
        for (std::uint64_t i = 0; i < corrected.size(); ++i) {
            if (corrected[i] != original[i] && (i < timeAt || i >= timeAt + 22) && changedOutside++ == 0)
                firstOutside = i;
        }
        EXPECT_EQ(changedOutside, 0u) << "the first at " << firstOutside << "; the TIME value at " << timeAt;

        const fs::path backup = scratch.photos() / "IMG01234.old";
        ASSERT_EQ(fs::exists(backup), c.backup);
        if (c.backup) {
            const std::vector<std::string> backupLines = tagLines(backup);
            EXPECT_EQ(changedTags(before, backupLines), "");
            EXPECT_EQ(valueOf(backupLines, "[SigmaRaw] DateTimeOriginal"),
                      valueOf(before, "[SigmaRaw] DateTimeOriginal"));
            EXPECT_EQ(preview(backup), previewBefore);
            EXPECT_EQ(readBytes(backup), original);
        }
    }
}

// Each generation's file, in each byte order of its Exif block where it has
// one, as exiftool reads it, and what a run makes of it: 2.3 and 3.0 files
// corrected from their Exif date, the others left byte for byte as they
// were, with their cause.
TEST(ReadBack, EachGenerationReadsAsItsCamerasWriteItAndGetsItsOutcome)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
    struct Case {
        std::uint32_t version;
        const char *shown; // FileVersion, as exiftool shows it
        bool littleEndian;
        const char *outcome; // the run's line for the file, after its path
    };
    const char *const corrected = " was corrected.";
    const char *const noExif = " needs no correction, or has no usable Exif date. (no Exif block in the preview)";
    const char *const noTime = " needs no correction, or has no usable Exif date. (this file has no TIME property "
                               "to correct; files of X3F 4.x cameras carry none)";
    const Case cases[] = {
        {0x00020000, "2.0", false, noExif},  {0x00020002, "2.2", false, noExif},
        {0x00020003, "2.3", false, corrected}, {0x00020003, "2.3", true, corrected},
        {0x00030000, "3.0", false, corrected}, {0x00030000, "3.0", true, corrected},
        {0x00040001, "4.1", false, noTime},    {0x00040001, "4.1", true, noTime},
        {0x00040002, "4.2", false, noTime},    {0x00040002, "4.2", true, noTime},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shown) + (c.littleEndian ? ", II" : ", MM"));
        const X3FBuilder builder = X3FBuilder::ofGeneration(c.version, c.littleEndian);
        const bool hasExif = !builder.rgbPreview;
        const bool correctable = c.outcome == corrected;
        ScratchHome scratch;
        const fs::path photo = scratch.photos() / "IMG01234.X3F";
        const std::uint64_t timeAt = builder.write(photo).timeValueOffset;
        const std::vector<std::uint8_t> original = readBytes(photo);
        const std::vector<std::string> before = tagLines(photo);
        ASSERT_EQ(valueOf(before, "[File] FileType"), "X3F");
        ASSERT_EQ(valueOf(before, "[SigmaRaw] FileVersion"), c.shown);
        ASSERT_TRUE(warnings(before).empty()) << joined(warnings(before));
        ASSERT_EQ(valueOf(before, "[IFD0] Model"), hasExif ? builder.cameraModel : "(no [IFD0] Model)");
        if (hasExif) {
            ASSERT_EQ(valueOf(before, "[File] ExifByteOrder"),
                      c.littleEndian ? "Little-endian (Intel, II)" : "Big-endian (Motorola, MM)");
            ASSERT_EQ(valueOf(before, "[ExifIFD] CreateDate"), "2008:01:01 00:00:00");
        }
        ASSERT_EQ(rawTime(photo), c.version >> 16 < 4 ? "1199149999 in (22 bytes)" : "(no TIME property)");

        const Outcome run = runCli(scratch, {QString::fromStdString(photo.string())});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = messages(run.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), photo.string() + c.outcome), lines.end()) << joined(lines);

        const std::vector<std::string> after = tagLines(photo);
        EXPECT_EQ(changedTags(before, after), "");
        if (!correctable) {
            EXPECT_EQ(readBytes(photo), original);
            EXPECT_FALSE(fs::exists(scratch.photos() / "IMG01234.old"));
            EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
            continue;
        }
        EXPECT_EQ(valueOf(after, "[SigmaRaw] DateTimeOriginal"), "2008:01:01 00:00:00");
        EXPECT_EQ(valueOf(after, "[SigmaRaw] DateTimeOriginal"), valueOf(after, "[ExifIFD] CreateDate"));
        EXPECT_EQ(rawTime(photo), "1199145600 in (22 bytes)");
        const std::vector<std::uint8_t> now = readBytes(photo);
        ASSERT_EQ(now.size(), original.size());
        for (std::uint64_t i = 0; i < now.size(); ++i) {
            if (i < timeAt || i >= timeAt + 22) {
                ASSERT_EQ(now[i], original[i]) << "byte " << i << "; the TIME value at " << timeAt;
            }
        }
        EXPECT_EQ(readBytes(scratch.photos() / "IMG01234.old"), original);
    }
}

} // namespace
} // namespace x3f
