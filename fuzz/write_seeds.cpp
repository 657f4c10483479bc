// Writes the fuzz target's seed corpus into the folder given as the only
// argument: well-formed files of every shape the builder makes, each also
// cut short at the structures the readers walk through.

#include "tests/support/x3f_fixture.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using x3f::testing::X3FBuilder;
using x3f::testing::X3FFile;

struct Seed {
    std::string name;
    X3FBuilder builder;
};

std::vector<Seed> seeds()
{
    std::vector<Seed> all;
    const auto add = [&](std::string name, auto change) {
        X3FBuilder b;
        b.rawDataBytes = 64;
        // Differs from the builder's TIME, so that a correction is due.
        b.exifDate = "2011:06:15 08:30:45";
        change(b);
        all.push_back({std::move(name), b});
    };
    add("valid", [](X3FBuilder &) {});
    add("little-endian-exif", [](X3FBuilder &b) { b.littleEndianExif = true; });
    add("no-preview", [](X3FBuilder &b) { b.withPreview = false; });
    add("no-exif-pointer", [](X3FBuilder &b) { b.withExifPointer = false; });
    add("no-digitized-date", [](X3FBuilder &b) { b.exifDate.reset(); });
    add("no-prop-entry", [](X3FBuilder &b) { b.withPropEntry = false; });
    add("already-correct", [](X3FBuilder &b) { b.exifDate = "2008:01:01 00:00:00"; });
    add("no-time", [](X3FBuilder &b) { b.properties = {{u"CAMMANUF", u"SIGMA"}}; });
    add("no-properties", [](X3FBuilder &b) { b.properties.clear(); });
    add("short-time", [](X3FBuilder &b) { b.properties = {{u"TIME", u"119914560"}}; });
    add("invalid-date", [](X3FBuilder &b) { b.exifDate = "2009:02:30 12:00:00"; });
    add("early-date", [](X3FBuilder &b) { b.exifDate = "2007:12:31 23:59:59"; });
    add("unset-clock", [](X3FBuilder &b) { b.exifDate = "    :  :     :  :  "; });
    add("preview-last", [](X3FBuilder &b) { b.lastPart = x3f::testing::LastPart::Preview; });
    add("ifd0-further-on", [](X3FBuilder &b) { b.ifd0Offset = 24; });
    add("after-2106", [](X3FBuilder &b) { b.exifDate = "2150:01:01 00:00:00"; });
    // A 4.x file: a 768-byte header and no PROP section.
    add("quattro", [](X3FBuilder &b) {
        b.fileVersion = 0x00040001;
        b.withPropSection = false;
        b.littleEndianExif = true;
    });
    // The TIME value runs to the last byte, so its patch would not fit.
    add("time-at-end", [](X3FBuilder &b) {
        b.properties = {{u"CAMMANUF", u"SIGMA"}, {u"TIME", u"1199145600"}};
        b.lastPart = x3f::testing::LastPart::PropertySection;
        b.terminateLastValue = false;
    });
    return all;
}

void write(const std::filesystem::path &folder, const std::string &name, const std::vector<std::uint8_t> &bytes)
{
    x3f::testing::writeBytes(folder / (name + ".x3f"), bytes);
}

// Cut points inside each structure, so that the corpus starts with files
// whose reads run off the end at every stage.
std::vector<std::pair<std::string, std::uint64_t>> cuts(const X3FFile &file)
{
    const auto &l = file.layout;
    std::vector<std::pair<std::string, std::uint64_t>> points{
        {"in-directory", l.directoryOffset + 16},
        {"before-pointer", file.bytes.size() - 2},
        {"in-properties", l.propSectionOffset + 30},
    };
    if (l.timeValueOffset)
        points.push_back({"in-time", l.timeValueOffset + 10});
    if (l.jpegOffset) {
        points.push_back({"in-ifd0", l.ifd0Offset + 6});
        points.push_back({"in-exif-ifd", l.exifIfdOffset + 4});
        if (l.dateTextOffset)
            points.push_back({"in-date", l.dateTextOffset + 8});
    }
    return points;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        int count = 0;
        for (const Seed &seed : seeds()) {
            const X3FFile file = seed.builder.build();
            write(folder, seed.name, file.bytes);
            ++count;
            for (const auto &[where, length] : cuts(file)) {
                if (length >= file.bytes.size())
                    continue;
                write(folder, seed.name + "-cut-" + where,
                      std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.begin() + std::ptrdiff_t(length)));
                ++count;
            }
        }
        std::printf("%d seeds written to %s\n", count, folder.c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
