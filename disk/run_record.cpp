#include "disk/run_record.h"

#include "disk/file_calls.h"
#include "disk/folder_walk.h"
#include "disk/own_refusal.h"
#include "disk/path_resolution.h"
#include "disk/percent_encoding.h"
#include "disk/retry_after_signal.h"
#include "disk/trash_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace x3f::disk {

namespace {

constexpr std::string_view recordHeader = "x3f-timefix run record 1\n";
constexpr mode_t recordMode = 0600;
// Bits by which anyone but the user may change a record, or the folders that
// keep them: another user who may write there may put in a record of their
// own making, which an undo would follow. Such a record or folder is
// refused, as ssh refuses a key others may write, not quietly made private:
// what was put in while it was open would then pass for the user's own.
constexpr mode_t writableByOthers = S_IWGRP | S_IWOTH;
// A record of 50 000 files is a few megabytes; anything far larger is not ours.
constexpr off_t largestRecord = off_t(64) << 20;
// Runs started in the same instant take the next names; so many at once
// are no runs of the user's.
constexpr int recordNameAttempts = 100;

// Reads errno, so it must come straight after the failed call, before any cleanup that could
// overwrite it.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Splits at single spaces, so two in a row give an empty field, while one trailing space adds
// none: "undone 3" gives "undone" and "3". The views point into the line's own text, which must
// outlive them.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

// The whole text must be the number: "12x" is refused because parsing stops at the x, and so are
// an empty field, a value too large for the type and a minus sign for an unsigned one.
template <typename Number>
std::optional<Number> numberOf(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Writes five fields in the order stampFrom() reads them: device 5, inode 77, size 1000 and time
// 1700000000 s, 0 ns become "5 77 1000 1700000000 0".
std::string stampText(const FileStamp &stamp)
{
    return std::to_string(stamp.device) + ' ' + std::to_string(stamp.inode) + ' ' + std::to_string(stamp.size) + ' '
        + std::to_string(stamp.modifiedSeconds) + ' ' + std::to_string(stamp.modifiedNanoseconds);
}

// The stamp must be the last five fields of its line. A folder line has 7 fields and its stamp
// starts at 2; an original line has 6 and starts at 1. The size check also keeps the indexing
// below in range.
std::optional<FileStamp> stampFrom(const std::vector<std::string_view> &fields, std::size_t from)
{
    if (fields.size() != from + 5)
        return std::nullopt;
    const auto device = numberOf<std::uint64_t>(fields[from]);
    const auto inode = numberOf<std::uint64_t>(fields[from + 1]);
    const auto size = numberOf<std::uint64_t>(fields[from + 2]);
    const auto seconds = numberOf<std::int64_t>(fields[from + 3]);
    const auto nanoseconds = numberOf<std::int64_t>(fields[from + 4]);
    if (!device || !inode || !size || !seconds || !nanoseconds)
        return std::nullopt;
    return FileStamp{dev_t(*device), ino_t(*inode), *size, *seconds, *nanoseconds};
}

// One parser for each line of an entry, with the checks its value needs
// where the undo uses it: false for a line that is not whole or not good.
// A name read back is checked as one that came from the system would be:
// %00 decodes to a NUL byte, which would cut it short at the system call.
using Fields = std::vector<std::string_view>;

bool isAbsolutePath(const std::string &path)
{
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

bool readGiven(const Fields &fields, RunEntry &entry)
{
    auto value = fields.size() == 2 ? percentDecoded(fields[1]) : std::nullopt;
    if (!value)
        return false;
    entry.givenPath = std::move(*value);
    return true;
}

bool readFolder(const Fields &fields, RunEntry &entry)
{
    auto value = fields.size() == 7 ? percentDecoded(fields[1]) : std::nullopt;
    const auto stamp = stampFrom(fields, 2);
    if (!value || !isAbsolutePath(*value) || !stamp)
        return false;
    entry.folder = std::move(*value);
    entry.folderStamp = *stamp;
    return true;
}

bool readName(const Fields &fields, RunEntry &entry)
{
    auto value = fields.size() == 2 ? percentDecoded(fields[1]) : std::nullopt;
    if (!value || !isSingleComponent(*value))
        return false;
    entry.name = std::move(*value);
    return true;
}

bool readTrash(const Fields &fields, RunEntry &entry)
{
    if (fields.size() != 4 || (fields[3] != "moved" && fields[3] != "linked"))
        return false;
    auto folder = percentDecoded(fields[1]);
    auto name = percentDecoded(fields[2]);
    if (!folder || !isAbsolutePath(*folder) || !name || !isSingleComponent(*name))
        return false;
    entry.trashFolder = std::move(*folder);
    entry.trashName = std::move(*name);
    entry.moved = fields[3] == "moved";
    return true;
}

bool readOriginal(const Fields &fields, RunEntry &entry)
{
    const auto stamp = stampFrom(fields, 1);
    if (stamp)
        entry.original = *stamp;
    return stamp.has_value();
}

bool readCorrected(const Fields &fields, RunEntry &entry)
{
    const auto stamp = stampFrom(fields, 1);
    if (stamp)
        entry.corrected = *stamp;
    return stamp.has_value();
}

bool readTime(const Fields &fields, RunEntry &entry)
{
    if (fields.size() != 3)
        return false;
    auto digits = percentDecoded(fields[1]);
    const auto offset = numberOf<std::uint64_t>(fields[2]);
    if (!digits || digits->size() != 10 || !offset)
        return false;
    entry.digits = std::move(*digits);
    entry.digitsOffset = *offset;
    return true;
}

bool readBackup(const Fields &fields, RunEntry &entry)
{
    auto name = fields.size() == 7 ? percentDecoded(fields[1]) : std::nullopt;
    const auto stamp = stampFrom(fields, 2);
    if (!name || !isSingleComponent(*name) || !stamp)
        return false;
    entry.backupName = std::move(*name);
    entry.backup = *stamp;
    return true;
}

bool readVolume(const Fields &fields, RunEntry &entry)
{
    auto volume = fields.size() == 2 ? percentDecoded(fields[1]) : std::nullopt;
    if (!volume || volume->empty())
        return false;
    entry.volume = std::move(*volume);
    return true;
}

struct EntryLine {
    std::string_view key;
    unsigned bit; // 0: the entry may go without it
    bool (*read)(const Fields &, RunEntry &);
};

// The lines of an entry, as formatRunEntry() writes them.
constexpr EntryLine entryLines[] = {
    {"given", 0x01, readGiven},       {"folder", 0x02, readFolder},  {"name", 0x04, readName},
    {"trash", 0x08, readTrash},       {"original", 0x10, readOriginal}, {"corrected", 0x20, readCorrected},
    {"time", 0x40, readTime},         {"backup", 0, readBackup},     {"volume", 0, readVolume},
};
constexpr unsigned everyEntryLine = 0x7F;

// Reads one line of an entry into it, and notes it in `seen`. False for a
// damaged line, or a key no entry has.
bool readEntryLine(const Fields &fields, RunEntry &entry, unsigned &seen)
{
    for (const EntryLine &line : entryLines) {
        if (line.key != fields[0])
            continue;
        if (!line.read(fields, entry))
            return false;
        seen |= line.bit;
        return true;
    }
    return false;
}

// An undo's step for the entry of that index, noted as the undo went.
using ProgressStep = std::pair<std::size_t, std::function<void(UndoProgress &)>>;

bool isProgressKey(std::string_view key)
{
    return key == "undo-begun" || key == "undo-aside" || key == "undone";
}

std::optional<ProgressStep> readProgressStep(const Fields &fields)
{
    const std::string_view key = fields[0];
    const auto index = fields.size() >= 2 ? numberOf<std::size_t>(fields[1]) : std::nullopt;
    if (!index)
        return std::nullopt;
    if (key == "undo-begun" && fields.size() == 2)
        return ProgressStep{*index, [](UndoProgress &p) { p.begun = true; }};
    if (key == "undone" && fields.size() == 2)
        return ProgressStep{*index, [](UndoProgress &p) { p.done = true; }};
    if (key == "undo-aside" && fields.size() == 3) {
        auto name = percentDecoded(fields[2]);
        if (name && isSingleComponent(*name))
            return ProgressStep{*index, [name = std::move(*name)](UndoProgress &p) { p.correctedName = name; }};
    }
    return std::nullopt;
}

// The user's own folder `name` in `parent`, made 0700 when missing; never
// through a link.
UniqueFd openOwnFolder(int parent, const std::string &name, bool create, std::error_code &error)
{
    const bool made = create && ::mkdirat(parent, name.c_str(), privateFolderMode) == 0;
    if (create && !made && errno != EEXIST) {
        error = lastError();
        return {};
    }
    // A folder's name reaches the disk with its parent: without it, the
    // records made in it after a power cut are in lost+found. One that
    // cannot be synced leaves the records no worse off than before.
    if (made)
        static_cast<void>(syncFolderOf(parent));
    UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        error = lastError();
        return {};
    }
    struct stat info {};
    if (!isOwnFolder(folder.get()) || ::fstat(folder.get(), &info) != 0) {
        error = std::make_error_code(std::errc::permission_denied);
        return {};
    }
    if ((info.st_mode & writableByOthers) != 0) {
        error = OwnRefusal::RunsFolderOpenToOthers;
        return {};
    }
    return folder;
}

// True only once the line is synced. The undo relies on this: its note must be on disk before it
// takes the step the note announces, or a crash would leave a change nobody wrote down.
bool appendLine(int fd, const std::string &line)
{
    return writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
}

} // namespace

FileStamp stampOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino, std::uint64_t(status.st_size), std::int64_t(status.st_mtim.tv_sec),
            std::int64_t(status.st_mtim.tv_nsec)};
}

