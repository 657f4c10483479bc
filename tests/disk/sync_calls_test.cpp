// The syncs of one correction, in order, as strace sees the command line
// make them, on each kind of volume: one commit before the replace on an
// ext4 with a journal, a sync for each file and folder everywhere else.
// A sync added there, or one lost here, fails.

#include "scratch_volume.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::ScratchVolume;

// Runs the command line under strace on `folder`, its home at `home`, its
// output in `log`, with strace's `more` options; its exit status, or -1
// when it did not exit.
int straced(const fs::path &folder, const fs::path &home, const fs::path &trace, const fs::path &log,
            const std::vector<std::string> &more = {})
{
    std::vector<std::string> arguments = {"strace", "-f", "-y", "-qq", "-o", trace.string(), "-e",
                                          "trace=fsync,fdatasync,sync_file_range,renameat2"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {X3F_CLI_PATH, "-q", folder.string()});
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The sanitizers' leak check stops the threads with ptrace, which a
        // traced program cannot. A home not set would be the real user's.
        if (::setenv("ASAN_OPTIONS", "detect_leaks=0", 1) != 0 || ::setenv("HOME", home.c_str(), 1) != 0
            || ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1) != 0
            || ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1) != 0)
            ::_exit(126);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(126);
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = -1;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string textOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// strace missing (exec failed), or this system does not let it trace.
bool cannotTrace(int status, const fs::path &log)
{
    return status == 127 || textOf(log).find("PTRACE_TRACEME") != std::string::npos;
}

