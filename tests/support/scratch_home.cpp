#include "scratch_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace x3f::testing {

namespace {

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

ScratchFolder::ScratchFolder(bool createDataHome)
    : _oldHome(getEnv("HOME")), _oldDataHome(getEnv("XDG_DATA_HOME"))
{
    std::string pattern = (std::filesystem::temp_directory_path() / "x3f-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder");
    _root = pattern;
    std::filesystem::create_directories(photos());
    // The home must exist: without it Qt takes the file's mount for foreign
    // and trashes into the mount's own .Trash-UID, outside this folder.
    std::filesystem::create_directories(home());
    if (createDataHome)
        std::filesystem::create_directories(dataHome());
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
}

ScratchFolder::~ScratchFolder()
{
    restoreEnv("HOME", _oldHome);
    restoreEnv("XDG_DATA_HOME", _oldDataHome);
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
}

std::set<std::string> ScratchFolder::entries(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace x3f::testing
