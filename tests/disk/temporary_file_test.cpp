/*
 * Checks the names given to temporary copies from two sides. One test runs a whole conversion on a
 * file whose name leaves no room for anything longer. The other passes the name createTemporary
 * chose to madeFor, which must give back the original name, and then tries near misses, which must
 * give nullopt.
 */
#include "disk/temporary_file.h"

#include "tests/disk/posix_file_services_support.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::PosixFileServices;
using testing::convert;
using testing::ScratchHome;

TEST(PosixFileServices, AFileWithTheLongestNameIsCorrected)
{
    // The temporary copy's name, longer than the file's, is shortened to
    // what the file system takes.
    ScratchHome scratch;
    // 251 letters and the four bytes of .X3F make 255, the longest name the usual Linux file
    // systems take.
    const fs::path path = scratch.photos() / (std::string(251, 'n') + ".X3F");
    const auto original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);
    PosixFileServices files;
    EXPECT_EQ(convert(files, path, true), ConversionResult::Corrected);
    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    // The whole set is compared, so a temporary copy left behind fails this as surely as a missing
    // .old.
    EXPECT_EQ(ScratchHome::entries(scratch.photos()),
              (std::set<std::string>{path.filename().string(), std::string(251, 'n') + ".old"}));
}

TEST(TemporaryFile, ItsNameSaysWhichFileItWasMadeForAndNoOtherNameDoes)
{
    // A later run finds what an interrupted one left by these names alone,
    // before it checks who made them.
    ScratchHome scratch;
    const int folder = ::open(scratch.photos().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The last name contains the marker text itself, so madeFor must not stop at the first marker
    // it meets.
    for (const std::string forName : {"IMG0001.X3F", "IMG0001.old", "caf\xc3\xa9 .x3f-timefix-.X3F"}) {
        const auto made = disk::createTemporary(folder, forName);
        ASSERT_TRUE(made.ok()) << forName;
        EXPECT_EQ(disk::madeFor(made->name), forName) << made->name;
    }
    ::close(folder);
    // Near misses: ABCDE is one character short, ABCDE- has six but ends in a dash, and
    // .x3f-timefix-ABCDEF names no file before the marker.
    for (const std::string other : {"IMG0001.X3F", ".IMG0001.X3F", ".IMG0001.X3F.x3f-timefix-", ".x3f-timefix-ABCDEF",
                                    ".IMG0001.X3F.x3f-timefix-ABCDE", ".IMG0001.X3F.x3f-timefix-ABCDE-",
                                    "IMG0001.X3F.x3f-timefix-ABCDEF", ".IMG0001.X3F.x3f-timefiy-ABCDEF"})
        EXPECT_EQ(disk::madeFor(other), std::nullopt) << other;
}

} // namespace
} // namespace x3f
