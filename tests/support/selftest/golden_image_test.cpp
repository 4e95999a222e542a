/*
 * Checks the image comparison against a small picture written afresh for each test. A uniform
 * image serves as the reviewed one, and copies with a known number of pixels moved by a known
 * amount serve as renders, so that each limit is met exactly and then passed by one. The
 * environment decides between comparing and rewriting, and where a failed render is kept, so the
 * fixture controls both variables.
 */
#include "tests/support/golden_image.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// 100 x 100 pixels: 10,000 compared, so the default share allows 20 pixels off.
QImage plain()
{
    // This format stores colours without multiplying them by alpha, so the values set are read
    // back exactly although alpha is 200.
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(qRgba(100, 120, 140, 200));
    return image;
}

/// `plain()` with the first `count` pixels (row by row) moved by `delta` in one channel.
QImage shifted(int count, int delta, char channel)
{
    // Pixel i = 250 is column 50 of row 2, so `count` may be 10000 at most. The moved channel must
    // stay within 0 to 255, because qRgba keeps only its low 8 bits; red 100 moved by 80 gives
    // 180.
    QImage image = plain();
    for (int i = 0; i < count; ++i) {
        const QRgb p = image.pixel(i % 100, i / 100);
        image.setPixel(i % 100, i / 100,
                       qRgba(qRed(p) + (channel == 'r' ? delta : 0), qGreen(p) + (channel == 'g' ? delta : 0),
                             qBlue(p) + (channel == 'b' ? delta : 0), qAlpha(p) + (channel == 'a' ? delta : 0)));
    }
    return image;
}

class GoldenImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A run started to rewrite the reviewed images would otherwise make the mismatch tests
        // pass as rewrites.
        m_env.unset("ZELVO_UPDATE_GOLDEN");
        // Sends kept renders to the folder that keptPath() looks in, apart from the reviewed
        // image.
        m_env.set("TMPDIR", m_temp.makeDir(QStringLiteral("tmp")).toUtf8());
        ASSERT_TRUE(plain().save(goldenPath()));
    }
    QString goldenPath() const { return m_temp.filePath(QStringLiteral("scene.light.png")); }
    QString keptPath() const { return m_temp.filePath(QStringLiteral("tmp/actual-scene.light.png")); }

    // Declared before m_env and so destroyed after it: TMPDIR is restored before its folder is
    // removed.
    TempDir m_temp;
    ScopedEnv m_env;
};

TEST_F(GoldenImage, ToleranceAndShareOfOffPixels)
{
    struct Case
    {
        const char *what;
        int count;
        int delta;
        char channel;
        bool matches;
    };
    // The limits are a difference of 24 in a channel and 20 pixels beyond it; 24 on all 10000
    // pixels passes, while 25 on 21 pixels fails.
    const Case cases[] = {
        {"identical", 0, 0, 'r', true},
        {"every pixel at the channel tolerance", 10000, 24, 'g', true},
        {"as many off pixels as allowed", 20, 25, 'b', true},
        {"one off pixel too many", 21, 25, 'r', false},
        {"alpha counts like the colours", 21, -25, 'a', false},
        {"every pixel just over the tolerance", 10000, 25, 'g', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(matchesGoldenImage(shifted(c.count, c.delta, c.channel), goldenPath())), c.matches);
    }
}

TEST_F(GoldenImage, AMismatchKeepsTheRenderAndSaysWhere)
{
    const QImage render = shifted(500, 60, 'r');
    GoldenImageCheck check;
    check.note = QStringLiteral(" (a note)");
    const ::testing::AssertionResult result = matchesGoldenImage(render, goldenPath(), check);
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.message(), ("scene.light.png: 500 of 10000 pixels differ by more than 24 (worst 60); this "
                                    "render: " + keptPath().toStdString() + " (a note)")
                                       .c_str());
    EXPECT_EQ(QImage(keptPath()).convertToFormat(QImage::Format_ARGB32), render);

    // A render that matches leaves nothing behind.
    QFile::remove(keptPath());
    EXPECT_TRUE(matchesGoldenImage(plain(), goldenPath()));
    EXPECT_FALSE(QFileInfo::exists(keptPath()));
}

TEST_F(GoldenImage, ExcludedAreasAreNotComparedButMostOfTheImageMustBe)
{
    // Rows 0 to 4 hold 500 pixels that are off; leaving out their band (grown by 2 pixels) matches.
    const QImage render = shifted(500, 60, 'b');
    GoldenImageCheck check;
    check.excluded = {QRectF(0, 0, 100, 3)};
    EXPECT_TRUE(matchesGoldenImage(render, goldenPath(), check));
    // Grown by 2, the band ends at row 3, so the 100 off pixels of row 4 count, well over the
    // allowed share.
    check.excluded = {QRectF(0, 0, 100, 2)};
    EXPECT_FALSE(matchesGoldenImage(render, goldenPath(), check)) << "row 4 is compared";

    // Grown by 2, the band covers 62 rows; the other 38 hold the 3800 pixels named in the message.
    // Even an identical image fails then.
    check.excluded = {QRectF(0, 0, 100, 60)};
    const ::testing::AssertionResult result = matchesGoldenImage(plain(), goldenPath(), check);
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.message(), "scene.light.png: only 3800 of 10000 pixels compared; most of the image must be");
}

TEST_F(GoldenImage, MissingOrMisfitImagesFail)
{
    EXPECT_FALSE(matchesGoldenImage(QImage(), goldenPath()));
    EXPECT_FALSE(matchesGoldenImage(plain(), m_temp.filePath(QStringLiteral("absent.png"))));
    const ::testing::AssertionResult result = matchesGoldenImage(plain().scaled(100, 90), goldenPath());
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.message(), "scene.light.png: rendered 100x90, the reviewed image is 100x100");
}

TEST_F(GoldenImage, RewritingSavesTheRenderAsTheReviewedImage)
{
    const QImage render = shifted(5000, 80, 'r');
    m_env.set("ZELVO_UPDATE_GOLDEN", "1");
    ASSERT_TRUE(rewritingGoldenImages());
    EXPECT_TRUE(matchesGoldenImage(render, goldenPath()));
    EXPECT_FALSE(QFileInfo::exists(keptPath()));
    // Back in comparing mode, the render matching and plain() failing prove that the file itself
    // was replaced.
    m_env.unset("ZELVO_UPDATE_GOLDEN");
    EXPECT_TRUE(matchesGoldenImage(render, goldenPath()));
    EXPECT_FALSE(matchesGoldenImage(plain(), goldenPath()));
}

} // namespace
} // namespace zelvo::test
