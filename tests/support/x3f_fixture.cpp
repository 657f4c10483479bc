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
    // Byte by byte: GCC 12 takes an insert into the empty vector of a new
    // file for an overflow (-Wstringop-overflow) in the release build.
    void ascii(const std::string &s) { for (const char c : s) u8(std::uint8_t(c)); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void setLe32(std::uint64_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = std::uint8_t(v >> (8 * i));
    }
};

// An Exif block is written as its TIFF form in either byte order.
struct TiffWriter {
    Writer &w;
    std::uint64_t tiff;
    bool little;
    void u16(std::uint16_t v) { little ? w.le16(v) : w.be16(v); }
    void u32(std::uint32_t v) { little ? w.le32(v) : w.be32(v); }
    std::uint32_t here() const { return std::uint32_t(w.size() - tiff); }
};

// One IFD entry; its value already in the block's byte order.
struct IfdEntry {
    std::uint16_t tag;
    std::uint16_t type; // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
    std::uint32_t count;
    std::vector<std::uint8_t> value;
};

struct IfdValues {
    bool little;
    std::vector<std::uint8_t> u16(std::uint16_t v) const
    {
        return little ? std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8)}
                      : std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v)};
    }
    std::vector<std::uint8_t> u32(std::uint32_t v) const
    {
        std::vector<std::uint8_t> high = u16(std::uint16_t(v >> 16)), low = u16(std::uint16_t(v));
        if (little)
            std::swap(high, low);
        high.insert(high.end(), low.begin(), low.end());
        return high;
    }
    IfdEntry ascii(std::uint16_t tag, const std::string &text) const
    {
        std::vector<std::uint8_t> value(text.begin(), text.end());
        value.push_back(0);
        return {tag, 2, std::uint32_t(value.size()), value};
    }
    // Exactly `length` bytes, as the date fields are written whatever text
    // a case gives them.
    IfdEntry fixedAscii(std::uint16_t tag, std::string text, std::size_t length) const
    {
        text.resize(length, '\0');
        return {tag, 2, std::uint32_t(length), {text.begin(), text.end()}};
    }
    IfdEntry shortValue(std::uint16_t tag, std::uint16_t v) const { return {tag, 3, 1, u16(v)}; }
    IfdEntry longValue(std::uint16_t tag, std::uint32_t v) const { return {tag, 4, 1, u32(v)}; }
    IfdEntry rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) const
    {
        std::vector<std::uint8_t> value = u32(numerator);
        const std::vector<std::uint8_t> d = u32(denominator);
        value.insert(value.end(), d.begin(), d.end());
        return {tag, 5, 1, value};
    }
};

std::uint32_t ifdSize(const std::vector<IfdEntry> &entries)
{
    std::uint32_t size = 2 + 12 * std::uint32_t(entries.size()) + 4;
    for (const IfdEntry &e : entries)
        if (e.value.size() > 4)
            size += std::uint32_t(e.value.size() + e.value.size() % 2);
    return size;
}

// Writes the IFD and, after it, the values that do not fit in an entry, each
// on a word boundary as TIFF wants them. Returns where each value landed in
// the file, by entry.
std::vector<std::uint64_t> writeIfd(TiffWriter &t, const std::vector<IfdEntry> &entries)
{
    std::vector<std::uint64_t> valueAt(entries.size());
    t.u16(std::uint16_t(entries.size()));
    std::uint32_t outside = t.here() + 12 * std::uint32_t(entries.size()) + 4;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IfdEntry &e = entries[i];
        t.u16(e.tag);
        t.u16(e.type);
        t.u32(e.count);
        if (e.value.size() <= 4) {
            valueAt[i] = t.w.size();
            t.w.bytes.insert(t.w.bytes.end(), e.value.begin(), e.value.end());
            t.w.zeros(4 - e.value.size());
        } else {
            valueAt[i] = t.tiff + outside;
            t.u32(outside);
            outside += std::uint32_t(e.value.size() + e.value.size() % 2);
        }
    }
    t.u32(0); // no next IFD
    for (const IfdEntry &e : entries) {
        if (e.value.size() <= 4)
            continue;
        t.w.bytes.insert(t.w.bytes.end(), e.value.begin(), e.value.end());
        t.w.zeros(e.value.size() % 2);
    }
    return valueAt;
}

