/*
 * Tests what leaves the canvas when cards are dragged: which cards supply files, how their ghost
 * pictures are laid out and ordered, how cards look once the session ends, and which lane lies
 * under a point. The inputs are plain records, with callbacks standing in for layer lookups and z
 * values, so no real canvas is needed. Payloads are also carried on through mimeItems and
 * CanvasDragMime::write to check that the two steps fit together.
 */
#include "kit/canvas_interaction/canvas_drag_out.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

CanvasSnapshot dragOutSnapshot()
{
    CanvasSnapshot snapshot;
    // One card for each status tried, plus culled, whose file is Ok so that the layer callback
    // alone can reject it.
    const struct
    {
        const char *card;
        const char *path;
        FileRefRecord::Status status;
    } rows[] = {
        {"ok", "/files/ok.txt", FileRefRecord::Status::Ok},
        {"moved", "/files/new place.txt", FileRefRecord::Status::Relocated},
        {"missing", "/files/missing.txt", FileRefRecord::Status::Missing},
        {"excluded", "/files/excluded.txt", FileRefRecord::Status::Excluded},
        {"trashed", "/files/trashed.txt", FileRefRecord::Status::Trashed},
        {"culled", "/files/culled.txt", FileRefRecord::Status::Ok},
    };
    for (const auto &row : rows) {
        CardRecord card;
        card.id = QString::fromLatin1(row.card);
        card.fileRefId = QStringLiteral("ref-") + card.id;
        snapshot.cards.append(card);
        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = QString::fromUtf8(row.path);
        ref.status = row.status;
        snapshot.refsById.insert(ref.id, ref);
    }
    // Its file reference is absent from refsById, so there is no file to offer for it.
    CardRecord orphan;
    orphan.id = QStringLiteral("orphan");
    orphan.fileRefId = QStringLiteral("nowhere");
    snapshot.cards.append(orphan);
    return snapshot;
}

TEST(CanvasDragOut, OnlyCardsWithAUsableFileAndALayerTravel)
{
    const CanvasSnapshot snapshot = dragOutSnapshot();
    const auto hasLayer = [](const QString &id) { return id != QStringLiteral("culled"); };
    // The result keeps the order of the requested ids: moved precedes ok although the snapshot
    // lists ok first. unknown has no card at all and is skipped.
    const QList<CanvasDragOut::Payload> payloads = CanvasDragOut::payloads(
        {"moved", "missing", "ok", "excluded", "trashed", "culled", "orphan", "unknown"}, snapshot, hasLayer);
    EXPECT_EQ(payloads, (QList<CanvasDragOut::Payload>{
                            {QStringLiteral("moved"), QUrl::fromLocalFile(QStringLiteral("/files/new place.txt"))},
                            {QStringLiteral("ok"), QUrl::fromLocalFile(QStringLiteral("/files/ok.txt"))}}));
    // None usable: nothing to drag.
    EXPECT_TRUE(CanvasDragOut::payloads({"missing", "trashed"}, snapshot, hasLayer).isEmpty());

    QMimeData mime;
    CanvasDragMime::write(mime, CanvasDragOut::mimeItems(payloads));
    EXPECT_EQ(CanvasDragMime::canvasCardIds(mime), (QStringList{"moved", "ok"}));
    EXPECT_EQ(CanvasDragMime::fileUrls(mime).size(), 2);
}

