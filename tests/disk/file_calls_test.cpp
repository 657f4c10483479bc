/*
 * Drives three small file helpers through tables of cases: cutting a name to a byte limit,
 * repeating an interrupted call, and removing a name only while it still stands for the file that
 * was made. The first two need no disk; a scripted call supplies errno and the results. The third
 * makes a fresh scratch folder for each row, records the identity of a new file, lets the row
 * change what stands at the name, and compares the folder before and after the removal. Each row
 * runs under its label, so a failure says which one it was.
 */
#include "disk/file_calls.h"
#include "disk/retry_after_signal.h"

#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::cutAtCharacterBoundary;
using disk::identityAt;
using disk::retryAfterSignal;
using disk::Identity;
using disk::unlinkIfOurs;
using testing::ScratchHome;

// A name shortened in the middle of a character would no longer be text: a
// file manager shows it as garbage, and some file systems refuse it.
TEST(CutAtCharacterBoundary, NeverSplitsAUtf8Character)
{
    struct Case {
        const char *label;
        std::string name;
        std::size_t most;
        // Both numbers count bytes, not characters. For "ab" plus the three-byte euro sign with
        // `most` 4, the limit falls after the second byte of the sign, so the cut goes back to 2.
        // A name shorter than the limit gives its own length.
        std::size_t expected;
    };
    const std::string u = "\xC3\xBC";          // ü, two bytes
    const std::string euro = "\xE2\x82\xAC";   // €, three bytes
    const std::string face = "\xF0\x9F\x98\x80"; // four bytes
    const Case cases[] = {
        {"ASCII, cut anywhere", "abcdef", 3, 3},
        {"short enough already", "abc", 10, 3},
        {"exactly the length", "a" + u, 3, 3},
        {"inside a two-byte character", "a" + u + "b", 2, 1},
        {"after a two-byte character", "a" + u + "b", 3, 3},
        {"inside a three-byte character", "ab" + euro, 4, 2},
        {"inside a four-byte character, at its last byte", "a" + face + "b", 4, 1},
        {"after a four-byte character", "a" + face + "b", 5, 5},
        {"between two characters", u + u, 2, 2},
        {"no character ends in reach", face, 3, 0},
        {"nothing wanted", "abc", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cutAtCharacterBoundary(c.name, c.most), c.expected);
    }
}

std::string readAll(const fs::path &path)
{
    // A path that cannot be opened reads as an empty string, with no failure of its own.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller renames or reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A call a signal interrupted is made again; any other failure is the
// call's answer, with its own errno.
TEST(RetryAfterSignal, CallsAgainOnlyWhileInterrupted)
{
    struct Case {
        const char *label;
        int interruptions;  // EINTR answers before the last one
        int lastErrno;      // 0: the last call succeeds
        // The interruptions plus the one call that settles it: two EINTR answers and then EBADF
        // make 3.
        int expectedCalls;
    };
    const Case cases[] = {
        {"not interrupted", 0, 0, 1},
        {"interrupted three times", 3, 0, 4},
        {"interrupted, then refused", 2, EBADF, 3},
        {"refused at once", 0, ENOSPC, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        int calls = 0;
        // Counts itself first, so with two interruptions calls 1 and 2 answer EINTR and call 3
        // gives the final answer. A success leaves errno as the interruptions set it, which is why
        // errno is compared only after a failure.
        const auto call = [&](int answer) -> long {
            ++calls;
            if (calls <= c.interruptions) {
                errno = EINTR;
                return -1;
            }
            if (c.lastErrno != 0) {
                errno = c.lastErrno;
                return -1;
            }
            return answer;
        };
        const long result = retryAfterSignal(call, 42);
        EXPECT_EQ(calls, c.expectedCalls);
        if (c.lastErrno == 0) {
            EXPECT_EQ(result, 42);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errno, c.lastErrno);
        }
    }
}

// What stands at the name when the caller comes to remove its file, and
// whether it must be gone afterwards.
TEST(UnlinkIfOurs, RemovesOnlyTheFileThatWasMade)
{
    struct Case {
        const char *label;
        void (*replace)(const fs::path &folder, const std::string &name); // after the file was made
        bool expected;
        // Apart from `expected`, because a file that is already gone counts as success although
        // nothing was removed.
        bool removed;
    };
    const Case cases[] = {
        {"still ours", [](const fs::path &, const std::string &) {}, true, true},
        {"already gone", [](const fs::path &folder, const std::string &name) { fs::remove(folder / name); }, true,
         false},
        {"another file renamed over it",
         [](const fs::path &folder, const std::string &name) {
             // Written beside our file and then renamed over it, so both exist for a moment and
             // cannot have the same inode number. Removing ours first could let the new file reuse
             // it.
             writeAll(folder / "theirs", "another run's file");
             fs::rename(folder / "theirs", folder / name);
         },
         false, false},
        {"a link to it in its place",
         [](const fs::path &folder, const std::string &name) {
             // Our file lives on as "moved", so following the link would lead to the right
             // identity. The expected refusal shows that the link itself is judged.
             fs::rename(folder / name, folder / "moved");
             fs::create_symlink(folder / "moved", folder / name);
         },
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchHome scratch;
        const fs::path folder = scratch.photos();
        const std::string name = ".IMG0001.X3F.x3f-timefix-AAAAAA";
        writeAll(folder / name, "our copy");
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Taken before `replace` runs, so it describes the file as it was made and not what the
        // row puts there.
        const std::optional<Identity> ours = identityAt(fd, name);
        ASSERT_TRUE(ours);
        c.replace(folder, name);
        // Does not follow a link, so a link at the name counts as standing there. `readAll` does
        // follow it and reads the file it leads to.
        const bool standsBefore = fs::exists(fs::symlink_status(folder / name));
        const std::string before = standsBefore ? readAll(folder / name) : "";

        EXPECT_EQ(unlinkIfOurs(fd, name, *ours), c.expected);
        ::close(fd);

        const bool standsAfter = fs::exists(fs::symlink_status(folder / name));
        EXPECT_EQ(standsAfter, standsBefore && !c.removed);
        if (standsAfter) {
            EXPECT_EQ(readAll(folder / name), before) << "what stands there now is left as it is";
        }
    }
}

} // namespace
} // namespace x3f
