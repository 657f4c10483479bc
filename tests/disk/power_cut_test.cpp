// One correction of three files (backup on) and its undo, every block write
// and flush of each recorded as the disk saw them, then the disk cut off at
// many moments: at each flush, after each write since it, and with some of
// those writes lost (a disk may reorder and drop what it was not told to
// flush). In every state the volume is mounted again as after a reboot and
// checked: each path holds the file as it was or the corrected file, each
// backup is whole, and the one not at its path can be restored from the
// Trash; a run that had ended survived it. Then the same run again must
// leave nothing behind: no hidden copy, no second Trash entry, no Trash
// entry that restores nothing.

#include "recorded_disk.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::RecordedDisk;
using testing::ScratchHome;

constexpr int photoCount = 3;

std::string shellQuoted(const fs::path &path)
{
    std::string text = "'";
    for (const char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

bool quietly(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The first line a command prints.
std::string outputOf(const std::string &command)
{
    std::string line;
    if (FILE *pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        ::pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string textOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A loop device on `file`, written around its page cache where it can be.
std::string attachLoop(const fs::path &file)
{
    std::string device = outputOf("losetup -f --show --direct-io=on " + shellQuoted(file));
    if (device.empty())
        device = outputOf("losetup -f --show " + shellQuoted(file));
    return device;
}

struct FileSystem {
    const char *name;
    const char *mkfs; // takes the image last
    const char *type;
    std::uint64_t size;
    bool checkedAtBoot; // no journal: a boot checks it before mounting it
};

void PrintTo(const FileSystem &system, std::ostream *out) { *out << system.name; }

// The volume as the test lays it out: the user's home on it, so that the
// photos, their Trash and the runs' records share the one disk.
struct Layout {
    fs::path top;
    fs::path home() const { return top / "home"; }
    fs::path photos() const { return home() / "Pictures"; }
    fs::path trash() const { return home() / ".local/share/Trash"; }
    fs::path photo(int i) const { return photos() / ("IMG000" + std::to_string(i + 1) + ".X3F"); }
    fs::path backup(int i) const { return photos() / ("IMG000" + std::to_string(i + 1) + ".old"); }
};

// Runs the command line on the volume's home with `arguments`; its exit
// status, or -1.
int runOn(const Layout &layout, const std::vector<std::string> &arguments, const fs::path &log)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const fs::path home = layout.home();
        if (::setenv("HOME", home.c_str(), 1) != 0 || ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1) != 0
            || ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1) != 0)
            ::_exit(126);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(126);
        std::vector<std::string> all{X3F_CLI_PATH, "-q"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the photos should be, in each of their two versions.
struct Versions {
    std::array<std::vector<std::uint8_t>, photoCount> original;
    std::array<std::vector<std::uint8_t>, photoCount> corrected;
};

enum class Act { Correction, Undo };

bool folderInLostAndFound(const fs::path &top)
{
    std::error_code error;
    for (fs::directory_iterator entry(top / "lost+found", error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_directory(error))
            return true;
    }
    return false;
}

// What is wrong with the volume: each path holds one of the two versions,
// each backup is the original, the other version is in the Trash under a
// .trashinfo that restores it to its path, and, when `finished`, every file
// is in the state the act leaves it in. With `settled`, nothing else either:
// one Trash entry per photo and no other file anywhere.
std::vector<std::string> wrongsIn(const Layout &layout, const Versions &versions, Act act, bool finished, bool settled)
{
    std::vector<std::string> wrongs;
    const auto expect = [&wrongs](bool holds, const std::string &what) {
        if (!holds)
            wrongs.push_back(what);
    };
    std::error_code error;
    // Every Trash entry: its bytes, and the path its .trashinfo restores it to.
    std::map<std::string, std::pair<std::vector<std::uint8_t>, std::string>> entries;
    const std::set<std::string> files = ScratchHome::entries(layout.trash() / "files");
    const std::set<std::string> infos = ScratchHome::entries(layout.trash() / "info");
    for (const std::string &name : infos) {
        const std::string info = textOf(layout.trash() / "info" / name);
        const auto path = info.find("\nPath=");
        const std::string entry = name.substr(0, name.size() - std::string(".trashinfo").size());
        const std::string restoresTo =
            path == std::string::npos ? std::string() : info.substr(path + 6, info.find('\n', path + 6) - path - 6);
        if (files.count(entry))
            entries[entry] = {testing::readBytes(layout.trash() / "files" / entry), restoresTo};
        else if (settled)
            wrongs.push_back("info/" + name + " restores nothing");
        if (settled && restoresTo.empty())
            wrongs.push_back("info/" + name + " names no path");
    }
    for (const std::string &name : files) {
        if (settled && !infos.count(name + ".trashinfo"))
            wrongs.push_back("files/" + name + " has no .trashinfo");
    }
    for (int i = 0; i < photoCount; ++i) {
        const std::string path = layout.photo(i).string();
        const std::vector<std::uint8_t> at = fs::is_regular_file(layout.photo(i), error)
            ? testing::readBytes(layout.photo(i)) : std::vector<std::uint8_t>();
        const bool original = at == versions.original[i];
        const bool corrected = at == versions.corrected[i];
        expect(original || corrected,
               path + " holds neither version");
        if (fs::exists(layout.backup(i), error))
            expect(testing::readBytes(layout.backup(i)) == versions.original[i], path + "'s backup is not whole");
        const std::vector<std::uint8_t> &away = original ? versions.corrected[i] : versions.original[i];
        // After an undo the corrected file is kept in the Trash too.
        const bool needsAway = !original || act == Act::Undo;
        int restorable = 0;
        for (const auto &[name, entry] : entries)
            restorable += entry.first == away && entry.second == path;
        if (needsAway && (original || corrected) && !(act == Act::Undo && corrected))
            expect(restorable >= 1, path + ": the version not at its path cannot be restored from the Trash");
        if (act == Act::Undo && corrected) {
            int originals = 0;
            for (const auto &[name, entry] : entries)
                originals += entry.first == versions.original[i] && entry.second == path;
            expect(originals >= 1, path + ": the original cannot be restored from the Trash");
        }
        if (finished)
            expect(act == Act::Correction ? corrected : original,
                   path + (act == Act::Correction ? " is not corrected" : " is not put back"));
        if (settled) {
            int named = 0;
            for (const auto &[name, entry] : entries)
                named += entry.second == path;
            expect(named == 1, path + " has " + std::to_string(named) + " Trash entries");
            expect(fs::exists(layout.backup(i), error) == (act == Act::Correction),
                   path + (act == Act::Correction ? " has no backup" : "'s backup is still there"));
        }
    }
    if (settled) {
        const std::set<std::string> photos = ScratchHome::entries(layout.photos());
        expect(photos.size() == std::size_t(act == Act::Correction ? 2 * photoCount : photoCount),
               "the folder holds " + ::testing::PrintToString(photos));
        std::set<std::string> atTop = ScratchHome::entries(layout.top);
        atTop.erase("home");
        // What the check at boot of a file system without a journal found
        // without a name is its own: files whose inode got to the disk
        // before their names (a copy being made, a folder just made).
        atTop.erase("lost+found");
        expect(atTop.empty(), "the volume also holds " + ::testing::PrintToString(atTop));
    }
    return wrongs;
}

// The states to replay: the writes each keeps, by index into `events`, and
// whether it holds everything flushed before the act ended. Every flush,
// each prefix of the writes after one, and random subsets of them; past
// `budget`, an even spread of the flushes and a random pick of the rest.
struct State {
    std::vector<std::size_t> writes;
    bool finished = false;
    std::string label;
};

std::vector<State> statesOf(const std::vector<RecordedDisk::Event> &events, std::size_t budget)
{
    std::mt19937 random(2027);
    std::vector<State> flushes;
    std::vector<State> others;
    std::vector<std::size_t> flushed;
    std::size_t lastFlush = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
        lastFlush = events[i].flush ? i : lastFlush;
    std::size_t flushCount = 0;
    std::size_t since = 0; // the first event after the last flush
    for (std::size_t i = 0; i <= events.size(); ++i) {
        if (i < events.size() && !events[i].flush)
            continue;
        // The writes between the last flush and this one.
        std::vector<std::size_t> pending;
        for (std::size_t j = since; j < i; ++j)
            pending.push_back(j);
        since = i + 1;
        const std::string at = "flush " + std::to_string(flushCount);
        flushes.push_back({flushed, false, "at " + at});
        for (std::size_t p = 1; p < pending.size(); ++p) {
            std::vector<std::size_t> kept = flushed;
            kept.insert(kept.end(), pending.begin(), pending.begin() + std::ptrdiff_t(p));
            others.push_back({kept, false, std::to_string(p) + " writes after " + at});
        }
        for (int subset = 0; subset < 3 && pending.size() > 1; ++subset) {
            std::vector<std::size_t> kept = flushed;
            for (const std::size_t write : pending) {
                if (random() % 2)
                    kept.push_back(write);
            }
            others.push_back({kept, false, "some of the writes after " + at});
        }
        flushed.insert(flushed.end(), pending.begin(), pending.end());
        if (i < events.size())
            ++flushCount;
        if (i == lastFlush && i < events.size())
            flushes.push_back({flushed, true, "at the act's last flush"});
    }
    std::vector<State> states;
    const std::size_t flushesKept = std::min(flushes.size(), std::max<std::size_t>(budget / 2, 2));
    for (std::size_t k = 0; k < flushesKept; ++k) {
        // Evenly spread, the first and the last flush always among them.
        const std::size_t index = flushesKept < 2 ? 0 : k * (flushes.size() - 1) / (flushesKept - 1);
        states.push_back(flushes[index]);
    }
    std::shuffle(others.begin(), others.end(), random);
    for (std::size_t k = 0; k < others.size() && states.size() < budget; ++k)
        states.push_back(others[k]);
    for (const State &state : flushes) {
        if (state.finished && std::none_of(states.begin(), states.end(), [](const State &s) { return s.finished; }))
            states.push_back(state);
    }
    return states;
}

std::size_t stateBudget()
{
    const char *wanted = std::getenv("X3F_POWER_CUT_STATES");
    return wanted && *wanted ? std::size_t(std::strtoul(wanted, nullptr, 10)) : 36;
}

class PowerCut : public ::testing::TestWithParam<FileSystem> {};

TEST_P(PowerCut, EveryStateOfACorrectionAndItsUndoIsSettledByTheNextRun)
{
    const FileSystem &system = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting file systems and loop devices needs root";
    if (!quietly(std::string("command -v ") + std::string(system.mkfs).substr(0, std::string(system.mkfs).find(' '))))
        GTEST_SKIP() << system.mkfs << " is not installed";
    ScratchHome scratch;
    const fs::path image = scratch.root() / "made.img";
    if (!quietly("truncate -s " + std::to_string(system.size) + " " + shellQuoted(image) + " && " + system.mkfs + " "
                 + shellQuoted(image)))
        GTEST_SKIP() << "cannot make the file system with " << system.mkfs;
    RecordedDisk disk(scratch.root() / "served", image, system.size);
    if (!disk.served())
        GTEST_SKIP() << disk.error();
    fs::remove(image);
    const Layout layout{scratch.root() / "volume"};
    fs::create_directories(layout.top);
    const fs::path log = scratch.root() / "log";
    // The volume's last writes at the end of the test are served from the
    // recording being replayed: it outlives the volume.
    RecordedDisk::Recording correction;
    RecordedDisk::Recording undo;

    // One loop device for the whole test: the volume keeps its device
    // number from the runs to their replays, as a disk does across a reboot.
    const std::string device = attachLoop(disk.disk());
    if (device.empty())
        GTEST_SKIP() << "cannot attach a loop device to a file over FUSE here";
    // Whatever stops the test, the volume goes before the loop device, and
    // the loop device before the disk it stands on.
    struct Detach {
        std::string device;
        fs::path top;
        ~Detach()
        {
            ::umount2(top.c_str(), MNT_DETACH);
            quietly("losetup -d " + device);
        }
    } detach{device, layout.top};
    // The check at boot runs only on a device no one holds; one it could
    // not run on would leave the state unchecked, so that fails the state.
    // Exit status 8 and above: the check did not run (4: errors left).
    const auto mount = [&] {
        if (system.checkedAtBoot) {
            const int checked = std::system(("e2fsck -fy " + device + " >/dev/null 2>&1").c_str());
            if (!WIFEXITED(checked) || WEXITSTATUS(checked) >= 4)
                return false;
        }
        return quietly(std::string("mount -t ") + system.type + " " + device + " " + shellQuoted(layout.top));
    };
    // Until the device can be opened for itself alone, the unmounted file
    // system still holds it and may write to it: the next state would be
    // served those writes, or mounted on the old one's cached folders.
    const auto released = [&] {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC); fd >= 0) {
                ::close(fd);
                return true;
            }
            ::usleep(25'000);
        }
        return false;
    };
    const auto unmount = [&] {
        if (::umount2(layout.top.c_str(), 0) != 0)
            ::umount2(layout.top.c_str(), MNT_DETACH);
        const bool free = released();
        // Nothing of one state is read from the cache in the next.
        quietly("blockdev --flushbufs " + device);
        return free;
    };

    // The photos, then the correction and the undo, recorded.
    if (!mount())
        GTEST_SKIP() << "cannot mount a " << system.type << " volume on a loop device over FUSE here";
    Versions versions;
    fs::create_directories(layout.photos());
    fs::create_directories(layout.home() / ".local/share");
    for (int i = 0; i < photoCount; ++i) {
        testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
        builder.rawDataBytes = 48 * 1024;
        builder.fillerSeed = std::uint32_t(i + 1);
        versions.original[i] = builder.build().bytes;
        testing::writeBytes(layout.photo(i), versions.original[i]);
    }
    ::sync();
    disk.startRecording();
    const int corrected = runOn(layout, {layout.photos().string()}, log);
    correction = disk.stopRecording();
    ASSERT_EQ(corrected, 0) << textOf(log);
    for (int i = 0; i < photoCount; ++i)
        versions.corrected[i] = testing::readBytes(layout.photo(i));
    ::sync();
    disk.startRecording();
    const int undone = runOn(layout, {"--undo"}, log);
    undo = disk.stopRecording();
    ASSERT_EQ(undone, 0) << textOf(log);
    ASSERT_TRUE(unmount()) << device << " is still held after its volume was unmounted";

    const std::size_t budget = stateBudget();
    std::size_t replayed = 0;
    std::size_t damaged = 0;
    std::vector<std::string> broken;
    for (const Act act : {Act::Correction, Act::Undo}) {
        const RecordedDisk::Recording &recording = act == Act::Correction ? correction : undo;
        const std::vector<RecordedDisk::Event> &events = recording.events;
        const char *actName = act == Act::Correction ? "correction" : "undo";
        ASSERT_GT(std::count_if(events.begin(), events.end(), [](const auto &e) { return e.flush; }), 3)
            << "the " << actName << " was recorded with too few flushes to have been seen";
        const std::vector<State> states = statesOf(events, budget);
        std::printf("%s: %zu events, %zu flushes, %zu states replayed\n", actName, events.size(),
                    std::size_t(std::count_if(events.begin(), events.end(), [](const auto &e) { return e.flush; })),
                    states.size());
        for (const State &state : states) {
            const std::string where = std::string(actName) + ", " + state.label + ": ";
            disk.replayState(recording, state.writes);
            quietly("blockdev --flushbufs " + device);
            ++replayed;
            if (!mount()) {
                broken.push_back(where + "the volume cannot be checked and mounted");
                continue;
            }
            // A folder the check at boot found without its name (the file
            // system without a journal lost a block of a folder written long
            // before): what is in it is the file system's loss, not a run's.
            if (system.checkedAtBoot && folderInLostAndFound(layout.top)) {
                ++damaged;
                ASSERT_TRUE(unmount()) << device << " is still held after its volume was unmounted";
                continue;
            }
            // X3F_POWER_CUT_SHOW=1 lists what a state that is found wrong
            // held before the run again and after it.
            const char *show = std::getenv("X3F_POWER_CUT_SHOW");
            const std::string listing = "find " + shellQuoted(layout.top) + " -printf '%i %n %s %p\\n' >>" + shellQuoted(log.string() + ".shown");
            if (show && *show)
                [[maybe_unused]] const int listed = std::system(("rm -f " + shellQuoted(log.string() + ".shown") + "; " + listing).c_str());
            for (const std::string &wrong : wrongsIn(layout, versions, act, state.finished, false))
                broken.push_back(where + wrong);
            const int again = runOn(layout, act == Act::Correction ? std::vector<std::string>{layout.photos().string()}
                                                                  : std::vector<std::string>{"--undo"},
                                    log);
            if (again != 0)
                broken.push_back(where + "the run again ended " + std::to_string(again) + ": " + textOf(log));
            const std::vector<std::string> left = wrongsIn(layout, versions, act, true, true);
            for (const std::string &wrong : left)
                broken.push_back(where + "after the run again, " + wrong);
            if (show && *show && !left.empty()) {
                [[maybe_unused]] const int listed = std::system(("cat " + shellQuoted(log) + " >>" + shellQuoted(log.string() + ".shown") + "; " + listing).c_str());
                std::printf("%s\n%s\n", where.c_str(), textOf(log.string() + ".shown").c_str());
            }
            ASSERT_TRUE(unmount()) << device << " is still held after its volume was unmounted";
        }
    }
    std::string listed;
    for (const std::string &wrong : broken)
        listed += wrong + "\n";
    std::printf("%zu states replayed, %zu of them damaged by the file system's own check\n", replayed, damaged);
    EXPECT_LE(damaged * 10, replayed) << "too many states were damaged by the file system's check to be tested";
    EXPECT_TRUE(broken.empty()) << broken.size() << " wrongs in " << replayed << " states:\n" << listed;
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, PowerCut,
    ::testing::Values(FileSystem{"ext4", "mkfs.ext4 -q -F", "ext4", 32u << 20, false},
                      FileSystem{"ext4_without_journal", "mkfs.ext4 -q -F -O ^has_journal", "ext4", 32u << 20, true},
                      FileSystem{"xfs", "mkfs.xfs -q -f", "xfs", 512u << 20, false},
                      FileSystem{"btrfs", "mkfs.btrfs -q -f", "btrfs", 256u << 20, false}),
    [](const ::testing::TestParamInfo<FileSystem> &system) { return std::string(system.param.name); });

} // namespace
} // namespace x3f
