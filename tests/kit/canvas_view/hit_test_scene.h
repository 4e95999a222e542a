/*
 * Builds by hand the state that canvas hit tests and point queries read, so they can be tested
 * without a view. Each builder makes a layer, files it in the state under its id and returns it
 * for further changes; the vectors own the layers, and the state holds bare pointers to them.
 * Frames are filed once, at building, so a card moved later keeps its old place in the index.
 */
#pragma once

#include "canvas_view_fixtures.h"

#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"

#include <memory>
#include <optional>
#include <vector>

namespace zelvo::testing_canvas_view {

/// A hand-built canvas for hit tests: layers at chosen frames, z positions and island ranks, indexed as the view
/// would index them, on a manual clock.
struct HitScene
{
    // Comes first so that it is destroyed last: the layers are given the address of its driver.
    ManualDriver manual;
    std::vector<std::unique_ptr<CardLayer>> cards;
    std::vector<std::unique_ptr<GroupLayer>> groups;
    CanvasHitState state;

    CardLayer &card(const QString &id, const QRectF &frame, double z, std::optional<int> rank = std::nullopt)
    {
        auto layer = std::make_unique<CardLayer>(id, id, &manual.driver, fixedMeasurer());
        layer->setFrame(frame);
        layer->setZPosition(z);
        state.cardLayers.insert(id, layer.get());
        state.spatialIndex.frames.insert(id, frame);
        state.spatialIndex.insert(id, frame);
        // A card without a rank gets no entry in the layout, which differs from rank 0.
        if (rank)
            state.zIslandLayout.cardIslandRanks.insert(id, *rank);
        cards.push_back(std::move(layer));
        // The reference stays good when the vector grows, since growth moves the owning pointers
        // and not the layers.
        return *cards.back();
    }

    GroupLayer &group(const QString &id, const QRectF &frame, double z, std::optional<int> rank = std::nullopt,
                      bool collapsed = false, std::optional<QString> parentId = std::nullopt)
    {
        auto layer = std::make_unique<GroupLayer>(id, &manual.driver, fixedMeasurer());
        GroupRecord record;
        record.id = id;
        record.name = id;
        record.x = frame.x();
        record.y = frame.y();
        record.w = frame.width();
        record.h = frame.height();
        record.collapsed = collapsed;
        record.parentId = parentId;
        layer->setGroupFrame(frame);
        layer->apply(record, 0, 0, std::nullopt, std::nullopt, GroupLayer::ThumbnailRole::None);
        layer->setZPosition(z);
        state.groupLayers.insert(id, layer.get());
        if (rank)
            state.zIslandLayout.groupIslandRanks.insert(id, *rank);
        groups.push_back(std::move(layer));
        return *groups.back();
    }

    /// Moves a card's drawing from `from` to its model place over one second, starting now.
    void animateFrom(CardLayer &layer, QPointF from, const QString &key = QStringLiteral("position"))
    {
        layer.addAnimation(key, {LayerProperty::Position, from, layer.position(), manual.clock->now(), 1.0,
                                 TimingCurve::linear(), true, true});
        // The index knows the model frame alone; this set names the cards that may be drawn
        // elsewhere.
        state.animatingCardIds.insert(layer.cardId());
    }

    QString hitCardId(QPointF point)
    {
        const CardLayer *layer = CanvasHitTest::hitCard(state, point);
        return layer ? layer->cardId() : QString();
    }
};

} // namespace zelvo::testing_canvas_view