std::optional<std::string> folderPathOf(int folder)
{
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink neither ends the text with a null nor reports that it was cut, so a result that
    // fills the whole buffer counts as too long.
    if (length <= 0 || std::size_t(length) >= target.size() || target.front() != '/')
        return std::nullopt;
    target.resize(std::size_t(length));
    // The kernel adds this suffix to the path of a removed folder. A living folder whose name
    // really ends this way is refused as well.
    if (target.ends_with(" (deleted)"))
        return std::nullopt;
    return target;
}

// The root folder already ends in a slash, so it is joined without a second one.
std::string RunEntry::path() const
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// openRunsFolder() cuts this same suffix off again and opens its two folders by name, so the three
// places must agree.
std::optional<std::string> runsFolderPath()
{
    const auto stateHome = xdgBaseFolder("XDG_STATE_HOME", ".local/state");
    return stateHome ? std::optional(*stateHome + "/x3f-timefix/runs") : std::nullopt;
}

UniqueFd openRunsFolder(bool create, std::error_code &error)
{
    const auto path = runsFolderPath();
    if (!path) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    // The state folder is the user's own path, followed as far as it exists:
    // the folders above it may well be links (a home on another disk). The
    // program's own two folders below it are never reached through one.
    const std::string state = path->substr(0, path->size() - std::string_view("/x3f-timefix/runs").size());
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t at = 1; current && at < state.size();) {
        const std::size_t end = std::min(state.find('/', at), state.size());
        const std::string component = state.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component == ".")
            continue;
        UniqueFd next(::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next && errno == ENOENT && create) {
            if (::mkdirat(current.get(), component.c_str(), privateFolderMode) == 0)
                static_cast<void>(syncFolderOf(current.get()));
            else if (errno != EEXIST)
                break;
            next = UniqueFd(::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        current = std::move(next);
    }
    if (!current) {
        error = lastError();
        return {};
    }
    const UniqueFd program = openOwnFolder(current.get(), "x3f-timefix", create, error);
    if (!program)
        return {};
    UniqueFd runs = openOwnFolder(program.get(), "runs", create, error);
    // Made by hand with looser bits, others may read but not write: the
    // records name the user's files and where they went.
    if (runs && ::fchmod(runs.get(), privateFolderMode) != 0) {
        error = lastError();
        return {};
    }
    return runs;
}

