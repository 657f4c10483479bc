/*
 * Puts a layer between the code under test and a real FileServices so that chosen steps fail on
 * demand. Both opens go through wrap(), which either refuses or returns the real opened file
 * inside a File. Read, backup, replacement, trash and commit then ask enter() first, and a known
 * cause ends the step before the real file is called. Faults and the hook are read without a lock,
 * while the counters are atomic and the last changed range has its own mutex.
 */
#include "tests/support/fault_injector.h"

namespace x3f::testing {

namespace {

// The step each operation stands for, as the real layer names it.
FailureCause::Step stepOf(FaultInjector::Operation operation)
{
    using Operation = FaultInjector::Operation;
    using Step = FailureCause::Step;
    switch (operation) {
    case Operation::Open:
    case Operation::OpenForReading:
    case Operation::FileWriteAccess:
        return Step::Open;
    case Operation::Read:
        return Step::Read;
    case Operation::MakeBackup:
        return Step::BackupCopy;
    case Operation::PrepareReplacement:
    case Operation::FolderWriteAccess:
        return Step::TemporaryFile;
    case Operation::MoveToTrash:
        return Step::TrashEntry;
    case Operation::Commit:
        return Step::Rename;
    }
    // Reached only by a value with no case above, so a new Operation needs a case here to carry a
    // step.
    return Step::None;
}

} // namespace

// Every step of an opened file goes through the injector so that it can be
// failed and hooked.
class FaultInjector::File final : public OpenedFile {
public:
    File(FaultInjector &owner, std::string path, std::unique_ptr<OpenedFile> real)
        : _owner(owner), _path(std::move(path)), _real(std::move(real))
    {
    }

    FileImage read(FailureCause &why) override
    {
        if (const FailureCause injected = _owner.enter(Operation::Read, _path); injected.known()) {
            why = injected;
            return FileImage();
        }
        return _real->read(why);
    }

    Backup makeBackup(const FileImage &image, FailureCause &why) override
    {
        if (const FailureCause injected = _owner.enter(Operation::MakeBackup, _path); injected.known()) {
            why = injected;
            return Backup::Failed;
        }
        return _real->makeBackup(image, why);
    }

    Result<void> prepareReplacement(const FileImage &image, ChangedRange changed) override
    {
        // Recorded before enter(), so the range is kept even when the step is made to fail, and a
        // hook can already read it through lastChangedRange().
        _owner.recordChanged(changed);
        if (const FailureCause injected = _owner.enter(Operation::PrepareReplacement, _path); injected.known())
            return injected;
        return _real->prepareReplacement(image, changed);
    }

    Result<void> moveToTrash() override
    {
        if (const FailureCause injected = _owner.enter(Operation::MoveToTrash, _path); injected.known())
            return injected;
        return _real->moveToTrash();
    }

    Result<void> commit() override
    {
        if (const FailureCause injected = _owner.enter(Operation::Commit, _path); injected.known())
            return injected;
        return _real->commit();
    }

    // Has no Operation of its own, so it is neither counted, hooked nor failed.
    std::string keepBackup() override { return _real->keepBackup(); }

    WriteAccess writeAccess() override
    {
        // The real answer comes first and each fault overwrites one field, so failing only the
        // folder leaves the file's real result in place. Only the error of the cause is used here;
        // its step is dropped.
        WriteAccess access = _real->writeAccess();
        if (const FailureCause injected = _owner.enter(Operation::FileWriteAccess, _path); injected.known())
            access.file = injected.error;
        if (const FailureCause injected = _owner.enter(Operation::FolderWriteAccess, _path); injected.known())
            access.folder = injected.error;
        return access;
    }

private:
    // Not owned: the injector must outlive the files it hands out.
    FaultInjector &_owner;
    std::string _path;
    std::unique_ptr<OpenedFile> _real;
};

void FaultInjector::recordChanged(ChangedRange changed)
{
    const std::lock_guard lock(_changedMutex);
    _lastChanged = changed;
}

void FaultInjector::fail(Operation operation, std::string path, int error)
{
    // A second call for the same operation and path replaces the earlier error.
    _faults[{operation, std::move(path)}] = error;
}

FailureCause FaultInjector::enter(Operation operation, const std::string &path)
{
    // Counted before the hook runs, so a hook that asks calls() finds its own call included.
    ++_calls[static_cast<std::size_t>(operation)];
    if (_hook)
        _hook(operation, path);
    // The exact path is tried before the empty one: with Read failing EIO everywhere and ENOSPC
    // for "a", "a" gets ENOSPC and "b" gets EIO. Paths are compared as text, so two spellings of
    // one file are two keys.
    auto fault = _faults.find({operation, path});
    if (fault == _faults.end())
        fault = _faults.find({operation, std::string()});
    if (fault == _faults.end())
        return {};
    return FailureCause::at(stepOf(operation), fault->second);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult>
FaultInjector::wrap(Operation operation, const std::string &path, FailureCause &why, RealOpen realOpen)
{
    if (const FailureCause injected = enter(operation, path); injected.known()) {
        why = injected;
        return _openRefusal;
    }
    // A pointer to a virtual member still dispatches on the object, so this reaches the override
    // in _real.
    auto opened = (_real.*realOpen)(path, why);
    if (auto *file = std::get_if<std::unique_ptr<OpenedFile>>(&opened))
        return std::make_unique<File>(*this, path, std::move(*file));
    // A refusal by the real layer passes through as it came, not replaced by _openRefusal.
    return opened;
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> FaultInjector::open(const std::string &path,
                                                                               FailureCause &why)
{
    return wrap(Operation::Open, path, why, &FileServices::open);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> FaultInjector::openForReading(const std::string &path,
                                                                                         FailureCause &why)
{
    return wrap(Operation::OpenForReading, path, why, &FileServices::openForReading);
}

} // namespace x3f::testing
