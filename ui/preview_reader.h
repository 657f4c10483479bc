#pragma once

#include "core/file_services.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>

namespace x3f {

// A file's embedded JPEG preview, scaled to fit a box, or why there is none.
struct PreviewReading {
    QImage image;
    QString why; // empty when `image` holds the preview
};

// The preview's bytes and pixels are the file's to choose: more than these
// is refused unread, whatever the file says.
inline constexpr std::uint64_t largestPreviewBytes = std::uint64_t(32) << 20;
inline constexpr int largestPreviewSide = 16384;

// Reads the preview of the file at `path` through `files`, read-only, and
// decodes it at the size that fits `box`.
PreviewReading readPreview(FileServices &files, const std::string &path, QSize box);

} // namespace x3f
