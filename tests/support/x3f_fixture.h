#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace x3f::testing {

// Where the builder put things, so that a test can corrupt exactly one field.
struct X3FLayout {
    std::uint64_t jpegOffset = 0;      // FF D8 of the preview; 0 when there is none
    std::uint64_t jpegLength = 0;      // from FF D8 to FF D9, both included
    std::uint64_t tiffOffset = 0;      // T, the start of the TIFF structure
    std::uint64_t ifd0Offset = 0;
    std::uint64_t exifIfdOffset = 0;
    std::uint64_t dateTextOffset = 0;
    std::uint64_t propSectionOffset = 0;  // SECpOffsetAddr
    std::uint64_t directoryOffset = 0;    // "SECd"
    std::uint64_t timeValueOffset = 0;    // first unit of the TIME value; 0 when there is none
};

// Which structure the builder writes last, so that a test can cut the file
// inside it without losing the others.
enum class LastPart { Directory, PropertySection, Preview };

struct X3FFile {
    std::vector<std::uint8_t> bytes;
    X3FLayout layout;
};

// Writes small but structurally faithful X3F files: the header its version
// calls for, an image section holding a JPEG preview (a real 8x8 baseline
// JPEG whose first segment is an APP1 Exif block: IFD0, then the Exif IFD,
// then DateTimeDigitized), a PROP section of UTF-16LE strings, and the section
// directory near the end, followed by the pointer to it. Each section starts
// on a four-byte boundary and its length counts its padding, as a camera
// writes it; a general metadata reader takes the file for a camera's.
struct X3FBuilder {
    std::vector<std::pair<std::u16string, std::u16string>> properties{
        {u"CAMMANUF", u"SIGMA"}, {u"TIME", u"1199145600"}, {u"CAMMODEL", u"SIGMA SD14"}};
    // DateTimeDigitized; nullopt leaves the entry out of the Exif IFD.
    std::optional<std::string> exifDate = std::string("2008:01:01 00:00:00");
    bool withPreview = true;
    // The preview as an uncompressed 8-bit RGB thumbnail, no JPEG and so no
    // Exif block, as the SD9 and SD10 write it.
    bool rgbPreview = false;
    bool withExifPointer = true;
    bool littleEndianExif = false;
    // Where the TIFF header puts IFD0, from the start of the TIFF structure:
    // 8, as cameras write it, or further on, zeros between.
    std::uint32_t ifd0Offset = 8;
    bool withPropEntry = true;
    // Off, neither the PROP section nor its entry is written, as in the
    // files of the X3F 4.x cameras.
    bool withPropSection = true;
    std::uint32_t rawDataBytes = 256;  // filler standing in for the raw image data
    std::uint32_t fillerSeed = 1;
    // The raw data after the preview, as a camera writes it, so that the
    // backward search for the Exif block crosses all of it.
    bool rawDataAfterPreview = false;
    // Normally the directory and the pointer to it end the file; the property
    // section or the preview can be moved after them.
    LastPart lastPart = LastPart::Directory;
    // Leaves out the zero unit after the last property's value.
    bool terminateLastValue = true;
    // The version the header declares, and so its size: 40 bytes for 2.0, 232
    // for 2.1 and 2.2 (white balance label and extended data), 264 for 2.3
    // (the scene capture type as well), 424 for 3.0 (64 extended data types
    // and values), 768 for 4.x.
    std::uint32_t fileVersion = 0x00020002;
    // The model that a camera-like file's Exif block names.
    std::string cameraModel = "SIGMA SD14";
    // Everything a camera writes around the parts the product reads: the raw
    // data in an image section of its own after the preview, a CAMF section,
    // all four in the directory in the order of their data, and an Exif
    // block with a camera's usual IFD0 and Exif IFD entries (DateTimeOriginal
    // then equals DateTimeDigitized). Off, the file is the smallest one
    // with every part, which the hostile cases cut and point into.
    bool cameraLike = false;

    X3FFile build() const;
    X3FLayout write(const std::filesystem::path &path) const;

    // Convenience: a builder whose TIME already equals the Exif date.
    static X3FBuilder withTime(std::u16string time);
    // The default builder with a TIME of 1199149999, later than the Exif
    // date, so that a run corrects it to correctedDigits.
    static X3FBuilder needingCorrection();
    // A camera-like file (see cameraLike) with a camera's properties and 2 MiB
    // of raw data, whose TIME of 1199149999 a run corrects to correctedDigits.
    static X3FBuilder fromCamera();
    // A camera-like file of the generation whose header declares `version`
    // (see x3fGenerations), laid out as its cameras write it, with a TIME of
    // 1199149999 where the generation keeps one and 64 KiB of raw data.
    static X3FBuilder ofGeneration(std::uint32_t version, bool littleEndianExif = false);
};

// The header versions of the X3F generations, each with a camera that
// writes it: 2.0 and 2.2 keep a TIME but have no Exif preview, 2.3 and 3.0
// keep both, and 4.x keep no properties at all.
struct X3FGeneration {
    std::uint32_t version;
    const char *model; // as the camera names itself
};
inline constexpr X3FGeneration x3fGenerations[] = {
    {0x00020000, "SIGMA SD9"},        {0x00020002, "SIGMA SD10"},     {0x00020003, "SIGMA DP2"},
    {0x00030000, "SIGMA DP2 Merrill"}, {0x00040001, "SIGMA dp2 Quattro"}, {0x00040002, "SIGMA sd Quattro"},
};

// The TIME digits a correction writes into a builder's file: its Exif date,
// 2008-01-01 00:00:00.
inline constexpr char correctedDigits[] = "1199145600";

std::vector<std::uint8_t> readBytes(const std::filesystem::path &path);
void writeBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes);

// The TIME digits as the file at `path` now holds them: the low bytes of the
// ten UTF-16LE units from `valueOffset` (a layout's timeValueOffset), fewer
// when the file ends first.
std::string timeDigitsAt(const std::filesystem::path &path, std::uint64_t valueOffset);

} // namespace x3f::testing
