/*
 * Fetches a photo's embedded JPEG and decodes it no larger than needed. Control runs straight
 * down: open, read, find the section directory, find the JPEG's range in it, copy those bytes,
 * decode. Each step that fails returns at once with an empty image and a translated reason, so
 * exactly one of the two is filled.
 */
#include "ui/preview_reader.h"

#include "core/jpeg_preview.h"
#include "core/pauses.h"
#include "core/property_list.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>

#include <memory>
#include <span>
#include <variant>

namespace x3f {

namespace {

// Never instantiated; it lends the free function below a tr() and its translation context.
struct PreviewReader {
    Q_DECLARE_TR_FUNCTIONS(x3f::PreviewReader)
};

} // namespace

PreviewReading readPreview(FileServices &files, const std::string &path, QSize box)
{
    FailureCause cause;
    auto opened = files.openForReading(path, cause);
    if (std::holds_alternative<ConversionResult>(opened))
        return {{}, PreviewReader::tr("The file could not be opened, so there is no preview.")};
    OpenedFile &file = *std::get<std::unique_ptr<OpenedFile>>(opened);
    FailureCause readFailure;
    const FileImage image = file.read(readFailure);
    if (readFailure.known() || image.length() == 0)
        return {{}, PreviewReader::tr("The file could not be read, so there is no preview.")};
    const auto directory = findSectionDirectory(image, Pauses::none());
    const auto range = directory ? findJpegPreview(image, *directory) : std::nullopt;
    // A read that failed on the way found nothing, but says nothing of the
    // file.
    if (!range && image.failure().known())
        return {{}, PreviewReader::tr("The file could not be read, so there is no preview.")};
    if (!range)
        return {{}, PreviewReader::tr("This file has no JPEG preview.")};
    // Checked before the buffer is allocated, so the length a file claims can't ask for more than
    // 32 MiB.
    if (range->length > largestPreviewBytes)
        return {{}, PreviewReader::tr("The preview is too large to show.")};
    QByteArray bytes(qsizetype(range->length), Qt::Uninitialized);
    if (!image.readInto(range->offset, std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size())))
        return {{}, PreviewReader::tr("The file could not be read, so there is no preview.")};

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size comes from the file: checked before anything is decoded.
    const QSize size = reader.size();
    // An unreadable JPEG header gives an invalid size.
    if (!size.isValid() || size.isEmpty())
        return {{}, PreviewReader::tr("The preview could not be decoded.")};
    if (size.width() > largestPreviewSide || size.height() > largestPreviewSide)
        return {{}, PreviewReader::tr("The preview is too large to show.")};
    // Only ever shrinks, and without a usable box decodes at full size. A 6000 by 4000 preview in
    // a 300 by 300 box becomes 300 by 200. A 16384 by 1 strip in a 256 by 256 box would round to
    // 256 by 0, so each side is kept at 1 or more.
    if (box.isValid() && !box.isEmpty() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage decoded = reader.read();
    if (decoded.isNull())
        return {{}, PreviewReader::tr("The preview could not be decoded.")};
    return {std::move(decoded), {}};
}

} // namespace x3f
