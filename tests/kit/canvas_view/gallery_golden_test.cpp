// The gallery fixture drawn offscreen through the canvas layers and items, in light and dark, against reviewed
// images in golden/. Pixels may differ by a small amount per channel (antialiasing); when the fonts of this machine
// are not the ones the images were made with, the bands where text was drawn are left out. Set ZELVO_UPDATE_GOLDEN=1
// to rewrite the images after a deliberate change, and look at them before committing.

#include "tests/support/source_folder.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/canvas_view/canvas_snapshot_renderer.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

constexpr int kChannelTolerance = 24;
// Out-of-tolerance pixels allowed, as a share of the compared ones (isolated antialiasing differences).
constexpr double kOutlierShare = 0.002;

QString golden(const QString &name)
{
    return test::sourceFilePath(QStringLiteral("tests/kit/canvas_view/golden/") + name);
}

json readJson(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return json::parse(file.readAll().toStdString());
}

/// What decides how text looks here: the family of the body font and the width of a sample line.
json fontSignature()
{
    const QFont &font = DesignTokens::Fonts::bodyEmphasis();
    const QString sample = QStringLiteral("项目资料 Report 0123");
    return {{"family", QFontInfo(font).family().toStdString()},
            {"sampleWidth", TextMeasurer::fontMetrics()->size(sample, font).width()}};
}

struct Comparison
{
    qint64 compared = 0;
    qint64 outliers = 0;
    int worst = 0;
};

Comparison compare(const QImage &actual, const QImage &expected, const QList<QRectF> &excluded)
{
    Comparison result;
    QImage mask(actual.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        for (const QRectF &rect : excluded)
            painter.fillRect(rect.adjusted(-2, -2, 2, 2), Qt::white);
    }
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowE = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        const uchar *rowM = mask.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (rowM[x])
                continue;
            ++result.compared;
            const int d = qMax(qMax(qAbs(qRed(rowA[x]) - qRed(rowE[x])), qAbs(qGreen(rowA[x]) - qGreen(rowE[x]))),
                               qMax(qAbs(qBlue(rowA[x]) - qBlue(rowE[x])), qAbs(qAlpha(rowA[x]) - qAlpha(rowE[x]))));
            result.worst = qMax(result.worst, d);
            if (d > kChannelTolerance)
                ++result.outliers;
        }
    }
    return result;
}

class GalleryGoldenTest : public ::testing::TestWithParam<Appearance>
{
protected:
    void SetUp() override
    {
        m_languages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_languages); }

private:
    std::optional<QStringList> m_languages;
};

TEST_P(GalleryGoldenTest, MatchesTheReviewedImage)
{
    const json input = readJson(golden(QStringLiteral("gallery.input.json")));
    CanvasRenderOptions options;
    options.size = QSize(1600, 1400);
    options.appearance = GetParam();
    options.readDecorations(input.at("render"));
    const CanvasRenderResult result = renderCanvasSnapshot(canvasSnapshotFromJson(input), options);
    ASSERT_EQ(result.image.size(), options.size);

    const QString name = GetParam() == Appearance::Dark ? QStringLiteral("gallery.dark.png")
                                                        : QStringLiteral("gallery.light.png");
    const QString signaturePath = golden(QStringLiteral("gallery.fonts.json"));
    if (qEnvironmentVariableIsSet("ZELVO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(result.image.save(golden(name)));
        QFile signature(signaturePath);
        ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
        signature.write(QByteArray::fromStdString(fontSignature().dump(1) + "\n"));
        GTEST_SKIP() << "rewrote " << name.toStdString();
    }
    const QImage expected(golden(name));
    ASSERT_FALSE(expected.isNull()) << name.toStdString();
    ASSERT_EQ(expected.size(), result.image.size());
    const bool sameFonts = readJson(signaturePath) == fontSignature();
    const Comparison comparison = compare(result.image, expected, sameFonts ? QList<QRectF>() : result.textRects);
    ASSERT_GT(comparison.compared, qint64(options.size.width()) * options.size.height() / 2)
        << "most of the image is compared";
    const bool matches = comparison.outliers <= qint64(double(comparison.compared) * kOutlierShare);
    if (!matches) {
        const QString actualPath = QDir::temp().filePath(QStringLiteral("actual-") + name);
        result.image.save(actualPath);
        ADD_FAILURE() << name.toStdString() << ": " << comparison.outliers << " of " << comparison.compared
                      << " pixels differ by more than " << kChannelTolerance << " (worst " << comparison.worst
                      << "); this render: " << actualPath.toStdString()
                      << (sameFonts ? "" : " (fonts differ: text bands left out)");
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, GalleryGoldenTest, ::testing::Values(Appearance::Light, Appearance::Dark),
                         [](const auto &info) { return info.param == Appearance::Dark ? "Dark" : "Light"; });

TEST(CanvasRenderTest, EmptySnapshotIsJustTheCanvas)
{
    CanvasRenderOptions options;
    options.size = QSize(64, 48);
    const CanvasRenderResult result = renderCanvasSnapshot(CanvasSnapshot{}, options);
    const QColor background = DesignTokens::Colors::canvasBackground().light();
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 7)
            ASSERT_EQ(result.image.pixelColor(x, y).rgb(), background.rgb());
    EXPECT_TRUE(result.attachedCardIds.isEmpty());
}

TEST(CanvasRenderTest, DecorationsOfTheWrongShapeAreRefused)
{
    for (const char *text : {R"({"cardStates": {"a": "spinning"}})", R"({"groupStates": {"g": "x"}})",
                             R"({"today": "2025-02-30"})", R"({"overlapCounts": {"a": "three"}})", "[]"}) {
        CanvasRenderOptions options;
        EXPECT_ANY_THROW(options.readDecorations(json::parse(text))) << text;
    }
}

} // namespace
} // namespace zelvo
