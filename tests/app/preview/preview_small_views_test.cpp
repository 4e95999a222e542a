// The small views around previews: the placeholder artwork, the unavailable notice and the file dates.

#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include "app/preview/file_info_date_formatter.h"
#include "app/preview/file_preview_placeholder.h"
#include "app/preview/preview_unavailable_view.h"
#include "kit/vocabulary/design_tokens.h"

#include <QImage>
#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Artwork = FilePreviewPlaceholder::Artwork;

// Each row is checked under the English texts and once more under the Chinese ones, so a label
// that depended on the language would fail in one of the two passes.
TEST(FilePreviewPlaceholder, ChoosesTheArtworkByType)
{
    struct Case
    {
        FileType type;
        Artwork artwork;
        const char *label;
    };
    const Case cases[] = {
        {FileType::Image, Artwork::PhotoCard, ""},     {FileType::Doc, Artwork::DocumentPage, ""},
        {FileType::Video, Artwork::TypeLabel, "VIDEO"}, {FileType::Audio, Artwork::TypeLabel, "AUDIO"},
        {FileType::Installer, Artwork::TypeLabel, "PKG"}, {FileType::Archive, Artwork::TypeLabel, "ZIP"},
        {FileType::Other, Artwork::TypeLabel, "FILE"},
    };
    // The labels are never translated.
    for (const auto &texts : {test::ScopedKitTexts::english, test::ScopedKitTexts::chinese}) {
        // Kept in a named variable so that it lives until the end of the pass. A temporary would
        // be destroyed at the end of its statement, before the rows are checked.
        const test::ScopedKitTexts scoped = texts();
        for (const Case &c : cases) {
            EXPECT_EQ(FilePreviewPlaceholder::artwork(c.type), c.artwork) << int(c.type);
            EXPECT_EQ(FilePreviewPlaceholder::typeLabel(c.type), QString::fromLatin1(c.label)) << int(c.type);
        }
    }
}

// A photo's look is a number worked out from the reference id. It has to be the same for the same
// id, lie between 0 and the number of styles less one, and reach each style over a small set of
// ids.
TEST(FilePreviewPlaceholder, APhotoKeepsItsColoursByReferenceId)
{
    const qint64 styles = DesignTokens::Colors::photoPlaceholders().size();
    QSet<qint64> seen;
    // Twenty-four ids can give at most 24 different variants, so the check on the set after the
    // loop can only hold while there are no more than 24 styles.
    for (int i = 0; i < 24; ++i) {
        const QString id = QStringLiteral("ref-%1").arg(i);
        const qint64 variant = FilePreviewPlaceholder::photoVariant(id);
        EXPECT_EQ(variant, FilePreviewPlaceholder::photoVariant(id));
        EXPECT_GE(variant, 0);
        EXPECT_LT(variant, styles);
        seen.insert(variant);
    }
    EXPECT_EQ(seen.size(), styles); // the id spreads the styles

    // Two references with one id paint the same, whatever their names and places.
    auto render = [](const QString &path) {
        // Only the path changes between the two calls: folder, name and extension. Id, type and
        // size are fixed, so a difference in the pictures can only come from the path.
        FileRefRecord ref;
        ref.id = QStringLiteral("same-id");
        ref.fileType = FileType::Image;
        ref.currentPath = path;
        FilePreviewPlaceholder placeholder(ref, 120);
        placeholder.resize(80, 60);
        // Grabbing paints the widget without showing it, and comparing QImages compares what was
        // painted.
        return placeholder.grab().toImage();
    };
    EXPECT_EQ(render(QStringLiteral("/a/one.png")), render(QStringLiteral("/b/other.jpg")));
}

