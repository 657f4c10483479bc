#pragma once

#include "file_services.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace x3f::testing {

// File services that pass every call to a real implementation (normally
// QtFileServices on a temporary folder), except the operations a test has
// chosen to fail. A failure is what the disk could really do:
//   IsReadable, IsWritable   answer false
//   CopyFile                 leaves the first half of the source at the
//                            destination, as a copy cut short by a full disk
//                            would, then reports failure
//   MoveToTrash              reports failure; the file stays at its path
//   PrepareReplacement       returns nullptr and leaves nothing behind
//   Commit                   reports failure; the temporary file is discarded
//                            and the target path is not written
// The other operations (Exists, ReadFile, RemoveFile, RestoreFromTrash) can be watched through
// the hook and counted, but are never failed.
//
// Set faults and the hook before the code under test runs. Calls may then
// come from any thread: the counters are atomic, and the hook is called on
// the thread that makes the call.
class FaultInjector : public FileServices {
public:
    enum class Operation : std::size_t {
        IsReadable,
        IsWritable,
        Exists,
        ReadFile,
        CopyFile,
        RemoveFile,
        MoveToTrash,
        RestoreFromTrash,
        PrepareReplacement,
        Commit,
    };
    static constexpr std::size_t operationCount = 10;

    // Runs before the operation, before any fault is applied, with the path
    // the operation is about (the source for CopyFile, the target for
    // PrepareReplacement and Commit). It may block: a test that wants a file
    // held mid-way (say, inside MoveToTrash while it asks the run to stop)
    // waits in the hook until it releases it. Exceptions thrown from it reach
    // the code under test, so don't.
    using Hook = std::function<void(Operation, const std::string &path)>;

    explicit FaultInjector(FileServices &real) : _real(real) {}

    // Fails `operation` for every path, or only for `path` when one is given.
    void fail(Operation operation, std::string path = {});
    void setHook(Hook hook) { _hook = std::move(hook); }

    // How many times `operation` was asked for, failed or not.
    int calls(Operation operation) const { return _calls[static_cast<std::size_t>(operation)].load(); }

    bool isReadable(const std::string &path) override;
    bool isWritable(const std::string &path) override;
    bool exists(const std::string &path) override;
    std::vector<std::uint8_t> readFile(const std::string &path) override;
    bool copyFile(const std::string &source, const std::string &destination) override;
    bool removeFile(const std::string &path) override;
    std::optional<TrashedFile> moveToTrash(const std::string &path) override;
    bool restoreFromTrash(const TrashedFile &trashed) override;
    std::unique_ptr<PreparedReplacement> prepareReplacement(const std::string &path,
                                                            std::span<const std::uint8_t> bytes) override;

private:
    class Replacement;

    // Counts the call, runs the hook and says whether to fail it.
    bool enter(Operation operation, const std::string &path);

    FileServices &_real;
    Hook _hook;
    std::set<std::pair<Operation, std::string>> _faults; // an empty path stands for every path
    std::array<std::atomic<int>, operationCount> _calls{};
};

} // namespace x3f::testing
