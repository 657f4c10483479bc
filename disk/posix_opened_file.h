#pragma once

#include "core/file_services.h"
#include "disk/corrected_copy.h"
#include "disk/file_calls.h"
#include "disk/file_copy.h"
#include "disk/path_resolution.h"
#include "disk/posix_file_services.h"
#include "disk/trash.h"
#include "disk/unique_fd.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace x3f::disk {

// One file, opened by PosixFileServices, and the steps of its correction.
// What it makes (the backup, the corrected copy) it makes beside the file,
// under a hidden name, and gives its name only once it is on disk: a crash
// at any moment leaves no half-written file under a name a later run trusts.
class PosixOpenedFile final : public OpenedFile {
public:
    PosixOpenedFile(const PosixFileServices::Options &options, UniqueFd folder, UniqueFd file, Resolved where,
                    const struct stat &status, bool forWriting, std::string givenPath = {});
    ~PosixOpenedFile() override;

    using OpenedFile::read;
    FileImage read(FailureCause &why) override;
    Backup makeBackup(const FileImage &image, FailureCause &why) override;
    Result<void> prepareReplacement(const FileImage &image, ChangedRange changed) override;
    void noteNewTime(std::uint64_t valueAddress, const std::string &digits) override;
    Result<void> moveToTrash() override;
    Result<void> commit() override;
    std::string keepBackup() override;
    WriteAccess writeAccess() override;

private:
    struct Made {
        std::string name;
        Identity identity;
        UniqueFd unsynced; // open until the file is on disk
        int writeError = 0; // told by the wait for its contents, and so no longer by its sync
        UniqueFd held;      // holds it while in use, so that no other run takes it for a leftover
    };

    enum class Replacement {
        Done,               // the corrected copy is at the path
        Refused,            // nothing changed at the path
        AnotherFileInPlace, // someone else's file took the path; the file as it was is in the Trash
    };

    std::string pathOf(const std::string &name) const;
    bool pathStillNamesTheFile() const;
    Replacement replace(bool linked, FailureCause &why);
    // The syncs keep the cause of their failure in _syncFailure: one of
    // them runs inside the Trash step, which can only say that it was told
    // to stop.
    bool syncMade(std::optional<Made> &made);
    static void waitForWriteback(std::optional<Made> &made);
    void syncBackupName();
    bool syncBackup();
    bool syncTemporary();
    bool syncFailed(FailureCause cause);
    void removeTemporary();
    void abandon();
    void tell(const std::string &path, const NoteList &notes) const;
    bool writeRecordEntry(const TrashEntry &trash, bool moved);

    const PosixFileServices::Options &_options;
    UniqueFd _folder;
    UniqueFd _file;
    const std::string _folderPath;
    const std::string _name;
    const std::string _absolutePath;
    const struct stat _status;
    const bool _forWriting;
    std::optional<ReadStamp> _readStamp; // what the file was when read() began
    const std::string _givenPath;

    std::optional<Made> _backup;    // made by this object
    std::string _backupName;        // what the backup is called once it is on disk
    std::optional<Made> _temporary; // the corrected copy, not yet in place
    NoteList _pendingNotes;         // about the corrected copy
    std::unique_ptr<TrashEntry> _trash;
    FailureCause _syncFailure;      // the last sync that failed
    bool _committedWithEntry = false; // the entry's journal commit put the backup and the copy on disk
    bool _committed = false;
    std::uint64_t _timeAddress = 0; // the new TIME digits and where they stand
    std::string _timeDigits;
};

} // namespace x3f::disk
