#include "disk/trash_entry.h"

#include "disk/percent_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

namespace x3f::disk {

namespace {

constexpr mode_t infoFileMode = 0600;

// DeletionDate is local time, without a zone, as the format wants it. The
// C library's localtime_r: the standard library of Debian 12's compiler has
// no time zones yet (std::chrono::current_zone).
std::optional<std::string> deletionDateNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return std::nullopt;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text)
        return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

// FAT and exFAT refuse hard links with EPERM, others with EOPNOTSUPP; EMLINK
// means the file has all the links it may have. A rename works in each case.
bool hasNoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

} // namespace

std::optional<std::string> entryName(const std::string &fileName, int attempt, std::size_t nameMax)
{
    if (nameMax <= infoSuffix.size())
        return std::nullopt;
    const std::size_t budget = nameMax - infoSuffix.size();
    // Appended rather than "." + to_string(): GCC 12 warns falsely (-Wrestrict)
    // on operator+ with a temporary.
    std::string counter;
    if (attempt != 1)
        counter.append(".").append(std::to_string(attempt));

    const auto dot = fileName.rfind('.');
    std::string_view stem = fileName;
    std::string_view extension;
    if (dot != std::string::npos && dot > 0) {
        stem = std::string_view(fileName).substr(0, dot);
        extension = std::string_view(fileName).substr(dot);
    }
    if (counter.size() + extension.size() >= budget) {
        // An extension too long to keep is cut with the rest.
        stem = fileName;
        extension = {};
    }
    if (counter.size() >= budget)
        return std::nullopt;
    const std::size_t room = budget - counter.size() - extension.size();
    if (stem.size() > room) {
        const std::size_t cut = cutAtCharacterBoundary(stem, room);
        stem = stem.substr(0, cut > 0 ? cut : room);
    }
    return std::string(stem) + counter + std::string(extension);
}

std::optional<std::string> trashInfoText(const std::string &pathOfFile)
{
    const auto date = deletionDateNow();
    if (!date)
        return std::nullopt;
    return "[Trash Info]\nPath=" + percentEncoded(pathOfFile) + "\nDeletionDate=" + *date + "\n";
}

Attempt Entry::reserve(const FileLocation &file, const Trash &trash, const std::string &name,
                       std::unique_ptr<Entry> &entry, FailureCause &why)
{
    using Step = FailureCause::Step;
    const std::string infoName = name + std::string(infoSuffix);
    UniqueFd infoFile(::openat(trash.info->get(), infoName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, infoFileMode));
    if (!infoFile) {
        if (errno == EEXIST)
            return Attempt::NameTaken;
        why = failedAt(Step::TrashInfo);
        return Attempt::Failed;
    }
    // Held for as long as this run holds the entry: a run that finds it
    // meanwhile leaves it alone.
    struct stat infoStatus {};
    Result<void> held = holdWhileInUse(infoFile.get());
    if (held && ::fstat(infoFile.get(), &infoStatus) != 0)
        held = FailureCause::systemError(errno);
    UniqueFd sourceFolder;
    if (held) {
        sourceFolder = UniqueFd(::fcntl(file.folder, F_DUPFD_CLOEXEC, 0));
        if (!sourceFolder)
            held = FailureCause::systemError(errno);
    }
    if (!held) {
        why = held.cause().during(Step::TrashInfo);
        ::unlinkat(trash.info->get(), infoName.c_str(), 0); // just made with O_EXCL: ours
        return Attempt::Failed;
    }
    entry = std::make_unique<Entry>(file, std::move(sourceFolder), trash, name, std::move(infoFile),
                                    identityOf(infoStatus));
    return Attempt::Done;
}

Entry::Entry(const FileLocation &file, UniqueFd sourceFolder, const Trash &trash, std::string name,
             UniqueFd infoFile, Identity infoIdentity)
    : _sourceFolder(std::move(sourceFolder))
    , _sourceName(file.name)
    , _fileIdentity{file.device, file.inode}
    , _files(trash.files)
    , _info(trash.info)
    , _name(std::move(name))
    , _infoName(_name + std::string(infoSuffix))
    , _pathInTrash(trash.path + "/files/" + _name)
    , _infoPath(trash.path + "/info/" + _infoName)
    , _infoIdentity(infoIdentity)
    , _infoFile(std::move(infoFile))
    , _held(::fcntl(_infoFile.get(), F_DUPFD_CLOEXEC, 0))
{
}

Entry::~Entry()
{
    if (!_kept)
        undo();
}

Result<void> Entry::writeInfo(const std::string &text)
{
    if (const Result<void> written = writeAll(_infoFile.get(), text.data(), text.size()); !written)
        return written.cause().during(FailureCause::Step::TrashInfo);
    return {};
}

