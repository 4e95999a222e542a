// The gallery fixture drawn offscreen through the canvas layers and items, in light and dark, against reviewed
// images in golden/. Pixels may differ by a small amount per channel (antialiasing); when the fonts of this machine
// are not the ones the images were made with, the bands where text was drawn are left out. Set ZELVO_UPDATE_GOLDEN=1
// to rewrite the images after a deliberate change, and look at them before committing.

#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/canvas_view/canvas_snapshot_renderer.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFile>
#include <QFontInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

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
    if (test::rewritingGoldenImages()) {
        QFile signature(signaturePath);
        ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
        signature.write(QByteArray::fromStdString(fontSignature().dump(1) + "\n"));
    }
    test::GoldenImageCheck check;
    if (readJson(signaturePath) != fontSignature()) {
        check.excluded = result.textRects;
        check.note = QStringLiteral(" (fonts differ: text bands left out)");
    }
    EXPECT_TRUE(test::matchesGoldenImage(result.image, golden(name), check));
    if (test::rewritingGoldenImages())
        GTEST_SKIP() << "rewrote " << name.toStdString();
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
