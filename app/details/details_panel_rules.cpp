/*
 * Answers title and height questions for the inspector from the values passed in, keeping no state
 * between calls. Titles go by precedence: the first matching case returns and the later ones are
 * not looked at. The two height functions fit together, as footerReserve yields the kind of value
 * that contentMaxHeight takes off the available height.
 */
#include "app/details/details_panel_rules.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/session_coordinator_types.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

QString InspectorPanelRules::headerTitle(const SelectionKind &selection, const CanvasSnapshot &snapshot,
                                         bool reviewEffective, const InspectorLocalization::Context &context)
{
    using Key = InspectorLocalization::Key;
    if (reviewEffective)
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "新建议"), context);
    if (const auto *spatial = std::get_if<SelectionKind::SpatialSelection>(&selection.value))
        return InspectorLocalization::text(Key::SelectedItems,
                                           {qint64(spatial->groupIds.size() + spatial->cardIds.size())}, context);
    if (std::holds_alternative<SelectionKind::SingleCard>(selection.value))
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "详情"), context);
    if (const auto *cards = std::get_if<SelectionKind::MultiCard>(&selection.value))
        return InspectorLocalization::text(Key::SelectedItems, {qint64(cards->cardIds.size())}, context);
    if (const auto *group = std::get_if<SelectionKind::Group>(&selection.value)) {
        // The name comes from the snapshot; a group id that the snapshot does not hold ends in the
        // generic word for a group below.
        for (const GroupRecord &record : snapshot.groups) {
            if (record.id == group->groupId)
                return record.name;
        }
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "组"), context);
    }
    if (std::holds_alternative<SelectionKind::Association>(selection.value))
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "关联"), context);
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "空间概况"), context);
}

QString InspectorPanelRules::renameHeaderTitle(const RenameInput &input, const InspectorLocalization::Context &context)
{
    if (input.kind == RenameInput::Kind::Manual)
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "重命名"), context);
    // A set that is present counts even when it is empty and gives a title with 0; the general
    // batch title is for input without a set.
    if (input.cardIds)
        return InspectorLocalization::text(InspectorLocalization::Key::BatchRenameSelected,
                                           {qint64(input.cardIds->size())}, context);
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "批量重命名"), context);
}

std::optional<FileRefRecord> InspectorPanelRules::refFor(const QString &cardId, const CanvasSnapshot &snapshot)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id != cardId)
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.constEnd())
            return std::nullopt;
        return *ref;
    }
    return std::nullopt;
}

qreal InspectorPanelRules::contentMaxHeight(qreal availableHeight, qreal footerReserve, bool archived)
{
    // With 700 available, a footer of 56 and the archived strip this is 700 - 44 - 56 - 40 - 50 =
    // 510. With 200 available the same sum gives 10, and the minimum of 100 is returned.
    const qreal height = availableHeight - headerReserve - footerReserve - (archived ? 40 : 0) - 50;
    return std::max(height, minimumContentHeight);
}

qreal InspectorPanelRules::footerReserve(int reviewSections, bool ingestRuns, bool showsMoveEntry,
                                         qreal emphasisLineHeight, qreal captionPointSize)
{
    Q_ASSERT(reviewSections >= 0 && reviewSections <= 2);
    // Has to come before the section counts, which would match first otherwise. A line height of
    // 17.2 is rounded up to 18, giving 18 + 24 + 16 + 30 + 16 = 104. An ingest without review
    // sections does not enter here and goes on to the move entry's case.
    if (reviewSections > 0 && ingestRuns)
        return std::max<qreal>(std::ceil(emphasisLineHeight), 16) + 24 + 16 + 30 + 16;
    if (reviewSections == 1)
        return footerPaddingTop + 30 + footerPaddingBottom;
    // At a caption size of 11 each section takes 65, so the result is 12 + 130 + 8 + 14 = 164.
    if (reviewSections == 2)
        return footerPaddingTop + (captionPointSize + 4 + 16 + 4 + 30) * 2 + 8 + footerPaddingBottom;
    if (showsMoveEntry)
        return footerPaddingTop + 30 + footerPaddingBottom;
    return 0;
}

} // namespace zelvo
