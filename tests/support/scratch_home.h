#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace x3f::testing {

// What a ScratchHome sets up besides HOME and XDG_DATA_HOME.
struct ScratchHomeOptions {
    // False leaves the data folder missing, as on an account that has never
    // run a desktop session.
    bool createDataHome = true;
    // Also points XDG_CONFIG_HOME at configHome(), where QSettings writes.
    bool withConfigHome = false;
    // Also points XDG_RUNTIME_DIR at runtimeDir(), readable by the owner only.
    bool withRuntimeDir = false;
};

// A temporary folder for one test (or one test program), removed afterwards,
// with a home of its own: HOME, XDG_DATA_HOME and XDG_STATE_HOME point inside
// it for as long as it lives, and are restored afterwards, so that every file
// moved to the Trash lands in trashFiles() and never in the real user's
// Trash, and every run's record in runsFolder(). The files
// under test go into photos().
class ScratchHome {
public:
    using Options = ScratchHomeOptions;

    // Throws std::runtime_error when the folder cannot be made.
    explicit ScratchHome(Options options = {});
    ~ScratchHome();
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

    const std::filesystem::path &root() const { return _root; }
    std::filesystem::path photos() const { return _root / "photos"; }
    std::filesystem::path home() const { return _root / "home"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path stateHome() const { return home() / ".local" / "state"; }
    std::filesystem::path runsFolder() const { return stateHome() / "x3f-timefix" / "runs"; }
    std::filesystem::path runtimeDir() const { return _root / "runtime"; }
    std::filesystem::path trashFiles() const { return dataHome() / "Trash" / "files"; }

    // The names of the entries in `folder`; empty when it does not exist.
    static std::set<std::string> entries(const std::filesystem::path &folder);

private:
    void point(const char *name, const std::filesystem::path &folder);

    std::filesystem::path _root;
    // Each variable set, with the value it had before; nullopt when unset.
    std::vector<std::pair<const char *, std::optional<std::string>>> _previous;
};

} // namespace x3f::testing
