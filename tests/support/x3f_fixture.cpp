#include "tests/support/x3f_fixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace x3f::testing {

namespace {

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    std::uint64_t size() const { return bytes.size(); }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void le16(std::uint16_t v) { u8(std::uint8_t(v)); u8(std::uint8_t(v >> 8)); }
    void le32(std::uint32_t v) { le16(std::uint16_t(v)); le16(std::uint16_t(v >> 16)); }
    void be16(std::uint16_t v) { u8(std::uint8_t(v >> 8)); u8(std::uint8_t(v)); }
    void be32(std::uint32_t v) { be16(std::uint16_t(v >> 16)); be16(std::uint16_t(v)); }
    void ascii(const std::string &s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void setLe32(std::uint64_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = std::uint8_t(v >> (8 * i));
    }
};

// A Exif block is written as its TIFF form in either byte order.
struct TiffWriter {
    Writer &w;
    std::uint64_t tiff;
    bool little;
    void u16(std::uint16_t v) { little ? w.le16(v) : w.be16(v); }
    void u32(std::uint32_t v) { little ? w.le32(v) : w.be32(v); }
    void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
    {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }
    std::uint32_t here() const { return std::uint32_t(w.size() - tiff); }
};

void writePreview(Writer &w, const X3FBuilder &b, X3FLayout &layout)
{
    layout.jpegOffset = w.size();
    w.u8(0xFF); w.u8(0xD8);
    w.u8(0xFF); w.u8(0xE1);
    const std::uint64_t lengthAt = w.size();
    w.be16(0);
    w.ascii("Exif"); w.zeros(2);
    layout.tiffOffset = w.size();
    TiffWriter t{w, layout.tiffOffset, b.littleEndianExif};
    w.ascii(b.littleEndianExif ? "II" : "MM");
    t.u16(42);
    t.u32(8);

    // IFD0: Make, then the Exif pointer, then no next IFD.
    layout.ifd0Offset = w.size();
    const std::uint16_t ifd0Count = b.withExifPointer ? 2 : 1;
    t.u16(ifd0Count);
    const std::uint32_t afterIfd0 = t.here() + 12u * ifd0Count + 4;
    t.entry(0x010F, 2, 4, 0x53494700); // "SIG\0" stored inline
    const std::uint32_t exifIfd = afterIfd0;
    if (b.withExifPointer)
        t.entry(0x8769, 4, 1, exifIfd);
    t.u32(0);

    // Exif IFD: DateTimeOriginal, then DateTimeDigitized.
    layout.exifIfdOffset = w.size();
    const std::uint16_t exifCount = b.exifDate ? 2 : 1;
    t.u16(exifCount);
    const std::uint32_t originalAt = t.here() + 12u * exifCount + 4;
    const std::uint32_t digitizedAt = originalAt + 20;
    t.entry(0x9003, 2, 20, originalAt);
    if (b.exifDate)
        t.entry(0x9004, 2, 20, digitizedAt);
    t.u32(0);
    std::string original = "2001:02:03 04:05:06";
    original.resize(20, '\0');
    w.ascii(original);
    if (b.exifDate) {
        layout.dateTextOffset = w.size();
        std::string date = *b.exifDate;
        date.resize(20, '\0');
        w.ascii(date);
    }
    const std::uint64_t segmentLength = w.size() - lengthAt;
    w.bytes[lengthAt] = std::uint8_t(segmentLength >> 8);
    w.bytes[lengthAt + 1] = std::uint8_t(segmentLength);
    // A token scan segment, then the end of the image.
    w.u8(0xFF); w.u8(0xDA); w.zeros(16);
    w.u8(0xFF); w.u8(0xD9);
    layout.jpegLength = w.size() - layout.jpegOffset;
}

void writeUnits(Writer &w, const std::u16string &s)
{
    for (char16_t c : s)
        w.le16(static_cast<std::uint16_t>(c));
    w.le16(0);
}

} // namespace

X3FBuilder X3FBuilder::withTime(std::u16string time)
{
    X3FBuilder b;
    b.properties = {{u"CAMMANUF", u"SIGMA"}, {u"TIME", std::move(time)}};
    return b;
}

X3FBuilder X3FBuilder::needingCorrection()
{
    X3FBuilder builder;
    builder.properties = {{u"CAMMANUF", u"SIGMA"}, {u"TIME", u"1199149999"}, {u"CAMMODEL", u"SIGMA SD14"}};
    return builder;
}

