#pragma once

#include "disk/file_calls.h"
#include "disk/trash.h"
#include "disk/trash_choice.h"
#include "disk/trash_folders.h"
#include "disk/unique_fd.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace x3f::disk {

// What the Trash entries of this program are, for every file that makes,
// finds or undoes one.
//
// An entry's .trashinfo is info/NAME with this suffix.
inline constexpr std::string_view infoSuffix = ".trashinfo";
// The names moveToTrash() tries in turn (entryName's attempts 1, 2, ...)
// before it refuses a Trash where all of them are taken: enough for any
// sane collision count, and past them no entry of ours can be.
inline constexpr int trashNameAttempts = 100;
// A .trashinfo of ours is one path and a date, a few hundred bytes; one far
// larger is not ours.
inline constexpr off_t largestTrashInfo = 64 * 1024;

// NAME for the nth attempt: the file's name, then "stem.2.ext", "stem.3.ext",
// each cut so that NAME.trashinfo fits in `nameMax` bytes. The cut keeps the
// extension and falls between UTF-8 characters.
std::optional<std::string> entryName(const std::string &fileName, int attempt, std::size_t nameMax);

// The .trashinfo of a file deleted now from `pathOfFile` (absolute, or
// relative to the top folder of a volume's Trash).
std::optional<std::string> trashInfoText(const std::string &pathOfFile);

// How a step of making the entry under one name ended; NameTaken: the
// caller tries the next name.
enum class Attempt { Done, NameTaken, Failed };

// The file's entry in one Trash, made in the steps moveToTrash() takes in
// turn. Destroying it without keep() removes what it made.
class Entry final : public TrashEntry {
public:
    // Reserves the name: O_EXCL makes info/NAME.trashinfo ours alone.
    // Failed: `why` says why.
    static Attempt reserve(const FileLocation &file, const Trash &trash, const std::string &name,
                           std::unique_ptr<Entry> &entry, FailureCause &why);

    Entry(const FileLocation &file, UniqueFd sourceFolder, const Trash &trash, std::string name, UniqueFd infoFile,
          Identity infoIdentity);
    ~Entry() override;

    // The folders made for the entry, whose parents must be synced with it.
    void grewIn(std::vector<SharedFd> folders) { _grown = std::move(folders); }
    // Writes the reserved .trashinfo in full; it stays open until it is synced.
    Result<void> writeInfo(const std::string &text);
    // Hard-links the file into files/NAME, or renames it there where the file
    // system has no hard links: only once `beforeMoving` agrees and the
    // .trashinfo is on disk, and only while the name is still the file's.
    // Failed: `why` says why, but for a `beforeMoving` that said no.
    Attempt fileIn(const BeforeMoving &beforeMoving, FailureCause &why);
    // Whether files/NAME is the file that was opened; what stands there
    // instead is taken out again (unlinked, or renamed back).
    bool holdsTheOpenedFile();
    // The .trashinfo and the folders made for it: all that must be on disk
    // before the file may leave its path.
    Result<void> syncInfo();

    Kind kind() const override { return _kind; }
    std::string pathInTrash() const override { return _pathInTrash; }
    std::string infoPath() const override { return _infoPath; }
    std::string name() const override { return _name; }
    int filesFolder() const override { return _files->get(); }
    bool undo() override;
    Result<void> sync(Durability durability) override;
    void keep() override { _kept = true; }

private:
    bool moveBack();

    UniqueFd _sourceFolder;
    std::string _sourceName;
    Identity _fileIdentity;
    SharedFd _files;
    SharedFd _info;
    std::string _name;
    std::string _infoName;
    std::string _pathInTrash;
    std::string _infoPath;
    Identity _infoIdentity;
    UniqueFd _infoFile;
    UniqueFd _held; // the .trashinfo's lock, which says the entry is being made
    std::vector<SharedFd> _grown;
    Kind _kind = Kind::Linked;
    bool _inFiles = false;
    bool _infoMade = true;
    bool _kept = false;
    bool _infoSynced = false;
    bool _synced = false;
};

} // namespace x3f::disk
