#include "disk/trash.h"

#include "disk/file_calls.h"
#include "disk/trash_choice.h"
#include "disk/trash_entry.h"
#include "disk/trash_folders.h"

#include <cerrno>
#include <string>

namespace x3f::disk {

std::unique_ptr<TrashEntry> moveToTrash(const FileLocation &file, const BeforeMoving &beforeMoving,
                                        FailureCause *why)
{
    using Step = FailureCause::Step;
    // Each cause is the one its step gave, taken when it failed.
    const auto fail = [why](FailureCause cause) -> std::unique_ptr<TrashEntry> {
        if (why)
            *why = cause;
        return nullptr;
    };
    if (file.folder < 0 || !isSingleComponent(file.name) || file.absolutePath.empty()
        || file.absolutePath.front() != '/')
        return fail(FailureCause::at(Step::TrashEntry, EINVAL));

    // 1. The Trash for the file's device, with the folders it was missing.
    Made madeFolders;
    const Result<Trash> trash = chooseTrash(file, madeFolders);
    if (!trash)
        return fail(trash.cause());
    const auto info = trashInfoText(trash->pathOfFileInfo);
    if (!info)
        return fail(FailureCause{Step::TrashInfo, {}, FailureCause::Rule::None});
    const std::size_t infoNameMax = longestNameIn(trash->info->get());

    for (int attempt = 1; attempt <= trashNameAttempts; ++attempt) {
        const auto name = entryName(file.name, attempt, infoNameMax);
        if (!name)
            return fail(FailureCause::at(Step::TrashInfo, ENAMETOOLONG));

        // 2. Reserve the name: O_EXCL makes info/NAME.trashinfo ours alone.
        //    From here on, destroying the entry removes what it made.
        std::unique_ptr<Entry> entry;
        FailureCause reserving;
        const Attempt reserved = Entry::reserve(file, *trash, *name, entry, reserving);
        if (reserved == Attempt::NameTaken)
            continue;
        if (reserved == Attempt::Failed)
            return fail(reserving);
        entry->grewIn(madeFolders.grown());

        // 3. Write it in full: a short or empty .trashinfo could not be
        //    restored from. It is synced with the rest of the entry.
        if (const Result<void> written = entry->writeInfo(*info); !written)
            return fail(written.cause());

        // 4. Hard-link the file into files/NAME; rename it there where the
        //    file system has no hard links. A name taken in files/ by an
        //    entry without its .trashinfo: the next name.
        FailureCause filing;
        const Attempt filed = entry->fileIn(beforeMoving, filing);
        if (filed == Attempt::NameTaken)
            continue;
        if (filed == Attempt::Failed)
            return fail(filing);

        // 5. The new entry must be the file that was opened, not whatever
        //    stood at its name by then.
        if (!entry->holdsTheOpenedFile())
            return fail(FailureCause::refusedBy(FailureCause::Rule::PathReplaced, Step::TrashEntry));

        // 6. A moved file is synced into its new folder at once: the path
        //    it left is empty until the caller fills it. A link is synced
        //    with the caller's own work, by sync().
        if (entry->kind() == TrashEntry::Kind::Moved) {
            if (const Result<void> synced = entry->sync(Durability::EachSync); !synced)
                return fail(synced.cause());
        }

        madeFolders.dismiss();
        return entry;
    }
    return fail(FailureCause::at(Step::TrashInfo, EEXIST));
}

} // namespace x3f::disk