X3FFile X3FBuilder::build() const
{
    Writer w;
    X3FLayout layout;
    // File header.
    w.ascii("FOVb");
    w.le32(0x00020002);
    w.zeros(32);

    // Raw image data stand-in: a deterministic pattern that holds no
    // signature by accident.
    const auto writeRawData = [&] {
        std::uint32_t state = fillerSeed;
        for (std::uint32_t i = 0; i < rawDataBytes; ++i) {
            state = state * 1103515245u + 12345u;
            w.u8(std::uint8_t((state >> 16) & 0x7F));
        }
    };
    if (!rawDataAfterPreview)
        writeRawData();

    std::uint64_t imageSection = 0;
    std::uint64_t imageSectionLength = 0;
    const auto writeImageSection = [&] {
        imageSection = w.size();
        w.ascii("SECi");
        w.le32(0x00020000);
        w.le32(18); // JPEG type
        w.le32(64); w.le32(48); w.le32(64 * 3);
        writePreview(w, *this, layout);
        imageSectionLength = w.size() - imageSection;
    };

    std::uint64_t prop = 0;
    std::uint64_t propLength = 0;
    const auto writePropertySection = [&] {
        while (w.size() % 4)
            w.u8(0);
        prop = w.size();
        layout.propSectionOffset = prop;
        w.ascii("SECp");
        w.le32(0x00020000);
        w.le32(std::uint32_t(properties.size()));
        w.le32(0);  // character format: UTF-16
        w.le32(0);  // reserved
        const std::uint64_t headerLengthAt = w.size();
        w.le32(0);
        std::uint32_t unit = 0;
        for (const auto &[name, value] : properties) {
            w.le32(unit);
            unit += std::uint32_t(name.size() + 1);
            w.le32(unit);
            unit += std::uint32_t(value.size() + 1);
        }
        const std::uint64_t characters = w.size();
        for (std::size_t i = 0; i < properties.size(); ++i) {
            const auto &[name, value] = properties[i];
            writeUnits(w, name);
            if (name == u"TIME")
                layout.timeValueOffset = w.size();
            writeUnits(w, value);
            if (!terminateLastValue && i + 1 == properties.size())
                w.bytes.resize(w.bytes.size() - 2);
        }
        w.setLe32(headerLengthAt, std::uint32_t((w.size() - characters) / 2));
        propLength = w.size() - prop;
    };

    if (withPreview && lastPart != LastPart::Preview)
        writeImageSection();
    if (rawDataAfterPreview)
        writeRawData();
    if (lastPart != LastPart::PropertySection)
        writePropertySection();

    // Section directory, then the pointer to it. The section offsets are
    // filled in once every section has its place.
    while (w.size() % 4)
        w.u8(0);
    layout.directoryOffset = w.size();
    w.ascii("SECd");
    w.le32(0x00020000);
    const std::uint32_t count = (withPreview ? 1 : 0) + (withPropEntry ? 1 : 0);
    w.le32(count);
    std::uint64_t imageEntry = 0;
    std::uint64_t propEntry = 0;
    if (withPreview) {
        imageEntry = w.size();
        w.zeros(8);
        w.ascii("IMA2");
    }
    if (withPropEntry) {
        propEntry = w.size();
        w.zeros(8);
        w.ascii("PROP");
    }
    w.le32(std::uint32_t(layout.directoryOffset));

    if (withPreview && lastPart == LastPart::Preview)
        writeImageSection();
    if (lastPart == LastPart::PropertySection)
        writePropertySection();

    if (withPreview) {
        w.setLe32(imageEntry, std::uint32_t(imageSection));
        w.setLe32(imageEntry + 4, std::uint32_t(imageSectionLength));
    }
    if (withPropEntry) {
        w.setLe32(propEntry, std::uint32_t(prop));
        w.setLe32(propEntry + 4, std::uint32_t(propLength));
    }
    return {std::move(w.bytes), layout};
}

X3FLayout X3FBuilder::write(const std::filesystem::path &path) const
{
    X3FFile file = build();
    writeBytes(path, file.bytes);
    return file.layout;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string timeDigitsAt(const std::filesystem::path &path, std::uint64_t valueOffset)
{
    const std::vector<std::uint8_t> bytes = readBytes(path);
    std::string digits;
    for (std::uint64_t i = 0; i < 10 && valueOffset + 2 * i < bytes.size(); ++i)
        digits.push_back(static_cast<char>(bytes[valueOffset + 2 * i]));
    return digits;
}

} // namespace x3f::testing