// Every part is zero-padded to a fixed width, so sorting the names as text sorts them by time:
// 6:07:08 and 9 microseconds on 5 March 2024 gives "2024-03-05T060708.000009Z".
std::string runIdFor(std::chrono::system_clock::time_point started)
{
    using namespace std::chrono;
    // floor, unlike a plain cast, also rounds down for times before 1970, so the time of day never
    // turns negative.
    const auto day = floor<days>(started);
    const year_month_day date{day};
    const hh_mm_ss time{floor<microseconds>(started - day)};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d%02d%02d.%06dZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()), int(time.subseconds().count()));
    return text;
}

// Text after the Z is ignored, so the "-2" names that open() gives to runs with the same start are
// read as well.
std::optional<std::chrono::system_clock::time_point> startOfRunId(const std::string &id)
{
    using namespace std::chrono;
    int y = 0;
    unsigned mo = 0, d = 0;
    int h = 0, mi = 0, s = 0, us = 0;
    int consumed = 0;
    // The result counts only the seven numbers. consumed is set once the Z has matched too, and
    // stays 0 without it.
    if (std::sscanf(id.c_str(), "%4d-%2u-%2uT%2d%2d%2d.%6dZ%n", &y, &mo, &d, &h, &mi, &s, &us, &consumed) != 7
        || consumed < 24)
        return std::nullopt;
    const year_month_day date{year(y), month(mo), day(d)};
    // ok() refuses dates the calendar does not have, such as 2023-02-30.
    if (!date.ok() || h > 23 || mi > 59 || s > 60 || us < 0)
        return std::nullopt;
    return sys_days(date) + hours(h) + minutes(mi) + seconds(s) + microseconds(us);
}

