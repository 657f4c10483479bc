#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace x3f::testing {

// A temporary folder for one test, removed afterwards, with a home of its
// own: HOME and XDG_DATA_HOME point inside it for as long as it lives, so the
// Trash the code under test uses is scratch()/home/.local/share/Trash. The
// files under test go into photos().
class ScratchFolder {
public:
    // `createDataHome` false leaves the data folder missing, as on an account
    // that has never run a desktop session.
    explicit ScratchFolder(bool createDataHome = true);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &root() const { return _root; }
    std::filesystem::path photos() const { return _root / "photos"; }
    std::filesystem::path home() const { return _root / "home"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path trashFiles() const { return dataHome() / "Trash" / "files"; }

    // The names of the entries in `folder`; empty when it does not exist.
    static std::set<std::string> entries(const std::filesystem::path &folder);

private:
    std::filesystem::path _root;
    std::optional<std::string> _oldHome;
    std::optional<std::string> _oldDataHome;
};

} // namespace x3f::testing