constexpr std::uint16_t exifPointerTag = 0x8769;
constexpr std::uint16_t dateTimeDigitizedTag = 0x9004;

// The entries of IFD0 (the Exif pointer's value left 0) and of the Exif IFD.
std::pair<std::vector<IfdEntry>, std::vector<IfdEntry>> exifEntries(const X3FBuilder &b, const IfdValues &v)
{
    std::vector<IfdEntry> ifd0;
    std::vector<IfdEntry> exif;
    if (!b.cameraLike) {
        // The smallest block with each part: Make "SIG" stored inline, and a
        // DateTimeOriginal that differs from the date the product reads.
        ifd0.push_back(v.ascii(0x010F, "SIG"));
        if (b.withExifPointer)
            ifd0.push_back(v.longValue(exifPointerTag, 0));
        exif.push_back(v.fixedAscii(0x9003, "2001:02:03 04:05:06", 20));
        if (b.exifDate)
            exif.push_back(v.fixedAscii(dateTimeDigitizedTag, *b.exifDate, 20));
        return {ifd0, exif};
    }
    const std::string shot = b.exifDate.value_or("2008:01:01 00:00:00");
    ifd0 = {v.ascii(0x010F, "SIGMA"),
            v.ascii(0x0110, b.cameraModel),
            v.shortValue(0x0112, 1),      // Orientation: as shot
            v.rational(0x011A, 72, 1),    // XResolution
            v.rational(0x011B, 72, 1),    // YResolution
            v.shortValue(0x0128, 2),      // ResolutionUnit: inches
            v.ascii(0x0131, "1.08"),      // Software: the firmware
            v.fixedAscii(0x0132, shot, 20), // ModifyDate
            v.shortValue(0x0213, 2)};     // YCbCrPositioning: co-sited
    if (b.withExifPointer)
        ifd0.push_back(v.longValue(exifPointerTag, 0));
    exif = {v.rational(0x829A, 1, 125), // ExposureTime
            v.rational(0x829D, 56, 10), // FNumber
            v.shortValue(0x8822, 3),    // ExposureProgram: aperture priority
            v.shortValue(0x8827, 100),  // ISO
            {0x9000, 7, 4, {'0', '2', '2', '1'}}, // ExifVersion
            v.fixedAscii(0x9003, shot, 20)};
    if (b.exifDate)
        exif.push_back(v.fixedAscii(dateTimeDigitizedTag, *b.exifDate, 20));
    exif.push_back(v.shortValue(0xA001, 1));  // ColorSpace: sRGB
    exif.push_back(v.longValue(0xA002, 8));   // PixelXDimension, as the JPEG's frame
    exif.push_back(v.longValue(0xA003, 8));   // PixelYDimension
    return {ifd0, exif};
}