// ---------------------------------------------------------------------------
// Writing

RunRecord::RunRecord(std::chrono::system_clock::time_point started) : _started(started) {}

RunRecord::~RunRecord() = default;

// Makes no file: that waits for the first add(), so a run that corrects nothing leaves no record.
// Clearing _error and _ended is what lets add() open a file again.
void RunRecord::begin(std::chrono::system_clock::time_point started)
{
    const std::lock_guard lock(_mutex);
    // Closing the file also gives up its flock, so the last record becomes free for an undo here.
    _file.reset();
    _started = started;
    _id.clear();
    _count = 0;
    _unsynced = false;
    _error = {};
    _ended = false;
}

bool RunRecord::open()
{
    std::error_code error;
    pruneRunRecords(std::chrono::system_clock::now());
    const UniqueFd runs = openRunsFolder(true, error);
    if (!runs) {
        _error = error;
        return false;
    }
    const std::string base = runIdFor(_started);
    for (int attempt = 1; attempt <= recordNameAttempts; ++attempt) {
        std::string id = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        UniqueFd file(::openat(runs.get(), id.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               recordMode));
        if (!file) {
            if (errno == EEXIST)
                continue;
            _error = lastError();
            return false;
        }
        // Held until the run ends: an undo started meanwhile finds it in use.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !writeAll(file.get(), recordHeader.data(), recordHeader.size())
            || ::fsync(runs.get()) != 0) {
            _error = lastError();
            ::unlinkat(runs.get(), id.c_str(), 0);
            return false;
        }
        _file = std::move(file);
        _id = std::move(id);
        return true;
    }
    _error = std::make_error_code(std::errc::file_exists);
    return false;
}

// Call sync() before this. Afterwards there is no file left to sync, and sync() merely tells
// whether an error had been kept.
void RunRecord::end()
{
    const std::lock_guard lock(_mutex);
    _file.reset();
    _ended = true;
}

bool RunRecord::add(const RunEntry &entry)
{
    const std::lock_guard lock(_mutex);
    // After its end, a run would start a record of its own.
    if (!_file && (_error || _ended || !open()))
        return false;
    const std::string text = formatRunEntry(entry);
    if (const Result<void> written = writeAll(_file.get(), text.data(), text.size()); !written) {
        _error = written.cause().error;
        return false;
    }
    _unsynced = true;
    ++_count;
    return true;
}

