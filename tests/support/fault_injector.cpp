#include "fault_injector.h"

#include <fstream>

namespace x3f::testing {

// Commit goes through the injector so that it can be failed and hooked.
class FaultInjector::Replacement final : public PreparedReplacement {
public:
    Replacement(FaultInjector &owner, std::string path, std::unique_ptr<PreparedReplacement> real)
        : _owner(owner), _path(std::move(path)), _real(std::move(real))
    {
    }

    bool commit() override
    {
        if (_owner.enter(Operation::Commit, _path)) {
            _real.reset(); // discards the temporary file
            return false;
        }
        return _real && _real->commit();
    }

private:
    FaultInjector &_owner;
    std::string _path;
    std::unique_ptr<PreparedReplacement> _real;
};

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

bool FaultInjector::isReadable(const std::string &path)
{
    return !enter(Operation::IsReadable, path) && _real.isReadable(path);
}

bool FaultInjector::isWritable(const std::string &path)
{
    return !enter(Operation::IsWritable, path) && _real.isWritable(path);
}

bool FaultInjector::exists(const std::string &path)
{
    enter(Operation::Exists, path);
    return _real.exists(path);
}

std::vector<std::uint8_t> FaultInjector::readFile(const std::string &path)
{
    enter(Operation::ReadFile, path);
    return _real.readFile(path);
}

bool FaultInjector::copyFile(const std::string &source, const std::string &destination)
{
    if (!enter(Operation::CopyFile, source))
        return _real.copyFile(source, destination);
    const std::vector<std::uint8_t> bytes = _real.readFile(source);
    std::ofstream partial(destination, std::ios::binary | std::ios::trunc);
    partial.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
    return false;
}

bool FaultInjector::removeFile(const std::string &path)
{
    enter(Operation::RemoveFile, path);
    return _real.removeFile(path);
}

std::optional<TrashedFile> FaultInjector::moveToTrash(const std::string &path)
{
    if (enter(Operation::MoveToTrash, path))
        return std::nullopt;
    return _real.moveToTrash(path);
}

bool FaultInjector::restoreFromTrash(const TrashedFile &trashed)
{
    enter(Operation::RestoreFromTrash, trashed.originalPath);
    return _real.restoreFromTrash(trashed);
}

std::unique_ptr<PreparedReplacement> FaultInjector::prepareReplacement(const std::string &path,
                                                                      std::span<const std::uint8_t> bytes)
{
    if (enter(Operation::PrepareReplacement, path))
        return nullptr;
    auto real = _real.prepareReplacement(path, bytes);
    if (!real)
        return nullptr;
    return std::make_unique<Replacement>(*this, path, std::move(real));
}

} // namespace x3f::testing