Attempt Entry::fileIn(const BeforeMoving &beforeMoving, FailureCause &why)
{
    using Step = FailureCause::Step;
    const int files = _files->get();
    if (::linkat(_sourceFolder.get(), _sourceName.c_str(), files, _name.c_str(), 0) == 0) {
        _kind = Kind::Linked;
        _inFiles = true;
        return Attempt::Done;
    }
    if (errno == EEXIST)
        return Attempt::NameTaken; // an entry without its .trashinfo
    if (!hasNoHardLinks(errno)) {
        why = failedAt(Step::TrashEntry);
        return Attempt::Failed;
    }
    // Only the file that was opened may leave its name, and only once what
    // the caller needs in place of it, and the entry's .trashinfo, are on
    // disk.
    if (beforeMoving && !beforeMoving(*this))
        return Attempt::Failed;
    if (const Result<void> synced = syncInfo(); !synced) {
        why = synced.cause();
        return Attempt::Failed;
    }
    if (identityAt(_sourceFolder.get(), _sourceName) != _fileIdentity) {
        why = FailureCause::refusedBy(FailureCause::Rule::PathReplaced, Step::TrashEntry);
        return Attempt::Failed;
    }
    if (const Result<void> moved = renameNoReplace(_sourceFolder.get(), _sourceName, files, _name); !moved) {
        if (moved.cause().error == std::errc::file_exists)
            return Attempt::NameTaken;
        why = moved.cause().during(Step::TrashEntry);
        return Attempt::Failed;
    }
    _kind = Kind::Moved;
    _inFiles = true;
    return Attempt::Done;
}

bool Entry::holdsTheOpenedFile()
{
    if (identityAt(_files->get(), _name) == _fileIdentity)
        return true;
    // Taken out again, it is no longer the entry's to undo.
    if (_kind == Kind::Linked) {
        if (::unlinkat(_files->get(), _name.c_str(), 0) == 0)
            _inFiles = false;
    } else if (renameNoReplace(_files->get(), _name, _sourceFolder.get(), _sourceName)) {
        _inFiles = false;
    }
    return false;
}

Result<void> Entry::syncInfo()
{
    using Step = FailureCause::Step;
    if (_infoSynced)
        return {};
    // The file first: its sync waits for its contents before it commits
    // the journal, so that the commit takes the folders too.
    if (_infoFile && (::fsync(_infoFile.get()) != 0 || !_infoFile.close()))
        return failedAt(Step::Sync);
    for (const SharedFd &folder : _grown) {
        if (const Result<void> synced = syncFolderOf(folder->get()); !synced)
            return synced.cause().during(Step::FolderSync);
    }
    if (const Result<void> synced = syncFolder(_info->get()); !synced)
        return synced.cause().during(Step::FolderSync);
    _infoSynced = true;
    return {};
}

bool Entry::undo()
{
    // A link already gone leaves the file at its path all the same; another
    // file at the entry's name is not ours to remove.
    if (_inFiles && (_kind == Kind::Linked ? unlinkIfOurs(_files->get(), _name, _fileIdentity) : moveBack()))
        _inFiles = false;
    // A file that could not be taken back keeps its .trashinfo, so that
    // it can still be restored from the Trash.
    if (!_inFiles && _infoMade) {
        // Closed first: a FUSE file system keeps an open file it is told to
        // unlink under a hidden name of its own.
        _infoFile.reset();
        _held.reset();
        if (unlinkIfOurs(_info->get(), _infoName, _infoIdentity))
            _infoMade = false;
    }
    const bool synced = syncFolder(_files->get()) && syncFolder(_info->get())
        && (_kind == Kind::Linked || syncFolderOf(_sourceFolder.get()));
    return !_inFiles && !_infoMade && synced;
}

Result<void> Entry::sync(Durability durability)
{
    if (_synced)
        return {};
    if (durability == Durability::OneCommit && _kind == Kind::Linked) {
        // The commit takes only blocks already written: the .trashinfo's
        // first, then info/'s sync commits the journal, and with it the
        // .trashinfo, the link in files/ and the folders made for them.
        if (_infoFile
            && (::sync_file_range(_infoFile.get(), 0, 0,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
                    != 0
                || !_infoFile.close()))
            return failedAt(FailureCause::Step::Sync);
        if (const Result<void> synced = syncFolder(_info->get()); !synced)
            return synced.cause().during(FailureCause::Step::FolderSync);
        _infoSynced = _synced = true;
        return {};
    }
    if (const Result<void> info = syncInfo(); !info)
        return info;
    if (const Result<void> synced = syncFolder(_files->get()); !synced)
        return synced.cause().during(FailureCause::Step::FolderSync);
    if (_kind == Kind::Moved) {
        if (const Result<void> synced = syncFolderOf(_sourceFolder.get()); !synced)
            return synced.cause().during(FailureCause::Step::FolderSync);
    }
    _synced = true;
    return {};
}

bool Entry::moveBack()
{
    if (identityAt(_files->get(), _name) != _fileIdentity)
        return false;
    return renameNoReplace(_files->get(), _name, _sourceFolder.get(), _sourceName).ok();
}

} // namespace x3f::disk
