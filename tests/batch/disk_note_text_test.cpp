/*
 * Checks the English sentence that diskNoteText builds for a path, a DiskNote and a detail. Each
 * NoteCase in the table supplies the note, the detail and the text expected after the path, and
 * one parameterised test runs over them all. The cases share a single awkward path and one
 * application object, which the suite creates with its message catalogue before the first case and
 * destroys after the last.
 */
#include "batch/disk_note_text.h"

#include "batch/message_catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <ostream>
#include <string>

namespace x3f {
namespace {

using disk::DiskNote;

struct NoteCase {
    const char *name;
    DiskNote note;
    // Raw bytes, not display text: a number, an attribute name, an error or a path, depending on
    // the note. For NotUndoable, an empty detail selects the wording without parentheses.
    std::string detail;
    // The line after the shown path.
    const char *said;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NoteCase; otherwise failures would show the struct's raw bytes.
void PrintTo(const NoteCase &tested, std::ostream *out)
{
    *out << tested.name;
}

class DiskNoteTextTest : public ::testing::TestWithParam<NoteCase> {
protected:
    static void SetUpTestSuite()
    {
        // The application must exist before the next line dereferences it. English is fixed so
        // that the expected sentences don't depend on the machine's locale.
        app = std::make_unique<QCoreApplication>(argc, argv);
        MessageCatalogue::install(*app, QLocale(QLocale::English));
    }
    static void TearDownTestSuite() { app.reset(); }

private:
    // QCoreApplication keeps references to argc and argv, so these are static to outlive it.
    inline static char appName[] = "batch_tests";
    inline static char *argv[] = {appName, nullptr};
    inline static int argc = 1;
    inline static std::unique_ptr<QCoreApplication> app;
};

// A name with a line feed, a byte that is not UTF-8 and a "%1" that must
// not take the detail's place.
const std::string path = "/photos/%1\nIMG\xe9.X3F";
// The line feed becomes the two characters \n, the stray byte becomes \xe9, and %1 stays as it is.
const QString shown = QStringLiteral("/photos/%1\\nIMG\\xe9.X3F");

// The lambda turns each case's name into part of the test's name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Notes, DiskNoteTextTest,
    ::testing::Values(
        NoteCase{"OtherNames", DiskNote::OtherNamesKeepOldBytes, "1",
                 " has other names (hard links); they still show the file as it was."},
        NoteCase{"Attribute", DiskNote::AttributeNotKept, "user.tag",
                 " could not be given the original's extended attribute user.tag."},
        NoteCase{"TooLarge", DiskNote::TooLargeToRead, "9000000000",
                 " is larger than any X3F file (9000000000 bytes) and is not read."},
        NoteCase{"NotUndoableWithoutCause", DiskNote::NotUndoable, "",
                 " was corrected, but the run's record could not be written: it cannot be undone."},
        NoteCase{"NotUndoableWithCause", DiskNote::NotUndoable, "No space left on device",
                 " was corrected, but the run's record could not be written (No space left on device): it cannot "
                 "be undone."},
        // The path in the Trash is escaped as the file's own.
        NoteCase{"Replaced", DiskNote::ReplacedByAnotherFile, "/home/u/.local/share/Trash/files/IMG\n\xe9.X3F",
                 " is not the corrected file: another file took its place before it was renamed there. The file "
                 "as it was is in the Trash: /home/u/.local/share/Trash/files/IMG\\n\\xe9.X3F"},
        NoteCase{"PowerCut", DiskNote::MayNotSurvivePowerCut, "",
                 " was corrected, but its folder could not be synced: the change may not survive a power cut."},
        NoteCase{"BackupPowerCut", DiskNote::BackupMayNotSurvivePowerCut, "",
                 " was kept as the backup, but its folder could not be synced: it may not survive a power cut."}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(DiskNoteTextTest, IsOneLineWithItsPathsEscaped)
{
    const NoteCase &p = GetParam();
    EXPECT_EQ(diskNoteText(path, p.note, p.detail).toStdString(), (shown + QString::fromUtf8(p.said)).toStdString());
}

} // namespace
} // namespace x3f
