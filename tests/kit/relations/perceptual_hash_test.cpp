/*
 * Checks the 64-bit perceptual hash, from comparing two values to hashing pictures, PNG bytes and
 * files. The first tests draw pictures in memory and rely on properties that hold without a stored
 * reference hash: how many bits are set, which pictures must agree and which bit reacts to a flip.
 * The fixture at the end adds real files, where the file type decides whether a hash is made at
 * all. A hash is optional throughout, so results are checked for presence before they are
 * dereferenced in most places.
 */
#include "kit/relations/perceptual_hash.h"
#include "kit/relations/perceptual_hash_provider.h"

#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <bit>

namespace zelvo {
namespace {

// The seed fixes the sequence, so equal arguments give equal pictures and a test can repeat one.
QImage noise(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    }
    return image;
}

/// Black on the left half, white on the right.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the image is
    // returned.
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::black);
    return image;
}

TEST(PerceptualHash, SimilarityIsTheShareOfEqualBits)
{
    const PerceptualHash hash{0x0123456789abcdefULL};
    EXPECT_EQ(hash.similarity(hash), 1.0);
    EXPECT_EQ(hash.similarity(PerceptualHash{~hash.rawValue}), 0.0);
    // 0xFFFF flips 16 of the 64 bits, leaving 48 equal: 48 / 64 = 0.75.
    EXPECT_EQ(hash.similarity(PerceptualHash{hash.rawValue ^ 0xFFFFULL}), 0.75);
    // 0x7FFFF flips 19 bits and leaves 45. Dividing by 64 is exact in binary floating point, so
    // EXPECT_EQ is fine for these doubles.
    EXPECT_EQ(hash.similarity(PerceptualHash{hash.rawValue ^ 0x7FFFFULL}), 45.0 / 64.0);
}

