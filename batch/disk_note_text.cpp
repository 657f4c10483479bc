/*
 * Turns a note from the disk layer into one translated sentence for the user. diskNoteText() first
 * makes the path and the detail displayable, then DiskNoteText::text() picks the sentence by the
 * note and fills them in. What the detail holds depends on the note: an attribute's name, a size
 * in bytes, a reason or a path; the other notes ignore it.
 */
#include "batch/disk_note_text.h"

#include "batch/shown_path.h"

#include <QCoreApplication>

namespace x3f {

namespace {

class DiskNoteText {
    // tr() looks texts up with the class's name as context, so renaming the class loses their
    // translations until the catalogues follow.
    Q_DECLARE_TR_FUNCTIONS(DiskNoteText)

public:
    static QString text(const QString &path, disk::DiskNote note, const QString &detail)
    {
        using disk::DiskNote;
        switch (note) {
        case DiskNote::OtherNamesKeepOldBytes:
            return tr("%1 has other names (hard links); they still show the file as it was.").arg(path);
        case DiskNote::OwnerNotKept:
            return tr("%1 could not be given the original's owner and group.").arg(path);
        case DiskNote::ModeNotKept:
            return tr("%1 could not be given the original's permissions.").arg(path);
        case DiskNote::AttributeNotKept:
            // Both values go in through one arg() call: with chained calls, a path such as
            // "a%2.X3F" would have its own "%2" replaced by the detail.
            return tr("%1 could not be given the original's extended attribute %2.").arg(path, detail);
        case DiskNote::TimesNotKept:
            return tr("%1 could not be given the original's times.").arg(path);
        case DiskNote::LinkOfAnotherUser:
            return tr("%1 passes through a link that another user made in a folder not theirs; it is not followed.")
                .arg(path);
        case DiskNote::TooLargeToRead:
            return tr("%1 is larger than any X3F file (%2 bytes) and is not read.").arg(path, detail);
        case DiskNote::NotUndoable:
            // The reason may be empty; a separate sentence then avoids showing "()".
            return detail.isEmpty()
                ? tr("%1 was corrected, but the run's record could not be written: it cannot be undone.").arg(path)
                : tr("%1 was corrected, but the run's record could not be written (%2): it cannot be undone.")
                      .arg(path, detail);
        case DiskNote::ReplacedByAnotherFile:
            return tr("%1 is not the corrected file: another file took its place before it was renamed there. "
                      "The file as it was is in the Trash: %2")
                .arg(path, detail);
        case DiskNote::MayNotSurvivePowerCut:
            return tr("%1 was corrected, but its folder could not be synced: the change may not survive a power "
                      "cut.")
                .arg(path);
        case DiskNote::BackupMayNotSurvivePowerCut:
            return tr("%1 was kept as the backup, but its folder could not be synced: it may not survive a power "
                      "cut.")
                .arg(path);
        }
        // Reached only by a value outside the cases above; as the switch has no default, compilers
        // can warn when a new note lacks its sentence.
        return path;
    }
};

} // namespace

QString diskNoteText(const std::string &path, disk::DiskNote note, const std::string &detail)
{
    // A path in the detail is escaped as the file's own is.
    const QString shownDetail =
        note == disk::DiskNote::ReplacedByAnotherFile ? shownPath(detail) : QString::fromStdString(detail);
    return DiskNoteText::text(shownPath(path), note, shownDetail);
}

} // namespace x3f
