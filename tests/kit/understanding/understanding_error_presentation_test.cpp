// Stored understanding errors shown in the user's language: the known shapes, the compound of two, and everything
// else unchanged.

#include "kit/understanding/understanding_error_presentation.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Presentation = UnderstandingErrorPresentation;
using Key = UnderstandingErrorPresentation::Key;

/// A context that looks texts up in one catalog of the embedded bundle.
KitTextContext catalogContext(const char *localization)
{
    // The first localization listed in the sub-bundle names the catalog to look in. Both it and
    // the bundle are captured by copy, because the returned context is used after this function
    // has ended.
    const auto bundle = KitLocalization::bundle()->subBundle(QString::fromLatin1(localization));
    // This is an EXPECT because a gtest ASSERT needs a function returning void. With no bundle the
    // lookup hands back the source text, so a missing catalog shows up as a failed test and not as
    // a crash.
    EXPECT_TRUE(bundle);
    const QString name = bundle ? bundle->localizations().value(0) : QString();
    return {QLocale(QString::fromLatin1(localization)), [bundle, name](const char *source, std::optional<qint64> n) {
                return bundle ? bundle->lookup(name, source, n) : QString::fromUtf8(source);
            }};
}

/// A context whose lookups mark the text, so that every replacement shows.
KitTextContext markingContext()
{
    // One lookup adds one pair of angle brackets. The expected texts can therefore show how many
    // parts were looked up, and a text without brackets was passed through as it was stored.
    return {QLocale(QStringLiteral("en")), [](const char *source, std::optional<qint64>) {
                return QStringLiteral("<") + QString::fromUtf8(source) + QStringLiteral(">");
            }};
}

TEST(UnderstandingErrorPresentationTest, TheSourceTextsAreTheStoredShapes)
{
    // A key added to the presentation fails here first, a reminder to add its shape to the tables
    // below.
    EXPECT_EQ(Presentation::allKeys().size(), 7);
    EXPECT_EQ(Presentation::storedText(Key::imageReadFailed),
              QStringLiteral("图片读取/降采样失败（格式不支持或无读取权限）"));
    // The escape spells out the full-width colon U+FF1A. The code point matters because stored
    // texts are recognised by their exact prefix: the same words with a half-width colon are
    // treated as unknown below.
    EXPECT_EQ(Presentation::storedText(Key::visionFailed, QStringLiteral("HTTP 500")),
              QStringLiteral("视觉理解失败\uFF1AHTTP 500"));
    EXPECT_EQ(Presentation::storedText(Key::understandingFailed, QStringLiteral("x")), QStringLiteral("理解失败：x"));
    EXPECT_EQ(Presentation::storedText(Key::invalidUnderstandingJSON), QStringLiteral("理解解析失败：非法 JSON"));
    // The separator is the full-width semicolon U+FF1B with no space on either side, which is the
    // form the compound texts below are written in.
    EXPECT_EQ(QString::fromUtf8(Presentation::sourceText(Key::compoundSeparator)), QStringLiteral("\uFF1B"));
}

// The cap applies to the detail alone; the prefix comes on top. Capping must be repeatable: a
// capped detail is 300 scalars plus an ellipsis, 301 in all, and is over the limit by count, yet
// storing it again must neither shorten it nor add a second ellipsis. The last check gets that
// detail back by dropping the five-character prefix.
TEST(UnderstandingErrorPresentationTest, StoredDetailsAreCappedAtThreeHundredScalars)
{
    // Counted in Unicode scalars: each of these takes two UTF-16 units.
    const QString wide = QStringLiteral("\U0001F4C4");
    // 400 copies make 800 UTF-16 units. A cap counted in units would keep just 150 of them.
    QString detail;
    for (int i = 0; i < 400; ++i)
        detail += wide;
    const QString stored = Presentation::storedText(Key::understandingFailed, detail);
    // QString::left counts UTF-16 units, hence 300 * 2 = 600 units for 300 scalars. U+2026 marks
    // the cut.
    EXPECT_EQ(stored, QStringLiteral("理解失败：") + detail.left(300 * wide.size()) + QChar(0x2026));
    // Five scalars of prefix (four characters and the colon), 300 of detail and the ellipsis give
    // 306.
    EXPECT_EQ(stored.toUcs4().size(), 5 + 300 + 1);
    // A detail of exactly 300 is the boundary: it is kept whole and gets no ellipsis.
    const QString exact = QString(300, QLatin1Char('x'));
    EXPECT_EQ(Presentation::storedText(Key::visionFailed, exact), QStringLiteral("视觉理解失败：") + exact);
    // Capping again changes nothing.
    EXPECT_EQ(Presentation::storedText(Key::understandingFailed, stored.mid(5)), stored);
}

