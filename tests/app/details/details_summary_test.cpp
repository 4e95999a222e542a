/*
 * Checks how a selection of card ids becomes a count of files by type, worded in full and in
 * shorter variants. The helpers build cards and file references in memory, and the chosen ids go
 * with that snapshot into InspectorSummary::typeDistribution. The Chinese context passes source
 * texts through unchanged, so the expected strings are the source wordings themselves.
 */
#include "app/details/details_summary.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

InspectorLocalization::Context summaryChineseContext()
{
    return {QLocale(QStringLiteral("zh_CN")),
            [](const char *source, std::optional<qint64>) { return QString::fromUtf8(source); }};
}

// One card per entry, of the given types, in this order; a "-" entry is a card whose reference is not loaded.
CanvasSnapshot summarySnapshot(const QList<std::optional<FileType>> &types)
{
    CanvasSnapshot snapshot;
    for (qsizetype i = 0; i < types.size(); ++i) {
        CardRecord card;
        card.id = QStringLiteral("c%1").arg(i);
        card.fileRefId = QStringLiteral("r%1").arg(i);
        snapshot.cards.append(card);
        if (types[i]) {
            FileRefRecord ref;
            ref.id = card.fileRefId;
            ref.fileType = *types[i];
            snapshot.refsById.insert(ref.id, ref);
        }
    }
    return snapshot;
}

QSet<QString> summaryAllCards(const CanvasSnapshot &snapshot)
{
    QSet<QString> ids;
    for (const CardRecord &card : snapshot.cards)
        ids.insert(card.id);
    return ids;
}

TEST(InspectorSummary, TypeDistributionsOfTheWorkedExamples)
{
    using T = FileType;
    // Larger counts come first, and equal counts follow a fixed order of types, not the order of
    // the cards: one each of Installer, Video, Doc and Image reads image, doc, video, installer. A
    // compact variant folds the tail into a number of further types.
    const struct
    {
        QList<std::optional<FileType>> cards;
        QString full;
        QStringList compact;
    } cases[] = {
        {{T::Audio, T::Audio, T::Audio, T::Audio}, "音频×4", {"音频×4"}},
        {{T::Doc, T::Image, T::Doc, T::Image}, "图片×2 · 文档×2", {"图片×2 · 文档×2", "图片×2 · 另 1 类"}},
        {{T::Video, T::Image, T::Doc, T::Image, T::Video, T::Image},
         "图片×3 · 视频×2 · 文档×1",
         {"图片×3 · 视频×2 · 另 1 类", "图片×3 · 另 2 类"}},
        {{T::Installer, T::Video, T::Doc, T::Image},
         "图片×1 · 文档×1 · 视频×1 · 安装包×1",
         {"图片×1 · 文档×1 · 另 2 类", "图片×1 · 另 3 类"}},
        {QList<std::optional<FileType>>(12, T::Image), "图片×12", {"图片×12"}},
        {{std::nullopt, T::Other}, "其他×1", {"其他×1"}},
    };
    for (const auto &c : cases) {
        const CanvasSnapshot snapshot = summarySnapshot(c.cards);
        const auto summary = InspectorSummary::typeDistribution(summaryAllCards(snapshot), snapshot,
                                                                summaryChineseContext());
        EXPECT_EQ(summary.full, c.full);
        EXPECT_EQ(summary.compactVariants, c.compact) << c.full.toStdString();
    }
}

TEST(InspectorSummary, NothingCountedIsTheEmptySummary)
{
    // Three selections count nothing: no ids, an id that no card has, and c0, whose reference is
    // not loaded. Card c1 is an image but is not selected, so it must stay out of the count.
    const CanvasSnapshot snapshot = summarySnapshot({std::nullopt, FileType::Image});
    const auto context = summaryChineseContext();
    for (const QSet<QString> &ids : {QSet<QString>{}, QSet<QString>{"nope"}, QSet<QString>{"c0"}}) {
        const auto summary = InspectorSummary::typeDistribution(ids, snapshot, context);
        EXPECT_EQ(summary, InspectorSummary::TypeDistribution::empty());
        EXPECT_EQ(summary.compactVariants, QStringList{QString()});
    }
}

} // namespace
} // namespace zelvo
