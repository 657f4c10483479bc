// The selected file's embedded preview, read in the background and shown
// beside the list.

#include "disk/posix_file_services.h"
#include "ui/preview_reader.h"
#include "window_test.h"
#include "tests/support/x3f_fixture.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace x3f::testing {
namespace {

// The frame's size as the JPEG's SOF0 segment gives it.
void setFrameSize(X3FFile &file, std::uint16_t width, std::uint16_t height)
{
    // The search starts at the embedded JPEG, so an FF C0 pair earlier in the file is not taken
    // for the frame header.
    const auto from = file.bytes.begin() + std::ptrdiff_t(file.layout.jpegOffset);
    const std::vector<std::uint8_t> sof{0xFF, 0xC0};
    const auto at = std::search(from, file.bytes.end(), sof.begin(), sof.end());
    // A failed assertion here returns from this helper only; the calling test records the failure
    // and goes on with the file unpatched.
    ASSERT_NE(at, file.bytes.end());
    const auto offset = std::size_t(at - file.bytes.begin());
    // Counted from the FF marker byte, two bytes of length and one of precision follow the marker,
    // so height sits at 5 and 6 and width at 7 and 8, high byte first. 60000 is stored as EA 60.
    file.bytes[offset + 5] = std::uint8_t(height >> 8);
    file.bytes[offset + 6] = std::uint8_t(height);
    file.bytes[offset + 7] = std::uint8_t(width >> 8);
    file.bytes[offset + 8] = std::uint8_t(width);
}

TEST(PreviewReader, DecodesTheEmbeddedJpegWithinItsBounds)
{
    struct Case {
        const char *name;
        X3FBuilder builder;
        // Changes the built bytes before they are written; nullptr leaves the function empty, and
        // the loop then skips it.
        std::function<void(X3FFile &)> spoil;
        QSize box;
        // A refusal is written as QSize(0, 0), the size of a null QImage. A default QSize() is -1
        // by -1 and would not match.
        QSize shown; // empty: refused
        const char *why;
    };
    // The 8 by 8 preview is never enlarged to fill 240 by 180, and it keeps its shape when shrunk:
    // in a 4 by 2 box the height allows only a quarter, giving 2 by 2. The cut file keeps just the
    // first 20 bytes of its preview and is expected to report no preview, not a failed decode.
    const std::vector<Case> cases{
        {"as written", X3FBuilder(), nullptr, QSize(240, 180), QSize(8, 8), ""},
        {"scaled to the box", X3FBuilder(), nullptr, QSize(4, 2), QSize(2, 2), ""},
        {"a camera's file", X3FBuilder::fromCamera(), nullptr, QSize(240, 180), QSize(8, 8), ""},
        {"no JPEG preview", X3FBuilder::ofGeneration(0x00020000), nullptr, QSize(240, 180), QSize(0, 0),
         "This file has no JPEG preview."},
        {"frame larger than any preview", X3FBuilder(), [](X3FFile &f) { setFrameSize(f, 60000, 60000); },
         QSize(240, 180), QSize(0, 0), "The preview is too large to show."},
        {"frame of no size", X3FBuilder(), [](X3FFile &f) { setFrameSize(f, 0, 0); }, QSize(240, 180), QSize(0, 0),
         "The preview could not be decoded."},
        {"file cut inside the preview", X3FBuilder(),
         [](X3FFile &f) { f.bytes.resize(f.layout.jpegOffset + 20); }, QSize(240, 180), QSize(0, 0),
         "This file has no JPEG preview."},
    };
    QTemporaryDir folder;
    disk::PosixFileServices files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        X3FFile file = c.builder.build();
        if (c.spoil)
            c.spoil(file);
        // The case name doubles as the file name, so it must be unique and hold no slash.
        const std::string path = QFile::encodeName(folder.filePath(QString::fromLatin1(c.name))).toStdString();
        writeBytes(path, file.bytes);
        const PreviewReading reading = readPreview(files, path, c.box);
        EXPECT_EQ(reading.image.size(), c.shown);
        EXPECT_EQ(reading.why.toStdString(), c.why);
    }
    // Nothing writes "gone", so this takes the path where opening fails, which has its own
    // message.
    const PreviewReading missing = readPreview(files, QFile::encodeName(folder.filePath("gone")).toStdString(), {8, 8});
    EXPECT_TRUE(missing.image.isNull());
    EXPECT_EQ(missing.why.toStdString(), "The file could not be opened, so there is no preview.");
}

class PreviewPaneTest : public WindowTest {
protected:
    // Gives nullptr when no QLabel has that object name, so callers assert on the result before
    // using it.
    QLabel *label(const char *name) { return window->findChild<QLabel *>(QLatin1String(name)); }
};

TEST_F(PreviewPaneTest, ShowsTheSelectedFilesPreviewBesideItsTimesOrWhyNot)
{
    X3FBuilder::needingCorrection().write(photo("a.X3F").toStdString());
    writeBytes(photo("b.X3F").toStdString(), std::vector<std::uint8_t>(64, 'x'));
    // The test relies on this order: a.X3F is row 0 and b.X3F, 64 bytes that are no X3F file, is
    // row 1.
    window->setPathArray({photo("a.X3F"), photo("b.X3F")});
    window->show();
    QLabel *image = label("previewImage");
    QLabel *text = label("previewText");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(image->text().toStdString(), "Select a file to see its preview.");
    EXPECT_TRUE(image->pixmap().isNull());

    selectRow(0);
    // The preview is read in the background, so the picture has to be waited for; on a timeout the
    // label's text is printed.
    ASSERT_TRUE(waitUntil([&] { return !image->pixmap().isNull(); })) << image->text().toStdString();
    EXPECT_EQ(image->pixmap().size(), QSize(8, 8));
    // The comparison below runs only once, so the date must have reached the label first.
    ASSERT_TRUE(waitUntil([&] { return text->text().contains(QLatin1String("2008")); }));
    const QAbstractItemModel &model = *window->findChild<QAbstractItemView *>()->model();
    EXPECT_EQ(text->text().toStdString(),
              ("TIME: " + model.index(0, 1).data().toString() + "\nExif date: " + model.index(0, 2).data().toString() +
               "\n" + model.index(0, 3).data(Qt::ToolTipRole).toString())
                  .toStdString());
    // The comparison above would also hold if the cell and the label both lacked the TIME.
    EXPECT_FALSE(model.index(0, 1).data().toString().isEmpty()) << "its TIME is shown";

    // A file that cannot be corrected says why where its picture would be.
    selectRow(1);
    const QString why = model.index(1, 3).data(Qt::ToolTipRole).toString();
    // The picture from row 0 must be gone as well as the reason shown. The tooltip is read afresh
    // on each poll, so the label is compared with its current text.
    ASSERT_TRUE(waitUntil([&] { return image->pixmap().isNull() && image->text() == model.index(1, 3).data(Qt::ToolTipRole).toString(); }))
        << image->text().toStdString();
    EXPECT_FALSE(why.isEmpty());

    // The wait above left the label without a pixmap, so a picture here must have been set after
    // this selection.
    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return !image->pixmap().isNull(); })) << "read again after another row";
}

} // namespace
} // namespace x3f::testing