// The bars are 6 and five times 4 high with five gaps of 7, 61 in all. A page of 120 has room for
// them, one of 40 does not. The low page must neither shrink nor drop bars: around the centre at
// 100 the stack runs from 69.5 to 130.5 while the page runs from 80 to 120.
TEST(FilePreviewPlaceholder, AShortPageKeepsItsWidthAndBars)
{
    const QRectF area(0, 0, 200, 200);
    for (const qreal height : {120.0, 40.0}) {
        const auto page = FilePreviewPlaceholder::documentPage(area, height);
        EXPECT_EQ(page.page.width(), 98) << height;
        EXPECT_EQ(page.page.height(), height);
        EXPECT_EQ(page.page.center(), area.center());
        ASSERT_EQ(page.bars.size(), 6);
        const QSizeF sizes[] = {{58, 6}, {66, 4}, {55, 4}, {58, 4}, {36, 4}, {52, 4}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(page.bars.at(i).size(), sizes[i]) << height << " bar " << i;
            // The page is 98 wide around 100, so it starts at 51 and the bars at 67. The widest
            // bar, 66, fills the width between two margins of 16.
            EXPECT_EQ(page.bars.at(i).left(), page.page.left() + 16);
            // QRectF's bottom is top plus height, so the gap is exactly 7: the first bar ends at
            // 75.5 and the second starts at 82.5.
            if (i > 0)
                EXPECT_EQ(page.bars.at(i).top(), page.bars.at(i - 1).bottom() + 7);
        }
        // The stack is centred in the page, whatever the page's height.
        EXPECT_NEAR((page.bars.first().top() + page.bars.last().bottom()) / 2, page.page.center().y(), 1e-9);
    }
}

TEST(PreviewUnavailableView, SaysWhetherTheFileIsMissingOrDeleted)
{
    using Status = FileRefRecord::Status;
    // The Chinese display forms (the Trash reads as the recycle bin here).
    const KitTextContext chinese = KitTextContext::canonicalZhHans();
    // The parentheses around the expected value keep the commas inside its braces from being read
    // as separators of macro arguments.
    EXPECT_EQ(PreviewUnavailableView::texts(Status::Missing, chinese),
              (PreviewUnavailableView::Texts{QStringLiteral("找不到"), QStringLiteral("文件不在原位，暂无法预览")}));
    // Missing is the one status here with a wording of its own; these four share the deleted
    // notice, Ok included.
    for (const Status status : {Status::Trashed, Status::Ok, Status::Relocated, Status::Excluded})
        EXPECT_EQ(PreviewUnavailableView::texts(status, chinese),
                  (PreviewUnavailableView::Texts{QStringLiteral("已删除"), QStringLiteral("文件已移入回收站，暂无法预览")}))
            << int(status);

    // The view takes a status but no text context, so the language has to be in place before it is
    // built.
    const test::ScopedKitTexts english = test::ScopedKitTexts::english();
    for (const Status status : {Status::Missing, Status::Trashed}) {
        PreviewUnavailableView view(status);
        view.resize(300, 200);
        const PreviewUnavailableView::Texts texts = PreviewUnavailableView::texts(status);
        EXPECT_EQ(view.titleLabel()->text(), texts.title);
        EXPECT_EQ(view.detailLabel()->text(), texts.detail);
        EXPECT_NE(texts.title, PreviewUnavailableView::texts(status, chinese).title); // translated
        // The dot has the missing colour for both.
        const QImage dot = view.dot()->grab().toImage();
        // The expected colour is resolved for the view's own palette, so the check holds in a
        // light and a dark look. Comparing rgb() leaves the alpha out.
        EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(),
                  DesignTokens::Colors::statusMissing().resolve(appearanceForPalette(view.palette())).rgb());
    }
}

