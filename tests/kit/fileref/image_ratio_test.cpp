/*
 * Checks the ratio of width to height that ImageAspect::aspectRatio reads from an image file,
 * including the turn stored in a photo's EXIF data. The pictures are encoded in memory, given an
 * orientation where needed, written to a temporary folder and then read back through their path.
 * Input that is not a readable image must give an empty result.
 */
#include "kit/fileref/image_ratio.h"

#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

using test::TempDir;

// EXPECT_TRUE is used because the function returns a value, which rules out ASSERT_TRUE. After a
// failed save the test goes on with whatever bytes there are and is marked as failed.
QByteArray encodedImage(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A JPEG whose EXIF block (big-endian, one IFD entry) carries the given orientation.
QByteArray jpegWithOrientation(int width, int height, quint16 orientation)
{
    const QByteArray jpeg = encodedImage(width, height, "JPEG");
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                 // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);         // Orientation, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\x00\x00", 2);                                 // value padding
    tiff += QByteArray("\x00\x00\x00\x00", 4);                         // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // A segment's length counts its own two bytes but not the marker. Here the TIFF part has 26
    // bytes and the payload 32, so the length is 34.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2); // right after the start-of-image marker
}

TEST(ImageAspectTest, RatioFollowsSizeAndQuarterTurnOrientations)
{
    TempDir dir;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<double> expected;
    };
    // Orientations 5 to 8 include a quarter turn, so a stored 40 × 20 is shown as 20 × 40 and
    // gives 0.5. Orientations 1 and 3 leave the sides as they are and give 2.0.
    const std::vector<Case> cases{
        {"landscape.png", encodedImage(40, 20, "PNG"), 2.0},
        {"portrait.png", encodedImage(30, 60, "PNG"), 0.5},
        {"plain.jpg", encodedImage(40, 20, "JPEG"), 2.0},
        {"upright.jpg", jpegWithOrientation(40, 20, 1), 2.0},
        {"upside-down.jpg", jpegWithOrientation(40, 20, 3), 2.0},
        {"transposed.jpg", jpegWithOrientation(40, 20, 5), 0.5},
        {"rotated-right.jpg", jpegWithOrientation(40, 20, 6), 0.5},
        {"transverse.jpg", jpegWithOrientation(40, 20, 7), 0.5},
        {"rotated-left.jpg", jpegWithOrientation(40, 20, 8), 0.5},
        // The content decides, not the name.
        {"named-wrong.txt", encodedImage(10, 40, "PNG"), 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> ratio = ImageAspect::aspectRatio(dir.writeFile(c.name, c.bytes));
        // Must be an ASSERT: the next line reads both values, which is undefined when one of them
        // is empty.
        ASSERT_EQ(ratio.has_value(), c.expected.has_value());
        EXPECT_DOUBLE_EQ(*ratio, *c.expected);
    }
}

TEST(ImageAspectTest, NothingForWhatIsNoReadableImage)
{
    TempDir dir;
    const QByteArray png = encodedImage(40, 20, "PNG");
    // The first 12 bytes of a PNG end before its width and height, so the cut file is recognisable
    // as a PNG but has no size to read. The folder has an image's name to show that the name alone
    // yields nothing.
    const std::vector<std::pair<const char *, QString>> cases{
        {"text", dir.writeFile("notes.png", "just some text")},
        {"empty", dir.writeFile("empty.jpg", QByteArray())},
        {"cut header", dir.writeFile("cut.png", png.left(12))},
        {"absent", dir.filePath("absent.png")},
        {"folder", dir.makeDir("album.jpg")},
    };
    for (const auto &[name, path] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ImageAspect::aspectRatio(path), std::nullopt);
    }
}

} // namespace
} // namespace zelvo
