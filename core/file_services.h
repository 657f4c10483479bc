#pragma once

#include "core/conversion_result.h"
#include "core/failure_cause.h"
#include "core/file_image.h"
#include "core/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <variant>

namespace x3f {

// Where a file's new bytes differ from the bytes read from it.
struct ChangedRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One file, resolved and opened once. Every later step acts on the file that
// was opened, in its folder, through descriptors: never on the path again.
// Destroying it undoes whatever it made that was not committed (the
// temporary file, the Trash entry), so the path holds the file as it was.
// A step that fails says why: the step and the system's error, or the rule
// that refused the file.
class OpenedFile {
public:
    virtual ~OpenedFile() = default;

    // The whole file, through the open descriptor: held in memory, or read
    // from the file a piece at a time as it is asked for, so that no step
    // needs the whole file in memory. An empty image when it cannot be read
    // or is too large; `why` then says why (an empty file is no failure of
    // the read). A read that fails later, or a change of the file while
    // it is read, the image's failure() tells.
    virtual FileImage read(FailureCause &why) = 0;
    FileImage read()
    {
        FailureCause ignored;
        return read(ignored);
    }

    enum class Backup { Made, AlreadyThere, Failed };
    // Creates the backup beside the file that was opened (a symbolic link
    // resolved), under the file's name with its last extension replaced by
    // "old" (backupPathFor), as a copy of the file as it was read, with its
    // owner, group, mode, extended attributes and times. `image` is the file
    // as read() returned it, and what the backup holds, whatever was written
    // to the file since: the file itself may be copied only while it is
    // shown unchanged since the read. An image read from its file, whose
    // bytes are not held, is refused (Rule::ChangedWhileRead) when the file
    // is not shown unchanged: what was decided on is gone. It is made under a
    // hidden name and takes its own once synced: by moveToTrash(), with the
    // Trash entry, or, when no correction follows, by keepBackup() or when
    // this object is destroyed. An entry of any kind already at that name is
    // left alone: AlreadyThere. Failed: nothing this call made remains, and
    // `why` says why.
    virtual Backup makeBackup(const FileImage &image, FailureCause &why) = 0;

    // Writes `image` to a temporary file in the file's folder and gives it
    // the file's owner, group, mode and extended attributes; it is synced
    // before it replaces the file. `image` differs from the file as read()
    // returned it only in `changed`, so the file itself may be copied and
    // that range written over it; the temporary file holds exactly `image`
    // all the same, whatever happened to the file since it was read, or,
    // for an image read from its file, is refused as makeBackup() refuses
    // it. When that failed nothing is left behind.
    virtual Result<void> prepareReplacement(const FileImage &image, ChangedRange changed) = 0;

    // The new TIME digits the replacement holds, and where (ten UTF-16LE
    // units from `valueAddress`): what tells the corrected file from the
    // original when a run is undone.
    virtual void noteNewTime(std::uint64_t valueAddress, const std::string &digits)
    {
        (void)valueAddress;
        (void)digits;
    }

    // Makes the file's Trash entry (a hard link in the Trash, or, on a file
    // system without hard links, the file moved there, once the temporary
    // file is synced), then syncs the backup and the entry. Fails when the
    // entry could not be made, a sync failed, or the path no longer names
    // the file that was opened; nothing of the entry remains then. The
    // backup stays (a true copy of the file as it was read) unless it is
    // the sync that failed.
    virtual Result<void> moveToTrash() = 0;

    // Syncs the temporary file, checks that the path still names the file
    // that was opened, puts the temporary file in its place (swapping the
    // two where the file system can, and checking that what came out is the
    // file that was opened and what went in the copy this object made) and
    // syncs the folder. When that failed the Trash entry is undone, so the
    // file as it was is at its path; or, when another file took the path in
    // the copy's place, the entry stays, for the file as it was to be
    // restored from the Trash.
    virtual Result<void> commit() = 0;

    // What the correction's writes would meet, asked of the system without
    // making anything, for a run that only reports what it would do: why the
    // user may not write the file (a read-only disk included), as open()
    // would refuse it, and why no file may be made in its folder, where the
    // backup and the corrected copy are written. An empty code where nothing
    // stands in the way. `backupNameTaken`: an entry of any kind already
    // stands at the backup's name, so makeBackup() would make nothing there
    // and write nothing in the folder.
    struct WriteAccess {
        std::error_code file;
        std::error_code folder;
        bool backupNameTaken = false;
    };
    virtual WriteAccess writeAccess() = 0;

    // For a correction that failed: puts the backup that makeBackup() made
    // on disk under its name, as destruction would, and returns its path.
    // Empty when there is none: none was made, it could not be synced, or
    // another run's backup took the name first.
    virtual std::string keepBackup() = 0;
};

// Everything the converter needs of the disk.
class FileServices {
public:
    virtual ~FileServices() = default;

    // Resolves `path` (a symbolic link is followed once, to the file it
    // names), checks that it is a regular file the user may read and write,
    // and opens it. NotReadable or NotWritable when it may not be treated;
    // `why` then says why.
    virtual std::variant<std::unique_ptr<OpenedFile>, ConversionResult> open(const std::string &path,
                                                                            FailureCause &why) = 0;
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> open(const std::string &path)
    {
        FailureCause ignored;
        return open(path, ignored);
    }

    // Same as open() but needs only read access (the dry run).
    virtual std::variant<std::unique_ptr<OpenedFile>, ConversionResult> openForReading(const std::string &path,
                                                                                      FailureCause &why) = 0;
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> openForReading(const std::string &path)
    {
        FailureCause ignored;
        return openForReading(path, ignored);
    }

    // A hint that `path` will be read soon; it may start reading it ahead.
    virtual void readAhead(const std::string &path) { (void)path; }
};

} // namespace x3f