// One moment is written in several ways: 15:04:05 in UTC is 23:04:05 in Shanghai, eight hours
// ahead. Parts of the text are looked for instead of the whole, which leaves order and punctuation
// to the language.
TEST(FileInfoDateFormatter, FollowsTheClockAndTheTimeZoneGiven)
{
    using Cycle = FileInfoDateFormatter::HourCycle;
    const QDateTime date(QDate(2026, 3, 7), QTime(15, 4, 5), QTimeZone::utc());
    const QTimeZone shanghai("Asia/Shanghai");
    // The zone comes from the system's time zone data. Without it the test stops here, before the
    // hours below could fail for that reason.
    ASSERT_TRUE(shanghai.isValid());

    const QString chinese12 = FileInfoDateFormatter::string(date, {QStringLiteral("zh-Hans"), Cycle::TwelveHour}, shanghai);
    EXPECT_TRUE(chinese12.contains(QStringLiteral("2026"))) << chinese12.toStdString();
    EXPECT_TRUE(chinese12.contains(QStringLiteral("下午"))) << chinese12.toStdString();
    EXPECT_TRUE(chinese12.contains(QStringLiteral("11:04:05"))) << chinese12.toStdString();

    const QString chinese24 =
        FileInfoDateFormatter::string(date, {QStringLiteral("zh-Hans"), Cycle::TwentyFourHour}, shanghai);
    // The same moment and zone as above with the other clock: 11 becomes 23, and the word for
    // afternoon has to go.
    EXPECT_TRUE(chinese24.contains(QStringLiteral("23:04:05"))) << chinese24.toStdString();
    EXPECT_FALSE(chinese24.contains(QStringLiteral("下午"))) << chinese24.toStdString();

    const QString english12 = FileInfoDateFormatter::string(date, {QStringLiteral("en"), Cycle::TwelveHour},
                                                            QTimeZone::utc());
    EXPECT_TRUE(english12.contains(QStringLiteral("Mar"))) << english12.toStdString();
    EXPECT_TRUE(english12.contains(QStringLiteral("3:04:05"))) << english12.toStdString();
    EXPECT_TRUE(english12.contains(QStringLiteral("PM"))) << english12.toStdString();

    const QString english24 = FileInfoDateFormatter::string(date, {QStringLiteral("en"), Cycle::TwentyFourHour},
                                                            QTimeZone::utc());
    EXPECT_TRUE(english24.contains(QStringLiteral("15:04:05"))) << english24.toStdString();
    // A language and clock asked again, in another zone, shows that zone's time.
    const QString chinese24Utc =
        FileInfoDateFormatter::string(date, {QStringLiteral("zh-Hans"), Cycle::TwentyFourHour}, QTimeZone::utc());
    // This language and clock gave 23:04:05 for Shanghai above. A formatter kept from that call
    // with its zone would show 23 here instead of 15.
    EXPECT_TRUE(chinese24Utc.contains(QStringLiteral("15:04:05"))) << chinese24Utc.toStdString();

    // A default QDateTime is invalid and gives an empty text.
    EXPECT_TRUE(FileInfoDateFormatter::string(QDateTime(), {QStringLiteral("en"), Cycle::TwelveHour},
                                              QTimeZone::utc())
                    .isEmpty());
}

TEST(FileInfoDateFormatter, TakesTheClockOfTheSystemLocaleAndTheApplicationsLanguage)
{
    using Cycle = FileInfoDateFormatter::HourCycle;
    // The American and British locales share a language but not a clock, so the clock cannot be
    // worked out from the language alone.
    EXPECT_EQ(FileInfoDateFormatter::hourCycle(QLocale(QStringLiteral("en_US"))), Cycle::TwelveHour);
    EXPECT_EQ(FileInfoDateFormatter::hourCycle(QLocale(QStringLiteral("de_DE"))), Cycle::TwentyFourHour);
    EXPECT_EQ(FileInfoDateFormatter::hourCycle(QLocale(QStringLiteral("en_GB"))), Cycle::TwentyFourHour);

    const test::ScopedKitTexts english = test::ScopedKitTexts::english();
    const FileInfoDateFormatter::Locale locale = FileInfoDateFormatter::locale();
    EXPECT_TRUE(locale.identifier.startsWith(QStringLiteral("en"))) << locale.identifier.toStdString();
    // Compared with the system locale instead of a fixed clock, so the test passes on machines set
    // to either one.
    EXPECT_EQ(locale.hourCycle, FileInfoDateFormatter::hourCycle(QLocale::system()));
}

} // namespace
} // namespace zelvo