// A real baseline JPEG after the APP1 segment: one 8x8 grey component,
// quantisation by 1, and Huffman tables of one code each, so that its single
// block (DC difference 0, then end of block) is the two bits 00.
void writeImageData(Writer &w)
{
    w.u8(0xFF); w.u8(0xDB); w.be16(67); w.u8(0x00);
    w.bytes.insert(w.bytes.end(), 64, 1);
    w.u8(0xFF); w.u8(0xC0); w.be16(11); w.u8(8); w.be16(8); w.be16(8); w.u8(1);
    w.u8(1); w.u8(0x11); w.u8(0);
    for (const int tableClass : {0x00, 0x10}) {
        w.u8(0xFF); w.u8(0xC4); w.be16(20); w.u8(std::uint8_t(tableClass));
        w.u8(1); w.zeros(15); // one code of length 1
        w.u8(0x00);           // DC: difference category 0; AC: end of block
    }
    w.u8(0xFF); w.u8(0xDA); w.be16(8); w.u8(1); w.u8(1); w.u8(0x00); w.u8(0); w.u8(63); w.u8(0);
    w.u8(0x3F); // 00, padded with ones
    w.u8(0xFF); w.u8(0xD9);
}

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
    const IfdValues v{b.littleEndianExif};
    w.ascii(b.littleEndianExif ? "II" : "MM");
    t.u16(42);
    t.u32(b.ifd0Offset);
    w.zeros(b.ifd0Offset - 8);

    auto [ifd0, exif] = exifEntries(b, v);
    // The Exif IFD follows IFD0 and its values.
    for (IfdEntry &e : ifd0)
        if (e.tag == exifPointerTag)
            e.value = v.u32(b.ifd0Offset + ifdSize(ifd0));
    layout.ifd0Offset = w.size();
    writeIfd(t, ifd0);
    layout.exifIfdOffset = w.size();
    const std::vector<std::uint64_t> valueAt = writeIfd(t, exif);
    for (std::size_t i = 0; i < exif.size(); ++i)
        if (exif[i].tag == dateTimeDigitizedTag)
            layout.dateTextOffset = valueAt[i];

    const std::uint64_t segmentLength = w.size() - lengthAt;
    w.bytes[lengthAt] = std::uint8_t(segmentLength >> 8);
    w.bytes[lengthAt + 1] = std::uint8_t(segmentLength);
    writeImageData(w);
    layout.jpegLength = w.size() - layout.jpegOffset;
}

// Writes the text as little-endian UTF-16 with a zero unit after it, which is the + 1 in the
// property table's offsets.
void writeUnits(Writer &w, const std::u16string &s)
{
    for (char16_t c : s)
        w.le16(static_cast<std::uint16_t>(c));
    w.le16(0);
}

// The header's size for a version: 2.0 ends after the rotation; 2.1 and 2.2
// add the white balance label, 2.3 the scene capture type after it; from 2.1
// on, the extended data types and their values follow, 32 of each up to 2.3
// and 64 in 3.0. A 4.x header is another one, of 768 bytes.
std::size_t headerSize(std::uint32_t version)
{
    const std::uint32_t major = version >> 16, minor = version & 0xFFFF;
    if (major >= 4)
        return 768;
    if (major < 2 || (major == 2 && minor == 0))
        return 40;
    const std::size_t extended = major >= 3 ? 64 : 32;
    return (major == 2 && minor <= 2 ? 72 : 104) + extended + extended * 4;
}

// The 4.x header: the version, and the raw image's size and rotation at
// offset 40; of the rest little is known but some random characters at 32,
// and cameras write zeros.
void writeQuattroHeader(Writer &w, const X3FBuilder &b)
{
    w.zeros(24);
    for (std::uint8_t i = 0; i < 4; ++i)
        w.u8(std::uint8_t('A' + (b.fillerSeed + i) % 26));
    w.zeros(4);
    w.le32(5424); // columns and rows of the raw image, before rotation
    w.le32(3616);
    w.le32(0); // rotation
    w.zeros(768 - w.size());
}

void writeHeader(Writer &w, const X3FBuilder &b)
{
    w.ascii("FOVb");
    w.le32(b.fileVersion);
    if (b.fileVersion >> 16 >= 4) {
        writeQuattroHeader(w, b);
        return;
    }
    for (std::uint8_t i = 0; i < 16; ++i) // unique identifier
        w.u8(std::uint8_t((b.fillerSeed * 37u + i * 11u) & 0x7F));
    w.le32(0);    // mark bits
    w.le32(2640); // columns and rows of the raw image, before rotation
    w.le32(1760);
    w.le32(0);    // rotation
    const std::size_t size = headerSize(b.fileVersion);
    if (size == 40)
        return;
    const auto label = [&](std::string text) {
        text.resize(32, '\0');
        w.ascii(text);
    };
    label("Auto");  // white balance
    if (size > 72 + 160)
        label("Standard"); // scene capture type
    // Extended data: the ten adjustments a camera records, each 0.0.
    const std::uint8_t extended = b.fileVersion >> 16 >= 3 ? 64 : 32;
    for (std::uint8_t type = 1; type <= extended; ++type)
        w.u8(type <= 10 ? type : 0);
    w.zeros(extended * 4u);
}

