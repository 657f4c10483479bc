#include "tests/support/fault_injector.h"

namespace x3f::testing {

// Every step of an opened file goes through the injector so that it can be
// failed and hooked.
class FaultInjector::File final : public OpenedFile {
public:
    File(FaultInjector &owner, std::string path, std::unique_ptr<OpenedFile> real)
        : _owner(owner), _path(std::move(path)), _real(std::move(real))
    {
    }

    FileImage read() override { return _owner.enter(Operation::Read, _path) ? FileImage() : _real->read(); }

    Backup makeBackup() override
    {
        return _owner.enter(Operation::MakeBackup, _path) ? Backup::Failed : _real->makeBackup();
    }

    bool prepareReplacement(std::span<const std::uint8_t> bytes, ChangedRange changed) override
    {
        _owner.recordChanged(changed);
        return !_owner.enter(Operation::PrepareReplacement, _path) && _real->prepareReplacement(bytes, changed);
    }

    bool moveToTrash() override { return !_owner.enter(Operation::MoveToTrash, _path) && _real->moveToTrash(); }

    bool commit() override { return !_owner.enter(Operation::Commit, _path) && _real->commit(); }

private:
    FaultInjector &_owner;
    std::string _path;
    std::unique_ptr<OpenedFile> _real;
};

void FaultInjector::recordChanged(ChangedRange changed)
{
    const std::lock_guard lock(_changedMutex);
    _lastChanged = changed;
}

void FaultInjector::fail(Operation operation, std::string path)
{
    _faults.emplace(operation, std::move(path));
}

bool FaultInjector::enter(Operation operation, const std::string &path)
{
    ++_calls[static_cast<std::size_t>(operation)];
    if (_hook)
        _hook(operation, path);
    return _faults.contains({operation, std::string()}) || _faults.contains({operation, path});
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult>
FaultInjector::wrap(Operation operation, const std::string &path,
                    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> (FileServices::*realOpen)(const std::string &))
{
    if (enter(operation, path))
        return _openRefusal;
    auto opened = (_real.*realOpen)(path);
    if (auto *file = std::get_if<std::unique_ptr<OpenedFile>>(&opened))
        return std::make_unique<File>(*this, path, std::move(*file));
    return opened;
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> FaultInjector::open(const std::string &path)
{
    return wrap(Operation::Open, path, &FileServices::open);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> FaultInjector::openForReading(const std::string &path)
{
    return wrap(Operation::OpenForReading, path, &FileServices::openForReading);
}

} // namespace x3f::testing
