#pragma once

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace x3f::testing {

// A temporary folder that is also HOME and the data home for as long as it
// lives, so that every file moved to the Trash lands in trashFiles() and
// never in the real user's Trash.
class ScratchHome {
public:
    ScratchHome()
        : _oldHome(variable("HOME")), _oldDataHome(variable("XDG_DATA_HOME"))
    {
        std::filesystem::create_directories(photos());
        std::filesystem::create_directories(dataHome());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    }
    ~ScratchHome()
    {
        restore("HOME", _oldHome);
        restore("XDG_DATA_HOME", _oldDataHome);
    }
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

    std::filesystem::path root() const { return _dir.path().toStdString(); }
    std::filesystem::path photos() const { return root() / "photos"; }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path trashFiles() const { return dataHome() / "Trash" / "files"; }

    // The names in `folder`; empty when it does not exist.
    static std::set<std::string> entries(const std::filesystem::path &folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    static std::optional<std::string> variable(const char *name)
    {
        const char *value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char *name, const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    QTemporaryDir _dir;
    std::optional<std::string> _oldHome;
    std::optional<std::string> _oldDataHome;
};

} // namespace x3f::testing