// Offset 0 with length 0 means the whole file. The call neither writes metadata nor flushes the
// disk's cache, so _unsynced stays set and sync() still has its work to do.
void RunRecord::waitForWriteback()
{
    const std::lock_guard lock(_mutex);
    // A write error is told here once, and not again by the sync: it is
    // kept for the sync to fail on.
    if (_file && _unsynced
        && ::sync_file_range(_file.get(), 0, 0,
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
            != 0)
        _error = lastError();
}

bool RunRecord::isOnDevice(dev_t device) const
{
    const std::lock_guard lock(_mutex);
    struct stat status {};
    return _file && ::fstat(_file.get(), &status) == 0 && status.st_dev == device;
}

// Succeeds without touching the disk when no file was made or nothing was added since the last
// sync.
bool RunRecord::sync()
{
    const std::lock_guard lock(_mutex);
    if (!_file || _error)
        return !_error;
    // The error is kept and not retried: after a failed sync the kernel may drop the unwritten
    // pages, and a second call could then succeed although the data is lost.
    if (_unsynced && ::fdatasync(_file.get()) != 0) {
        _error = lastError();
        return false;
    }
    _unsynced = false;
    return true;
}

std::error_code RunRecord::error() const
{
    const std::lock_guard lock(_mutex);
    return _error;
}

std::string RunRecord::id() const
{
    const std::lock_guard lock(_mutex);
    return _id;
}

std::size_t RunRecord::count() const
{
    const std::lock_guard lock(_mutex);
    return _count;
}

std::string formatRunEntry(const RunEntry &entry)
{
    std::string text = "entry\n";
    text += "given " + percentEncoded(entry.givenPath) + '\n';
    text += "folder " + percentEncoded(entry.folder) + ' ' + stampText(entry.folderStamp) + '\n';
    text += "name " + percentEncoded(entry.name) + '\n';
    text += "trash " + percentEncoded(entry.trashFolder) + ' ' + percentEncoded(entry.trashName) + ' '
        + (entry.moved ? "moved" : "linked") + '\n';
    text += "original " + stampText(entry.original) + '\n';
    text += "corrected " + stampText(entry.corrected) + '\n';
    text += "time " + percentEncoded(entry.digits) + ' ' + std::to_string(entry.digitsOffset) + '\n';
    if (!entry.backupName.empty())
        text += "backup " + percentEncoded(entry.backupName) + ' ' + stampText(entry.backup) + '\n';
    // Left out where the file system tells none, as records made before
    // it was kept are read: the devices must then match.
    if (!entry.volume.empty())
        text += "volume " + percentEncoded(entry.volume) + '\n';
    text += "end\n";
    return text;
}

// The number is the entry's zero-based place among those parseRunRecord() accepted, not among the
// blocks in the file. If the second of three blocks is damaged, the third is entry 1. Changing
// what the parser accepts would make notes already written point at other entries.
bool appendUndoBegun(int recordFile, std::size_t entry)
{
    return appendLine(recordFile, "undo-begun " + std::to_string(entry) + '\n');
}

// Written once the corrected file has its own Trash entry, so that an undo taken up again finds
// that entry and makes no second one.
bool appendUndoAside(int recordFile, std::size_t entry, const std::string &correctedName)
{
    return appendLine(recordFile, "undo-aside " + std::to_string(entry) + ' ' + percentEncoded(correctedName) + '\n');
}

// The last note for an entry; from then on entryIsUndoable() refuses it and another undo reports
// it as already undone.
bool appendUndone(int recordFile, std::size_t entry)
{
    return appendLine(recordFile, "undone " + std::to_string(entry) + '\n');
}

// ---------------------------------------------------------------------------
// Reading

RunRecordContents parseRunRecord(const std::string &id, const std::string &text)
{
    RunRecordContents record;
    record.id = id;
    record.started = startOfRunId(id).value_or(std::chrono::system_clock::time_point{});
    if (text.compare(0, recordHeader.size(), recordHeader) != 0)
        return record;

    std::optional<RunEntry> entry;
    unsigned seen = 0; // the entry's lines read so far, as entryLines' bits
    std::vector<ProgressStep> steps;
    std::string_view rest(text);
    rest.remove_prefix(recordHeader.size());
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        if (newline == std::string_view::npos)
            break; // a line the run did not finish writing
        const Fields fields = fieldsOf(rest.substr(0, newline));
        rest.remove_prefix(newline + 1);
        if (fields.empty())
            continue;
        const std::string_view key = fields[0];
        if (key == "entry") {
            entry.emplace();
            seen = 0;
        } else if (key == "end") {
            if (entry && seen == everyEntryLine)
                record.entries.push_back(std::move(*entry));
            entry.reset();
        } else if (isProgressKey(key)) {
            if (auto step = readProgressStep(fields))
                steps.push_back(std::move(*step));
        } else if (entry && !readEntryLine(fields, *entry, seen)) {
            entry.reset(); // a damaged entry is not acted on
        }
    }
    record.progress.resize(record.entries.size());
    for (auto &[index, apply] : steps) {
        if (index < record.progress.size())
            apply(record.progress[index]);
    }
    return record;
}