// A compound is split only where both sides are known shapes. In "理解失败：a；b；理解解析失败：非法 JSON" the
// first separator leaves "b；…" on the right, which is no shape, so the second separator is used
// and "a；b" stays together as the detail. When no separator fits, the whole text is tried as a
// single shape, and failing that it is returned unchanged.
TEST(UnderstandingErrorPresentationTest, KnownShapesCompoundsAndOtherTexts)
{
    const KitTextContext marking = markingContext();
    const struct
    {
        const char *name;
        QString stored;
        // The expected result under the marking context. Brackets around the separator as well
        // mean that it is looked up as a text of its own.
        QString shown;
    } cases[] = {
        {"image read", QStringLiteral("图片读取/降采样失败（格式不支持或无读取权限）"),
         QStringLiteral("<图片读取/降采样失败（格式不支持或无读取权限）>")},
        {"empty vision", QStringLiteral("视觉描述为空：模型返回空响应"), QStringLiteral("<视觉描述为空：模型返回空响应>")},
        {"empty understanding", QStringLiteral("理解为空：模型返回空响应"), QStringLiteral("<理解为空：模型返回空响应>")},
        {"invalid JSON", QStringLiteral("理解解析失败：非法 JSON"), QStringLiteral("<理解解析失败：非法 JSON>")},
        {"failure with its detail", QStringLiteral("理解失败：HTTP 429 / tenant A"),
         QStringLiteral("<理解失败：HTTP 429 / tenant A>")},
        {"vision failure with an empty detail", QStringLiteral("视觉理解失败："), QStringLiteral("<视觉理解失败：>")},
        {"a detail holding a placeholder stays as it is", QStringLiteral("理解失败：%@ %1"),
         QStringLiteral("<理解失败：%@ %1>")},
        {"vision failure then empty understanding",
         QStringLiteral("视觉理解失败：网络错误；理解为空：模型返回空响应"),
         QStringLiteral("<视觉理解失败：网络错误><；><理解为空：模型返回空响应>")},
        {"the first separator that splits into two shapes",
         QStringLiteral("理解失败：a；b；理解解析失败：非法 JSON"),
         QStringLiteral("<理解失败：a；b><；><理解解析失败：非法 JSON>")},
        {"a detail with a separator and an unknown rest is formatted whole",
         QStringLiteral("理解失败：a；unknown"), QStringLiteral("<理解失败：a；unknown>")},
        {"two unknown parts stay unchanged", QStringLiteral("甲；乙"), QStringLiteral("甲；乙")},
        {"an unknown text stays unchanged", QStringLiteral("disk full"), QStringLiteral("disk full")},
        {"exact comparison, no trimming", QStringLiteral(" 理解为空：模型返回空响应"),
         QStringLiteral(" 理解为空：模型返回空响应")},
        {"a half-width colon is no known prefix", QStringLiteral("理解失败:x"), QStringLiteral("理解失败:x")},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining rows run after a mismatch, and the trace above names the row
        // that failed.
        EXPECT_EQ(Presentation::localized(c.stored, marking), c.shown);
    }
}

TEST(UnderstandingErrorPresentationTest, TheCatalogsShowChineseAsStoredAndEnglishTranslated)
{
    const KitTextContext chinese = catalogContext(KitLocalization::zhHans);
    const KitTextContext english = catalogContext(KitLocalization::english);
    // One text for each of the six shapes, then a compound, so that the separator is covered too.
    const QStringList stored = {
        QStringLiteral("图片读取/降采样失败（格式不支持或无读取权限）"),
        QStringLiteral("视觉描述为空：模型返回空响应"),
        QStringLiteral("视觉理解失败：网络错误"),
        QStringLiteral("理解为空：模型返回空响应"),
        QStringLiteral("理解解析失败：非法 JSON"),
        QStringLiteral("理解失败：HTTP 429 / tenant A"),
        QStringLiteral("视觉理解失败：x；理解为空：模型返回空响应"),
    };
    for (const QString &text : stored) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Presentation::localized(text, chinese), text);
        // A key without an English translation would come back as its Chinese source and fail
        // here.
        EXPECT_NE(Presentation::localized(text, english), text);
    }
    // The detail follows the translated prefix word for word; it is data and has no catalog entry.
    EXPECT_EQ(Presentation::localized(QStringLiteral("理解失败：HTTP 429 / tenant A"), english),
              QStringLiteral("Understanding failed: HTTP 429 / tenant A"));
    // The separator is translated as well: the full-width semicolon becomes "; " with a space, so
    // the joined parts read as English.
    EXPECT_EQ(Presentation::localized(QStringLiteral("视觉理解失败：x；理解为空：模型返回空响应"), english),
              QStringLiteral("Image understanding failed: x; Empty understanding: the model returned an empty response"));
}

} // namespace
} // namespace zelvo