TEST(PerceptualHash, WhiteAndTransparentPicturesHashAlike)
{
    QImage white(40, 40, QImage::Format_ARGB32);
    white.fill(Qt::white);
    QImage transparent(40, 40, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0, so the colour channels are the opposite of white and
    // only the alpha says that nothing is visible.
    transparent.fill(Qt::transparent);
    const auto a = PerceptualHashProvider::hash(white);
    const auto b = PerceptualHashProvider::hash(transparent);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

TEST(PerceptualHash, DistinctCoefficientsSetExactlyThirtyOneBits)
{
    for (quint32 seed : {1u, 2u, 3u}) {
        // Noise makes the coefficients distinct; ties at the median would change the count. Of 64
        // bits, 32 below the median and the median's own stay clear, which leaves 31.
        const auto hash = PerceptualHashProvider::hash(noise(64, 48, seed));
        ASSERT_TRUE(hash);
        // 32 coefficients lie below the median and one is the median itself.
        EXPECT_EQ(std::popcount(hash->rawValue), 31) << seed;
    }
}

TEST(PerceptualHash, SamePictureSameHashAndDifferentPicturesDiffer)
{
    const QImage picture = noise(50, 50, 7);
    // copy() has pixels of its own, so the equal hashes come from content and not from a shared
    // buffer.
    EXPECT_EQ(PerceptualHashProvider::hash(picture), PerceptualHashProvider::hash(picture.copy()));
    const auto other = PerceptualHashProvider::hash(noise(50, 50, 8));
    ASSERT_TRUE(other);
    // Below 0.9 means that at least 7 bits differ: 57 / 64 is about 0.89, while 58 / 64 is about
    // 0.91.
    EXPECT_LT(PerceptualHashProvider::hash(picture)->similarity(*other), 0.9);
    EXPECT_FALSE(PerceptualHashProvider::hash(QImage()).has_value());
}

TEST(PerceptualHash, AWidePictureIsSqueezedNotLetterboxed)
{
    // Squeezed to a square, the 200 by 20 strip is again black left and white right, just like the
    // 32 by 32 picture.
    const auto squeezed = PerceptualHashProvider::hash(halves(200, 20));
    const auto square = PerceptualHashProvider::hash(halves(32, 32));
    QImage letterboxed(200, 200, QImage::Format_RGB32);
    letterboxed.fill(Qt::white);
    // The strip of height 20 starts at row 90, which leaves 90 white rows above and below it.
    // Hashing with such borders would give a different value, as the last check shows.
    QPainter(&letterboxed).drawImage(0, 90, halves(200, 20));
    const auto boxed = PerceptualHashProvider::hash(letterboxed);
    ASSERT_TRUE(squeezed && square && boxed);
    EXPECT_EQ(*squeezed, *square);
    EXPECT_NE(*squeezed, *boxed);
}

TEST(PerceptualHash, TheTopRowOfThePictureIsTheFirstRow)
{
    QImage topDark(32, 32, QImage::Format_RGB32);
    topDark.fill(Qt::white);
    QPainter(&topDark).fillRect(0, 0, 32, 16, Qt::black);
    // Only the vertical flag is set, so top and bottom change places and the columns stay as they
    // are.
    const QImage bottomDark = topDark.mirrored(false, true);
    const auto top = PerceptualHashProvider::hash(topDark);
    const auto bottom = PerceptualHashProvider::hash(bottomDark);
    ASSERT_TRUE(top && bottom);
    // Coefficient (1, 0) is the vertical half-wave: positive when the top is brighter, so set only for bottomDark.
    EXPECT_FALSE(top->rawValue & (quint64(1) << 8));
    // The bit number is row times 8 plus column, so coefficient (1, 0) is bit 8. Swapping rows and
    // columns in the hash would move it to bit 1.
    EXPECT_TRUE(bottom->rawValue & (quint64(1) << 8));
}

// The bytes of a PNG file hash as the picture they hold; bytes that hold no PNG picture have no hash.
TEST(PerceptualHash, PngBytesHashAsTheirPicture)
{
    const QImage picture = noise(48, 40, 5);
    QByteArray png;
    {
        // The buffer writes into png and is closed at the end of this block, before the bytes are
        // read.
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    EXPECT_EQ(PerceptualHashProvider::hashOfPNG(png), PerceptualHashProvider::hash(picture));
    // Four kinds of failure: no bytes, a PNG signature followed by junk, a real file cut to a
    // third, and plain text. The printed size tells which one failed.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'),
                                    png.left(png.size() / 3), QByteArray("just words")})
        EXPECT_FALSE(PerceptualHashProvider::hashOfPNG(bytes).has_value()) << bytes.size();
}

// GoogleTest makes a new fixture object for each test, so each test has its own m_dir.
class PerceptualHashFileTest : public ::testing::Test
{
protected:
    /// Far beyond what a picture takes, even from a sanitizer build's helper on a loaded machine.
    static constexpr std::chrono::milliseconds kRoomyTimeLimit{60000};

    test::TempDir m_dir;
};

TEST_F(PerceptualHashFileTest, ImagesAndPdfPagesHaveHashesOtherFilesNone)
{
    const QImage picture = noise(64, 64, 11);
    const QString png = m_dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    // The helper's picture of a small lossless image is the image itself.
    EXPECT_EQ(PerceptualHashProvider::hash(png, FileType::Image, kRoomyTimeLimit),
              PerceptualHashProvider::hash(picture));

    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    {
        // The painter is declared after the writer and so is destroyed first. Both are gone at the
        // end of the block, which finishes the PDF before it is hashed.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height()), Qt::black);
    }
    EXPECT_TRUE(PerceptualHashProvider::hash(pdf, FileType::Doc, kRoomyTimeLimit).has_value());

    const QString text = m_dir.writeFile(QStringLiteral("notes.txt"), "just words");
    // The right name and signature are not enough: the bytes after them hold no picture.
    const QString broken = m_dir.writeFile(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'));
    EXPECT_FALSE(PerceptualHashProvider::hash(text, FileType::Doc).has_value());
    EXPECT_FALSE(PerceptualHashProvider::hash(broken, FileType::Image).has_value());
    EXPECT_FALSE(PerceptualHashProvider::hash(m_dir.filePath(QStringLiteral("missing.png")), FileType::Image));
    // Videos, sounds and archives have no hash even when a picture of them could be made.
    for (FileType type : {FileType::Video, FileType::Audio, FileType::Archive, FileType::Other})
        EXPECT_FALSE(PerceptualHashProvider::hash(png, type).has_value());
}

} // namespace
} // namespace zelvo