void padToWord(Writer &w)
{
    while (w.size() % 4)
        w.u8(0);
}

// The filler that stands in for raw or calibration data: a deterministic
// pattern that holds no signature the product searches for (no 0xFF byte).
void writeFiller(Writer &w, std::uint32_t bytes, std::uint32_t seed)
{
    std::uint32_t state = seed;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        w.u8(std::uint8_t((state >> 16) & 0x7F));
    }
}

struct DirectoryEntry {
    const char *type;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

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

X3FBuilder X3FBuilder::fromCamera()
{
    X3FBuilder builder;
    builder.cameraLike = true;
    builder.rawDataBytes = 2u << 20;
    builder.properties = {
        {u"AEMODE", u"8"},           {u"AFMODE", u"AF-S"},         {u"AP_DESC", u"5.6"},
        {u"APERTURE", u"5.600"},     {u"BRACKET", u"0"},           {u"BURST", u"1"},
        {u"CAMMANUF", u"SIGMA"},     {u"CAMMODEL", u"SIGMA SD14"}, {u"CAMNAME", u"SD14"},
        {u"CAMSERIAL", u"1002345"},  {u"DRIVE", u"SINGLE"},        {u"EXPCOMP", u"0.0"},
        {u"EXPNET", u"0.0"},         {u"EXPTIME", u"8000"},        {u"FIRMVERS", u"1.08"},
        {u"FLASH", u"OFF"},          {u"FLENGTH", u"30.0"},        {u"FLEQ35MM", u"51.0"},
        {u"FOCUS", u"AF"},           {u"IMAGERTEMP", u"24"},       {u"ISO", u"100"},
        {u"LENSARANGE", u"2.8 to 22.0"}, {u"LENSFRANGE", u"30 to 30"}, {u"PMODE", u"A"},
        {u"RESOLUTION", u"HI"},      {u"SH_DESC", u"1/125"},       {u"SHUTTER", u"0.008"},
        {u"TIME", u"1199149999"},    {u"WB_DESC", u"Auto"},
    };
    return builder;
}

X3FBuilder X3FBuilder::ofGeneration(std::uint32_t version, bool littleEndianExif)
{
    X3FBuilder builder = fromCamera();
    builder.fileVersion = version;
    builder.littleEndianExif = littleEndianExif;
    builder.rawDataBytes = 64u << 10;
    for (const X3FGeneration &generation : x3fGenerations)
        if (generation.version == version)
            builder.cameraModel = generation.model;
    const std::u16string model(builder.cameraModel.begin(), builder.cameraModel.end());
    for (auto &[name, value] : builder.properties) {
        if (name == u"CAMMODEL")
            value = model;
        if (name == u"CAMNAME")
            value = model.substr(model.find(u' ') + 1);
    }
    const std::uint32_t major = version >> 16, minor = version & 0xFFFF;
    builder.rgbPreview = major == 2 && minor <= 2;
    builder.withPropSection = major < 4;
    return builder;
}

X3FFile X3FBuilder::build() const
{
    Writer w;
    X3FLayout layout;
    writeHeader(w, *this);

    // The section directory lists its entries in this order whatever the
    // order of the data; a section that is not written has no entry.
    DirectoryEntry preview{"IMA2"};
    DirectoryEntry raw{"IMA2"};
    DirectoryEntry camf{"CAMF"};
    DirectoryEntry prop{"PROP"};
    // Pads the section that starts at `entry.offset` to a word, unless it
    // ends the file, and counts the padding in its length, as cameras do.
    const auto finish = [&](DirectoryEntry &entry, bool endsFile) {
        if (!endsFile)
            padToWord(w);
        entry.length = w.size() - entry.offset;
    };

    const auto writeImageSection = [&](bool endsFile) {
        padToWord(w);
        preview.offset = w.size();
        w.ascii("SECi");
        w.le32(0x00020000);
        w.le32(2);                  // processed for preview
        w.le32(rgbPreview ? 3 : 18); // uncompressed 8-bit RGB, or JPEG
        w.le32(8); w.le32(8); w.le32(8 * 3); // columns, rows, bytes per row
        if (rgbPreview)
            writeFiller(w, 8 * 8 * 3, fillerSeed + 2);
        else
            writePreview(w, *this, layout);
        finish(preview, endsFile);
    };

    const auto writeCameraSections = [&] {
        padToWord(w);
        raw.offset = w.size();
        w.ascii("SECi");
        w.le32(0x00020000);
        w.le32(3);  // raw X3 data
        w.le32(30); // TRUE coded
        w.le32(2640); w.le32(1760); w.le32(0);
        writeFiller(w, rawDataBytes, fillerSeed);
        finish(raw, false);
        camf.offset = w.size();
        w.ascii("SECc");
        w.le32(0x00020000);
        w.le32(2); // encrypted calibration data
        w.le32(0); w.le32(0); w.le32(0); w.le32(0);
        writeFiller(w, 4096, fillerSeed + 1);
        finish(camf, false);
    };

    const auto writePropertySection = [&](bool endsFile) {
        padToWord(w);
        prop.offset = w.size();
        layout.propSectionOffset = prop.offset;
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
        finish(prop, endsFile);
    };

    // Raw image data stand-in, outside any section in the smallest file.
    if (!cameraLike && !rawDataAfterPreview)
        writeFiller(w, rawDataBytes, fillerSeed);
    if (withPreview && lastPart != LastPart::Preview)
        writeImageSection(false);
    if (cameraLike)
        writeCameraSections();
    else if (rawDataAfterPreview)
        writeFiller(w, rawDataBytes, fillerSeed);
    if (withPropSection && lastPart != LastPart::PropertySection)
        writePropertySection(false);

    // Section directory, then the pointer to it. The section offsets are
    // filled in once every section has its place.
    padToWord(w);
    layout.directoryOffset = w.size();
    w.ascii("SECd");
    w.le32(0x00020000);
    std::vector<std::pair<DirectoryEntry *, std::uint64_t>> entries;
    if (withPreview)
        entries.push_back({&preview, 0});
    if (cameraLike) {
        entries.push_back({&raw, 0});
        entries.push_back({&camf, 0});
    }
    if (withPropSection && withPropEntry)
        entries.push_back({&prop, 0});
    w.le32(std::uint32_t(entries.size()));
    for (auto &[entry, at] : entries) {
        at = w.size();
        w.zeros(8);
        w.ascii(entry->type);
    }
    w.le32(std::uint32_t(layout.directoryOffset));

    if (withPreview && lastPart == LastPart::Preview)
        writeImageSection(true);
    if (withPropSection && lastPart == LastPart::PropertySection)
        writePropertySection(true);

    for (const auto &[entry, at] : entries) {
        w.setLe32(at, std::uint32_t(entry->offset));
        w.setLe32(at + 4, std::uint32_t(entry->length));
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
    // Takes the low byte of each of ten UTF-16 units, enough for ASCII digits. It does not look
    // for a terminator, and a file that ends early gives a shorter string.
    for (std::uint64_t i = 0; i < 10 && valueOffset + 2 * i < bytes.size(); ++i)
        digits.push_back(static_cast<char>(bytes[valueOffset + 2 * i]));
    return digits;
}

} // namespace x3f::testing