TEST(CanvasDragOut, GhostsShareOneCentreAndAtMostFiveAreDrawn)
{
    const CanvasDragOut::GhostPicture one = CanvasDragOut::ghosts({{162, 146}});
    EXPECT_EQ(one.size, QSizeF(162, 146));
    EXPECT_EQ(one.hotSpot, QPointF(81, 73));
    EXPECT_EQ(one.frames, QList<QRectF>{QRectF(0, 0, 162, 146)});

    QList<QSizeF> sizes;
    // Sizes run from 100x200 to 160x140. The first five reach a width of 140 and a height of 200,
    // so the picture is 140x200; counting all seven would widen it to 160.
    for (int i = 0; i < 7; ++i)
        sizes.append(QSizeF(100 + 10 * i, 200 - 10 * i));
    const CanvasDragOut::GhostPicture seven = CanvasDragOut::ghosts(sizes);
    // The first five, the first drawn last (on top); the picture holds the largest of them.
    EXPECT_EQ(seven.drawn, (QList<qsizetype>{4, 3, 2, 1, 0}));
    EXPECT_EQ(seven.size, QSizeF(140, 200));
    // Frames follow the order of drawn, so the first belongs to index 4: 140x160 centred on (70,
    // 100) starts at (0, 20).
    EXPECT_EQ(seven.frames.first(), QRectF(0, 20, 140, 160));
    EXPECT_EQ(seven.frames.last(), QRectF(20, 0, 100, 200));
    for (const QRectF &frame : seven.frames)
        EXPECT_EQ(frame.center(), seven.hotSpot);

    EXPECT_EQ(CanvasDragOut::ghostFrame({40, 20}, {100, 100}), QRectF(80, 90, 40, 20));
    EXPECT_TRUE(CanvasDragOut::ghosts({}).drawn.isEmpty());
}

TEST(CanvasDragOut, DrawOrderFollowsZThenStacking)
{
    struct Fake
    {
        double z;
    };
    Fake a{0}, b{0}, c{1}, d{0}, loose{0};
    const auto z = [](Fake *f) { return f->z; };
    // d before b among the children; `loose` is no child and comes after its z; a listed twice keeps its first place.
    const QList<Fake *> sublayers = {&d, &a, &b, &c, &a};
    // The passed order has no influence here: z sorts first, which puts c last, and ties at 0
    // follow sublayers.
    EXPECT_EQ(CanvasDragOut::drawOrder<Fake>({&c, &loose, &b, &a, &d}, sublayers, z),
              (QList<Fake *>{&d, &a, &b, &loose, &c}));
}

TEST(CanvasDragOut, SessionEndRestoresEachCardsLook)
{
    // Cards come from the first two lists, merged without duplicates and returned in id order; the
    // third list sets the flag. a is in all three and appears once with true, x is in the third
    // alone and gets no entry, and gone is rejected by the callback.
    const QList<CanvasDragOut::CardLook> looks = CanvasDragOut::sessionEndLooks(
        {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("gone")}, {QStringLiteral("c"), QStringLiteral("a")},
        {QStringLiteral("a"), QStringLiteral("x")}, [](const QString &id) { return id != QStringLiteral("gone"); });
    EXPECT_EQ(looks, (QList<CanvasDragOut::CardLook>{
                         {QStringLiteral("a"), true}, {QStringLiteral("b"), false}, {QStringLiteral("c"), false}}));
}

TEST(CanvasDragOut, LaneUnderThePoint)
{
    GroupRecord plain;
    plain.id = QStringLiteral("plain");
    GroupRecord flow = plain;
    flow.id = QStringLiteral("flow");
    flow.kind = GroupRecord::Kind::Flow;
    GroupRecord folded = flow;
    folded.id = QStringLiteral("folded");
    folded.collapsed = true;
    const QList<GroupRecord> groups = {plain, flow, folded};
    const QList<QRectF> lanes = {{0, 0, 100, 300}, {120, 0, 100, 300}};
    using CanvasDragOut::LaneHit;
    EXPECT_EQ(CanvasDragOut::laneAt(QStringLiteral("flow"), groups, lanes, {150, 10}),
              (LaneHit{QStringLiteral("flow"), 1}));
    // x 110 lies in the gap between a lane ending at 100 and one starting at 120: still a hit on
    // the group, but without a lane index.
    EXPECT_EQ(CanvasDragOut::laneAt(QStringLiteral("flow"), groups, lanes, {110, 10}),
              (LaneHit{QStringLiteral("flow"), std::nullopt}));
    EXPECT_EQ(CanvasDragOut::laneAt(QStringLiteral("flow"), groups, std::nullopt, {150, 10}), std::nullopt);
    EXPECT_EQ(CanvasDragOut::laneAt(QStringLiteral("plain"), groups, lanes, {150, 10}), std::nullopt);
    EXPECT_EQ(CanvasDragOut::laneAt(QStringLiteral("folded"), groups, lanes, {150, 10}), std::nullopt);
    EXPECT_EQ(CanvasDragOut::laneAt(std::nullopt, groups, lanes, {150, 10}), std::nullopt);
}

} // namespace
} // namespace zelvo
