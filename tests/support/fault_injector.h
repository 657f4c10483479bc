#pragma once

#include "core/file_services.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace x3f::testing {

// File services that pass every call to a real implementation (normally
// PosixFileServices on a temporary folder), except the operations a test has
// chosen to fail. A failure is what the real layer would report, with the
// step it names and the error the test chose (EIO unless told), and leaves
// what it would leave:
//   Open, OpenForReading  refused with openRefusal() (NotReadable unless set);
//                         nothing is opened
//   Read                  an empty image
//   MakeBackup            Failed; nothing is made
//   PrepareReplacement    fails; no temporary file is made
//   MoveToTrash           fails; no Trash entry is made (the temporary file
//                         goes when the file is closed)
//   Commit                fails, without renaming; closing the file then
//                         undoes its Trash entry and removes the temporary
//                         file, as after a real failed rename
//   FileWriteAccess       writeAccess() says the file may not be written
//   FolderWriteAccess     writeAccess() says nothing may be made in its folder
//
// Set faults and the hook before the code under test runs. Calls may then
// come from any thread: the counters are atomic, and the hook is called on
// the thread that makes the call.
class FaultInjector : public FileServices {
public:
    enum class Operation : std::size_t {
        Open,
        OpenForReading,
        Read,
        MakeBackup,
        PrepareReplacement,
        MoveToTrash,
        Commit,
        FileWriteAccess,
        FolderWriteAccess,
    };
    static constexpr std::size_t operationCount = 9;

    // Runs before the operation, before any fault is applied, with the path
    // the file was opened by. It may block or change the disk: a test that
    // wants another file swapped in at the path between two steps, or a
    // second run started on the same file, does it here. Exceptions thrown
    // from it reach the code under test, so don't.
    using Hook = std::function<void(Operation, const std::string &path)>;

    explicit FaultInjector(FileServices &real) : _real(real) {}

    // Fails `operation` for every path, or only for `path` when one is
    // given, with `error` (an errno) as the cause.
    void fail(Operation operation, std::string path = {}, int error = EIO);
    // What a failed Open or OpenForReading returns.
    void setOpenRefusal(ConversionResult code) { _openRefusal = code; }
    ConversionResult openRefusal() const { return _openRefusal; }
    void setHook(Hook hook) { _hook = std::move(hook); }

    // How many times `operation` was asked for, failed or not.
    int calls(Operation operation) const { return _calls[static_cast<std::size_t>(operation)].load(); }
    // Where the last PrepareReplacement was told its bytes differ from the
    // file; nullopt before the first.
    std::optional<ChangedRange> lastChangedRange() const
    {
        const std::lock_guard lock(_changedMutex);
        return _lastChanged;
    }

    using FileServices::open;
    using FileServices::openForReading;
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> open(const std::string &path,
                                                                    FailureCause &why) override;
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> openForReading(const std::string &path,
                                                                              FailureCause &why) override;
    void readAhead(const std::string &path) override { _real.readAhead(path); }

private:
    class File;

    using RealOpen = std::variant<std::unique_ptr<OpenedFile>, ConversionResult> (FileServices::*)(
        const std::string &, FailureCause &);
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> wrap(Operation operation, const std::string &path,
                                                                     FailureCause &why, RealOpen realOpen);

    // Counts the call, runs the hook and says whether to fail it: the cause
    // of the injected failure, or an empty one.
    FailureCause enter(Operation operation, const std::string &path);
    void recordChanged(ChangedRange changed);

    FileServices &_real;
    Hook _hook;
    ConversionResult _openRefusal = ConversionResult::NotReadable;
    std::map<std::pair<Operation, std::string>, int> _faults; // an empty path stands for every path
    std::array<std::atomic<int>, operationCount> _calls{};
    mutable std::mutex _changedMutex;
    std::optional<ChangedRange> _lastChanged;
};

} // namespace x3f::testing
