/*
 * Finds one width that fits the action rows of four sample targets. The samples go through the
 * same action menu that supplies island actions, each action becomes a slot, and the slot widths
 * and gaps of a row are summed; the widest row wins. A single cache entry is shared by all
 * callers, so canvases with different loose-card counts replace each other's entry.
 */
#include "app/chrome/control_island_scene_layout.h"

#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// Loose-card count first, width second. The fonts are not part of the key, so a font change needs
// a reset before the width is measured again.
std::optional<std::pair<int, qreal>> gSceneLayoutCache;

// The size a font draws at, in pixels: fonts of the tokens are set by pixel size.
qreal sceneLayoutFontSize(const QFont &font)
{
    // A font set in points reports a pixel size of -1, and the matched font is asked instead.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return QFontInfo(font).pixelSize() > 0 ? qreal(QFontInfo(font).pixelSize()) : font.pointSizeF();
}

// The menu context of the representative scenes: nothing allowed but relocation candidates, no reasons.
CanvasMenuContext sceneLayoutContext()
{
    CanvasMenuContext context;
    context.isArchived = false;
    context.hasRelocationCandidates = true;
    return context;
}

bool sceneLayoutIsMenu(CanvasActionKind kind)
{
    return kind == CanvasActionKind::PartitionSelection || kind == CanvasActionKind::CreateBlock
           || kind == CanvasActionKind::SubdividePartition;
}

} // namespace

ControlIslandSceneLayout::Measurer ControlIslandSceneLayout::Measurer::fontMetrics()
{
    return {[](const QString &text, const QFont &font) { return QFontMetricsF(font).horizontalAdvance(text); },
            &ControlIslandSceneLayout::symbolWidth};
}

qreal ControlIslandSceneLayout::symbolWidth(const QString &, const QFont &font)
{
    // Every symbol of the set is drawn square on its 24-point grid, so its width at a size is that size: the same
    // figure a missing symbol falls back to. Weights do not change the set's outlines.
    return std::ceil(sceneLayoutFontSize(font)) + 1;
}

qreal ControlIslandSceneLayout::sectionWidth(const CanvasMenuTarget &target, const CanvasSnapshot &snapshot)
{
    int loose = 0;
    if (target.kind == CanvasMenuTarget::Kind::Canvas) {
        loose = target.looseCardCount;
    } else {
        loose = int(std::count_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                  [](const CardRecord &card) { return !card.groupId.has_value(); }));
    }
    // The count above is needed before the cache can answer, so a target other than the canvas
    // walks the snapshot's cards even on a hit. What a hit saves is building and measuring the
    // scenes.
    if (gSceneLayoutCache && gSceneLayoutCache->first == loose)
        return gSceneLayoutCache->second;
    const qreal width = sectionWidth(representativeScenes(loose));
    gSceneLayoutCache = std::pair(loose, width);
    return width;
}

QList<ControlIslandSceneLayout::Scene> ControlIslandSceneLayout::representativeScenes(int looseCardCount)
{
    const CanvasMenuContext context = sceneLayoutContext();
    // The last canvas argument never drops below 1: no loose cards pass 0 and 1, five pass 5 and
    // 5.
    const QList<CanvasMenuTarget> targets{
        CanvasMenuTarget::canvas(1, false, looseCardCount, std::max(looseCardCount, 1)),
        CanvasMenuTarget::singleCard(QStringLiteral("qxt627.single"), true, true, false, true),
        CanvasMenuTarget::multiCard({QStringLiteral("qxt627.a"), QStringLiteral("qxt627.b")}, false, 0),
        CanvasMenuTarget::group(QStringLiteral("qxt627.group"), 1, GroupHierarchy::SubdivideTopLeaf{},
                                GroupRecord::Action::Move, std::nullopt),
    };
    QList<Scene> scenes;
    for (const CanvasMenuTarget &target : targets) {
        Scene scene;
        for (const CanvasActionDescriptor &descriptor : CanvasActionMenu::islandDescriptors(target, context)) {
            const QString icon = descriptor.island ? descriptor.island->icon : QStringLiteral("ellipsis");
            // Tested before the role, so these kinds take an icon's width even if their placement
            // is not light.
            if (sceneLayoutIsMenu(descriptor.kind)) {
                scene.append(Slot::iconOnly(icon));
            } else if (!descriptor.island || descriptor.island->role == IslandPlacement::Role::Light) {
                // The badge's digits are what make a scene's width depend on the loose-card count,
                // hence the cache key.
                const bool badged = descriptor.kind == CanvasActionKind::Relocate
                                    && target.kind == CanvasMenuTarget::Kind::Canvas && target.looseCardCount > 0;
                scene.append(badged ? Slot::badged(icon, target.looseCardCount) : Slot::iconOnly(icon));
            } else {
                // Placement is present here, since the branch above takes every descriptor without
                // one.
                scene.append(Slot::primary(icon, descriptor.island->title.value_or(descriptor.title)));
            }
        }
        scenes.append(scene);
    }
    return scenes;
}

qreal ControlIslandSceneLayout::sectionWidth(const QList<Scene> &scenes, const Measurer &measurer)
{
    namespace Fonts = DesignTokens::Fonts;
    QFont digits = Fonts::sectionLabel();
    digits.setWeight(QFont::DemiBold);
    const auto slotWidth = [&](const Slot &slot) -> qreal {
        switch (slot.kind) {
        case Slot::Kind::Primary:
            // With a symbol of 14 and a title of 50.2, the slot is 14 + 12 + 4 + 51 + 12 = 93.
            return measurer.symbolWidth(slot.icon, Fonts::bodyEmphasis()) + 12 + 4
                   + std::ceil(measurer.textWidth(slot.title, Fonts::bodyEmphasis())) + 12;
        case Slot::Kind::Icon:
            return iconSlotWidth;
        case Slot::Kind::Badged:
            // With a symbol of 14 and digits of 7.3, the sum is 14 + 4 + 8 + 8 = 34, which beats
            // the icon width of 28.
            return std::max(iconSlotWidth, measurer.symbolWidth(slot.icon, Fonts::body()) + 4
                                               + std::ceil(measurer.textWidth(QString::number(slot.count), digits))
                                               + 8);
        }
        return iconSlotWidth;
    };
    // Starting at the minimum makes it the floor, and also the answer for an empty list.
    qreal widest = minimumWidth;
    for (const Scene &scene : scenes) {
        qreal width = 0;
        for (const Slot &slot : scene)
            width += slotWidth(slot);
        // Gaps lie only between slots: three slots add 8. Without the test an empty scene would
        // count as -4.
        if (scene.size() > 1)
            width += slotSpacing * qreal(scene.size() - 1);
        widest = std::max(widest, width);
    }
    return widest;
}

std::optional<std::pair<int, qreal>> ControlIslandSceneLayout::cached()
{
    return gSceneLayoutCache;
}

void ControlIslandSceneLayout::resetCache()
{
    gSceneLayoutCache.reset();
}

} // namespace zelvo
