#include "disk/trash.h"

#include "disk/file_calls.h"
#include "disk/trash_choice.h"
#include "disk/trash_entry.h"
#include "disk/trash_folders.h"

#include <string>

namespace x3f::disk {

namespace {

// Enough for any sane collision count; a Trash where all of them are taken is
// refused rather than searched without end.
constexpr int kMaxNameAttempts = 100;

bool isSingleComponent(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

std::unique_ptr<TrashEntry> moveToTrash(const FileLocation &file, const std::function<bool()> &beforeMoving)
{
    if (file.folder < 0 || !isSingleComponent(file.name) || file.absolutePath.empty()
        || file.absolutePath.front() != '/')
        return nullptr;

    // 1. The Trash for the file's device, with the folders it was missing.
    Made madeFolders;
    const auto trash = chooseTrash(file, madeFolders);
    if (!trash)
        return nullptr;
    const auto info = trashInfoText(trash->pathOfFileInfo);
    if (!info)
        return nullptr;
    const std::size_t infoNameMax = longestNameIn(trash->info->get());

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const auto name = entryName(file.name, attempt, infoNameMax);
        if (!name)
            return nullptr;

        // 2. Reserve the name: O_EXCL makes info/NAME.trashinfo ours alone.
        //    From here on, destroying the entry removes what it made.
        std::unique_ptr<Entry> entry;
        const Attempt reserved = Entry::reserve(file, *trash, *name, entry);
        if (reserved == Attempt::NameTaken)
            continue;
        if (reserved == Attempt::Failed)
            return nullptr;
        entry->grewIn(madeFolders.grown());

        // 3. Write it in full: a short or empty .trashinfo could not be
        //    restored from. It is synced with the rest of the entry.
        if (!entry->writeInfo(*info))
            return nullptr;

        // 4. Hard-link the file into files/NAME; rename it there where the
        //    file system has no hard links. A name taken in files/ by an
        //    entry without its .trashinfo: the next name.
        const Attempt filed = entry->fileIn(beforeMoving);
        if (filed == Attempt::NameTaken)
            continue;
        if (filed == Attempt::Failed)
            return nullptr;

        // 5. The new entry must be the file that was opened, not whatever
        //    stood at its name by then.
        if (!entry->holdsTheOpenedFile())
            return nullptr;

        // 6. A moved file is synced into its new folder at once: the path
        //    it left is empty until the caller fills it. A link is synced
        //    with the caller's own work, by sync().
        if (entry->kind() == TrashEntry::Kind::Moved && !entry->sync())
            return nullptr;

        madeFolders.dismiss();
        return entry;
    }
    return nullptr;
}

} // namespace x3f::disk