UniqueFd openRunRecord(int runsFolder, const std::string &id, bool forUndo, std::error_code &error)
{
    if (id.empty() || id.find('/') != std::string::npos || id.front() == '.') {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    UniqueFd file(::openat(runsFolder, id.c_str(),
                           (forUndo ? O_RDWR | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0) {
        // O_NOFOLLOW answers ELOOP for a link: refused by our rule, not
        // failed by the system.
        error = errno == ELOOP ? std::error_code(OwnRefusal::RecordIsLink) : lastError();
        return {};
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        error = OwnRefusal::RecordNotOwn;
        return {};
    }
    if ((info.st_mode & writableByOthers) != 0) {
        error = OwnRefusal::RecordOpenToOthers;
        return {};
    }
    if (info.st_size > largestRecord) {
        error = std::make_error_code(std::errc::file_too_large);
        return {};
    }
    return file;
}

std::optional<RunRecordContents> readOpenRunRecord(int fd, const std::string &id, std::error_code &error)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = retryAfterSignal(::pread, fd, buffer, sizeof buffer, off_t(text.size()));
        if (n < 0) {
            error = lastError();
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, std::size_t(n));
        if (off_t(text.size()) > largestRecord) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
    }
    return parseRunRecord(id, text);
}

// Takes no lock, so a run may still be adding to the record; the entries complete by then are
// returned.
std::optional<RunRecordContents> readRunRecord(int runsFolder, const std::string &id, std::error_code &error)
{
    const UniqueFd file = openRunRecord(runsFolder, id, false, error);
    if (!file)
        return std::nullopt;
    return readOpenRunRecord(file.get(), id, error);
}

std::vector<std::string> runIdsIn(int runsFolder)

{
    std::vector<ListedEntry> entries;
    listFolder(runsFolder, entries);
    std::vector<std::string> ids;
    for (const ListedEntry &entry : entries) {
        // Files not named like a run are left out, and so pruning never touches them.
        if (entry.name.front() != '.' && startOfRunId(entry.name))
            ids.push_back(entry.name);
    }
    // Sorting through reverse iterators puts the newest first, the order on which the keep limit
    // in pruneRunRecords() rests.
    std::sort(ids.rbegin(), ids.rend());
    return ids;
}

std::vector<std::string> runIds(std::error_code &error)
{
    const UniqueFd runs = openRunsFolder(false, error);
    return runs ? runIdsIn(runs.get()) : std::vector<std::string>{};
}

std::vector<std::string> runIds()
{
    std::error_code error;
    return runIds(error);
}

bool entryIsUndoable(const RunEntry &entry, const UndoProgress &progress)
{
    if (progress.done)
        return false;
    // The Trash is not consulted here, because an interrupted undo may already have moved the
    // original out of it.
    if (progress.begun)
        return true; // interrupted: the next undo finishes it
    const std::string original = entry.trashFolder + "/files/" + entry.trashName;
    struct stat info {};
    return ::lstat(original.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// False for a record without entries, which lets pruning remove it.
bool recordIsUndoable(const RunRecordContents &record)
{
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        if (entryIsUndoable(record.entries[i], record.progress[i]))
            return true;
    }
    return false;
}

UndoState undoStateOf(const RunRecordContents &record)
{
    UndoState state;
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        if (record.progress[i].done)
            ++state.undone;
        else if (entryIsUndoable(record.entries[i], record.progress[i])) {
            ++state.undoable;
            state.undoableBackups += !record.entries[i].backupName.empty();
        } else
            ++state.lost;
    }
    return state;
}

std::string treatedFolder(const RunRecordContents &record)
{
    if (record.entries.empty())
        return {};
    // Folders "/p/a/x" and "/p/a2" give "/p": the first is cut to "/p/a", which does not hold
    // "/p/a2" because the comparison includes the slash, and then once more. The cutting ends at
    // "/" at the latest.
    std::string common = record.entries.front().folder;
    for (const RunEntry &entry : record.entries) {
        // Cut back to the longest prefix that ends at a folder of both.
        while (common != "/" && !(entry.folder == common || entry.folder.starts_with(common + "/"))) {
            const auto slash = common.rfind('/');
            common = slash == 0 ? "/" : common.substr(0, slash);
        }
    }
    return common;
}

void pruneRunRecords(std::chrono::system_clock::time_point now, std::chrono::hours maxAge, std::size_t keep)
{
    std::error_code error;
    const UniqueFd runs = openRunsFolder(false, error);
    if (!runs)
        return;
    const auto ids = runIdsIn(runs.get());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const UniqueFd file = openRunRecord(runs.get(), ids[i], false, error);
        // The lock lasts until file goes out of scope at the end of this pass, and so covers the
        // decision and the unlink.
        if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // in use by a run or an undo
        const auto started = startOfRunId(ids[i]);
        // With keep at 50 the indexes 0 to 49 may stay. Skipped records use up an index too.
        bool drop = i >= keep || !started || now - *started > maxAge;
        if (!drop) {
            const auto record = readOpenRunRecord(file.get(), ids[i], error);
            // A record that could not be read is kept, as nothing shows that its entries are
            // spent.
            drop = record && !recordIsUndoable(*record);
        }
        if (drop)
            ::unlinkat(runs.get(), ids[i].c_str(), 0);
    }
}

} // namespace x3f::disk