std::vector<std::string> linesOf(const fs::path &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One traced call as "what path": the path relative to `root`, the hidden
// names' random part and the run record's name left out.
std::string described(const std::string &line, const fs::path &root)
{
    static const std::regex call(R"(^\d+ +(\w+)\(\d+<([^>]*)>(.*)$)");
    static const std::regex hidden(R"(\.x3f-timefix-[A-Za-z0-9]+)");
    static const std::regex record(R"(/runs/[^/]+$)");
    std::smatch parts;
    if (!std::regex_match(line, parts, call))
        return "? " + line;
    const std::string name = parts[1];
    std::string path = fs::path(parts[2].str()).lexically_relative(root).string();
    path = std::regex_replace(std::regex_replace(path, hidden, ".*"), record, "/runs/RUN");
    const std::string rest = parts[3];
    if (name == "sync_file_range")
        return (rest.find("WAIT_AFTER") != std::string::npos ? "wait " : "start ") + path;
    if (name == "renameat2") {
        if (rest.find("RENAME_EXCHANGE") != std::string::npos)
            return "exchange";
        static const std::regex to(R"(, \d+<[^>]*>, \"([^\"]*)\")");
        std::smatch target;
        return std::regex_search(rest, target, to) ? "rename to " + target[1].str() : "rename " + rest;
    }
    return name + " " + path;
}

enum class Kind { Ext4, Ext4WithoutJournal, Fat, Tmpfs };

TEST(SyncCalls, OneCorrectionSyncsWhatItsFileSystemNeedsAndNoMore)
{
    const std::string trash = "volume/.Trash-" + std::to_string(::geteuid());
    // Each a file system that may put a later change on disk before an
    // earlier one: the copies and their names are on disk before the Trash
    // is touched. The folders made for the first record are synced into
    // their parents.
    const std::vector<std::string> eachFile = {
        "start volume/DCIM/.IMG0001.old.*",
        "start volume/DCIM/.IMG0001.X3F.*",
        "fsync volume/DCIM/.IMG0001.old.*",
        "rename to IMG0001.old",
        "fsync volume/DCIM/.IMG0001.X3F.*",
        "fsync volume/DCIM",
        "fsync home/.local",
        "fsync home/.local/state",
        "fsync home/.local/state/x3f-timefix",
        "fsync home/.local/state/x3f-timefix/runs",
        "wait home/.local/state/x3f-timefix/runs/RUN",
        "fsync " + trash + "/info/IMG0001.X3F.trashinfo",
        "fsync volume",
        "fsync " + trash,
        "fsync " + trash + "/info",
        "fsync " + trash + "/files",
        "fdatasync home/.local/state/x3f-timefix/runs/RUN",
        "exchange",
        "fsync volume/DCIM",
    };
    struct Case {
        const char *name;
        Kind kind;
        bool homeOnVolume;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"ext4 with a journal", Kind::Ext4, false,
         {
             "start volume/DCIM/.IMG0001.old.*",
             "start volume/DCIM/.IMG0001.X3F.*",
             "fsync home/.local",
             "fsync home/.local/state",
             "fsync home/.local/state/x3f-timefix",
             "fsync home/.local/state/x3f-timefix/runs",
             "wait volume/DCIM/.IMG0001.old.*",
             "wait volume/DCIM/.IMG0001.X3F.*",
             "wait home/.local/state/x3f-timefix/runs/RUN",
             "wait " + trash + "/info/IMG0001.X3F.trashinfo",
             "fsync " + trash + "/info", // the one commit: backup, copy, entry
             "rename to IMG0001.old",
             "fdatasync home/.local/state/x3f-timefix/runs/RUN", // another file system
             "exchange",
             "fsync volume/DCIM",
         }},
        {"ext4 with a journal, the home on it", Kind::Ext4, true,
         {
             "start volume/DCIM/.IMG0001.old.*",
             "start volume/DCIM/.IMG0001.X3F.*",
             "fsync volume/home/.local",
             "fsync volume/home/.local/state",
             "fsync volume/home/.local/state/x3f-timefix",
             "fsync volume/home/.local/state/x3f-timefix/runs",
             "wait volume/DCIM/.IMG0001.old.*",
             "wait volume/DCIM/.IMG0001.X3F.*",
             "wait volume/home/.local/state/x3f-timefix/runs/RUN",
             "wait volume/home/.local/share/Trash/info/IMG0001.X3F.trashinfo",
             "fsync volume/home/.local/share/Trash/info", // the record too
             "rename to IMG0001.old",
             "exchange",
             "fsync volume/DCIM",
         }},
        {"ext4 without a journal", Kind::Ext4WithoutJournal, false, eachFile},
        {"tmpfs, as any file system not known", Kind::Tmpfs, false, eachFile},
        // No hard links: the file leaves its path for the Trash, once the
        // backup, the copy, the record's entry and the .trashinfo are on disk.
        {"FAT", Kind::Fat, false,
         {
             "start volume/DCIM/.IMG0001.old.*",
             "start volume/DCIM/.IMG0001.X3F.*",
             "fsync volume/DCIM/.IMG0001.old.*",
             "rename to IMG0001.old",
             "fsync volume/DCIM/.IMG0001.X3F.*",
             "fsync volume/DCIM",
             "fsync home/.local",
             "fsync home/.local/state",
             "fsync home/.local/state/x3f-timefix",
             "fsync home/.local/state/x3f-timefix/runs",
             "fdatasync home/.local/state/x3f-timefix/runs/RUN",
             "fsync " + trash + "/info/IMG0001.X3F.trashinfo",
             "fsync volume",
             "fsync " + trash,
             "fsync " + trash + "/info",
             "rename to IMG0001.X3F",
             "fsync " + trash + "/files",
             "fsync volume/DCIM",
             "rename to IMG0001.X3F",
             "fsync volume/DCIM",
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path top = scratch.root() / "volume";
        std::optional<ScratchVolume> volume;
        switch (c.kind) {
        case Kind::Ext4:
            volume.emplace(ScratchVolume::ext4Image(scratch.root() / "volume.img", top));
            break;
        case Kind::Ext4WithoutJournal:
            volume.emplace(ScratchVolume::loopImage(scratch.root() / "volume.img", top,
                                                    "mkfs.ext4 -q -F -O ^has_journal", 32u << 20));
            break;
        case Kind::Fat:
            volume.emplace(ScratchVolume::fatCard(scratch.root() / "volume.img", top));
            break;
        case Kind::Tmpfs:
            volume.emplace(ScratchVolume::tmpfs(top, "size=8m,mode=0755"));
            break;
        }
        if (!volume->mounted()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << volume->error() << "\n";
            continue;
        }
        fs::create_directories(top / "DCIM");
        testing::writeBytes(top / "DCIM/IMG0001.X3F", testing::X3FBuilder::needingCorrection().build().bytes);
        const fs::path home = c.homeOnVolume ? top / "home" : scratch.home();
        const fs::path trace = scratch.root() / "trace";
        const fs::path log = scratch.root() / "log";
        const int status = straced(top / "DCIM", home, trace, log);
        if (cannotTrace(status, log))
            GTEST_SKIP() << "strace cannot run here: " << textOf(log);
        ASSERT_EQ(status, 0) << textOf(log);
        std::vector<std::string> seen;
        for (const std::string &line : linesOf(trace))
            seen.push_back(described(line, scratch.root()));
        EXPECT_EQ(seen, c.expected);
    }
}

// The one commit failing (strace makes info/'s sync fail) stops the
// correction with its cause, and leaves the photo as it was at its path,
// with nothing in the Trash and no copy beside it; the backup stays, whole.
TEST(SyncCalls, AFailedCommitIsToldAndUndoesTheCorrection)
{
    ScratchHome scratch;
    const fs::path top = scratch.root() / "volume";
    const ScratchVolume volume = ScratchVolume::ext4Image(scratch.root() / "volume.img", top);
    if (!volume.mounted())
        GTEST_SKIP() << volume.error();
    const fs::path photo = top / "DCIM/IMG0001.X3F";
    fs::create_directories(photo.parent_path());
    const testing::X3FFile original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(photo, original.bytes);
    const fs::path log = scratch.root() / "log";
    const std::string infoFolder = (top / (".Trash-" + std::to_string(::geteuid())) / "info").string();
    // The folders made for the run's first record, and the record's folder,
    // are synced first, when the record is made.
    const int status = straced(photo.parent_path(), scratch.home(), scratch.root() / "trace", log,
                               {"-e", "inject=fsync:error=EIO:when=5"});
    if (cannotTrace(status, log))
        GTEST_SKIP() << "strace cannot run here: " << textOf(log);
    ASSERT_NE(status, -1);
    const std::vector<std::string> calls = linesOf(scratch.root() / "trace");
    ASSERT_GE(calls.size(), 8u);
    ASSERT_NE(calls.back().find("fsync"), std::string::npos) << calls.back();
    bool injected = false;
    for (const std::string &line : calls)
        injected = injected || (line.find("fsync(") != std::string::npos && line.find(infoFolder + ">") != std::string::npos
                                && line.find("(INJECTED)") != std::string::npos);
    ASSERT_TRUE(injected) << ::testing::PrintToString(calls);

    EXPECT_EQ(status, 1) << textOf(log);
    EXPECT_NE(textOf(log).find("the disk reported an input/output error while saving the folder to the disk"),
              std::string::npos)
        << textOf(log);
    EXPECT_TRUE(testing::readBytes(photo) == original.bytes);
    EXPECT_TRUE(testing::readBytes(top / "DCIM/IMG0001.old") == original.bytes);
    EXPECT_EQ(ScratchHome::entries(top / "DCIM"), (std::set<std::string>{"IMG0001.X3F", "IMG0001.old"}));
    EXPECT_TRUE(ScratchHome::entries(infoFolder).empty());
    EXPECT_TRUE(ScratchHome::entries(infoFolder + "/../files").empty());
}

// A Trash that is another user's stops the correction with its own words,
// and the backup stays; its folder's sync failing (strace makes it fail) is
// said too, since the backup's name may then not survive a power cut.
TEST(SyncCalls, AKeptBackupWhoseFolderCannotBeSyncedIsSaid)
{
    ScratchHome scratch;
    const fs::path top = scratch.root() / "volume";
    const ScratchVolume volume = ScratchVolume::tmpfs(top, "size=8m,mode=0755");
    if (!volume.mounted())
        GTEST_SKIP() << volume.error();
    const fs::path photo = top / "DCIM/IMG0001.X3F";
    fs::create_directories(photo.parent_path());
    const testing::X3FFile original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(photo, original.bytes);
    const fs::path foreignTrash = top / (".Trash-" + std::to_string(::geteuid()));
    fs::create_directory(foreignTrash);
    ASSERT_EQ(::chown(foreignTrash.c_str(), testing::otherUser, testing::otherGroup), 0);
    const fs::path log = scratch.root() / "log";
    // The backup's own sync, the corrected copy's and their folder's before
    // the Trash is tried, then the kept backup's folder's.
    const int status = straced(photo.parent_path(), scratch.home(), scratch.root() / "trace", log,
                               {"-e", "inject=fsync:error=EIO:when=4"});
    if (cannotTrace(status, log))
        GTEST_SKIP() << "strace cannot run here: " << textOf(log);
    std::vector<std::string> syncs;
    for (const std::string &line : linesOf(scratch.root() / "trace"))
        if (line.find(" fsync(") != std::string::npos)
            syncs.push_back(line);
    ASSERT_GE(syncs.size(), 4u);
    ASSERT_NE(syncs[3].find("<" + (top / "DCIM").string() + ">"), std::string::npos) << syncs[3];
    ASSERT_NE(syncs[3].find("(INJECTED)"), std::string::npos) << syncs[3];

    EXPECT_EQ(status, 1) << textOf(log);
    const std::string said = textOf(log);
    EXPECT_NE(said.find(photo.string()
                        + " could not be backed up or moved to the Trash. (the Trash on this disk is not used: its "
                          "folder belongs to another user; the backup IMG0001.old was kept)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find((top / "DCIM/IMG0001.old").string()
                        + " was kept as the backup, but its folder could not be synced: it may not survive a power "
                          "cut."),
              std::string::npos)
        << said;
    EXPECT_TRUE(testing::readBytes(photo) == original.bytes);
    EXPECT_TRUE(testing::readBytes(top / "DCIM/IMG0001.old") == original.bytes);
}

} // namespace
} // namespace x3f
