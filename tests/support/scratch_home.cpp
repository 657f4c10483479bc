/*
 * Builds the folder tree first and then points the environment into it, saving each old value on
 * the way. The environment belongs to the whole process, so of two objects alive at once the later
 * one must go first, or the wrong values come back.
 */
#include "tests/support/scratch_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace x3f::testing {

namespace {

// Keeps an unset variable apart from one set to an empty value, so that restoreEnv() can remove
// the first and put back the second.
std::optional<std::string> getEnv(const char *name)
{
    if (const char *value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void restoreEnv(const char *name, const std::optional<std::string> &value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

ScratchHome::ScratchHome(Options options)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "x3f-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `pattern` holds the real path only after
    // this call.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder");
    _root = pattern;
    std::filesystem::create_directories(photos());
    // The home must exist: without it Qt takes the file's mount for foreign
    // and trashes into the mount's own .Trash-UID, outside this folder.
    std::filesystem::create_directories(home());
    if (options.createDataHome)
        std::filesystem::create_directories(dataHome());
    point("HOME", home());
    point("XDG_DATA_HOME", dataHome());
    // Made by the first record, as on an account that has never run a
    // desktop session.
    point("XDG_STATE_HOME", stateHome());
    if (options.withConfigHome) {
        std::filesystem::create_directories(configHome());
        point("XDG_CONFIG_HOME", configHome());
    }
    if (options.withRuntimeDir) {
        std::filesystem::create_directories(runtimeDir());
        // Replaces the mode outright, because the one create_directories gives depends on the
        // umask.
        std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        point("XDG_RUNTIME_DIR", runtimeDir());
    }
}

ScratchHome::~ScratchHome()
{
    // Undone newest first, so a variable pointed twice would end with its oldest value.
    for (auto it = _previous.rbegin(); it != _previous.rend(); ++it)
        restoreEnv(it->first, it->second);
    // A destructor must not throw, so a failed removal is dropped and the folder stays.
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
}

void ScratchHome::point(const char *name, const std::filesystem::path &folder)
{
    // The old value must be saved before setenv overwrites it.
    _previous.emplace_back(name, getEnv(name));
    ::setenv(name, folder.c_str(), 1);
}

std::set<std::string> ScratchHome::entries(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace x3f::testing
