#include "disk/temporary_file.h"

#include "tests/disk/posix_file_services_support.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    const fs::path path = scratch.photos() / (std::string(251, 'n') + ".X3F");
    const auto original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);
    PosixFileServices files;
    EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);
    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    EXPECT_EQ(ScratchHome::entries(scratch.photos()),
              (std::set<std::string>{path.filename().string(), std::string(251, 'n') + ".old"}));
}

} // namespace
} // namespace x3f
