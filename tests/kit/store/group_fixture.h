#pragma once

#include "tests/kit/store/canvas_row_fixture.h"

#include <optional>

namespace zelvo::test {

/// A store fixture with two spaces, one file each, and writers of cards and groups with any lane and stack fields.
class GroupFixture : public CanvasRowFixture
{
protected:
    void SetUp() override
    {
        CanvasRowFixture::SetUp();
        space = createSpace(QStringLiteral("Space"));
        otherSpace = createSpace(QStringLiteral("Other"), 1);
        ref = addRef(space, QStringLiteral("/files/a.txt"));
        otherRef = addRef(otherSpace, QStringLiteral("/files/b.txt"));
    }

    /// A plain top-level group row; adjust the fields before `insert`.
    GroupRecord groupRecord(qint64 zOrder = 0, const std::optional<QString> &sessionId = {})
    {
        GroupRecord group = newGroupRecord(sessionId.value_or(space));
        group.zOrder = zOrder;
        return group;
    }

    QString plainGroup(qint64 zOrder = 0, const std::optional<QString> &parentId = {})
    {
        GroupRecord group = groupRecord(zOrder);
        group.parentId = parentId;
        return insert(group);
    }

    QString flowBlock(const QStringList &stageIds, qint64 zOrder = 0)
    {
        GroupRecord group = groupRecord(zOrder);
        group.kind = GroupRecord::Kind::Flow;
        group.blockConfig = flowConfig(stageIds);
        return insert(group);
    }

    QString calendarBlock(qint64 zOrder = 0)
    {
        GroupRecord group = groupRecord(zOrder);
        group.kind = GroupRecord::Kind::Calendar;
        group.blockConfig = calendarConfig();
        return insert(group);
    }

    /// A child group inside `parentId`, in a lane of it when the parent is a block.
    QString childGroup(const QString &parentId, const std::optional<QString> &slot = {}, qint64 slotOrder = 0,
                       const std::optional<QString> &id = {})
    {
        const GroupRecord parent = groupRow(parentId);
        GroupRecord group = groupRecord(parent.zOrder);
        if (id)
            group.id = *id;
        group.parentId = parentId;
        group.slot = slot;
        group.slotOrder = slotOrder;
        if (slot)
            group.slotEnteredAt = at(5);
        return insert(group);
    }

    struct CardSpec
    {
        std::optional<QString> groupId;
        double x = 0;
        double y = 0;
        qint64 zOrder = 0;
        std::optional<QString> slot;
        qint64 slotOrder = 0;
        std::optional<QString> id;
    };

    QString card(const CardSpec &spec, const std::optional<QString> &sessionId = {})
    {
        CardRecord card;
        card.id = spec.id.value_or(newIdentifier());
        card.sessionId = sessionId.value_or(space);
        card.fileRefId = sessionId && *sessionId == otherSpace ? otherRef : ref;
        card.groupId = spec.groupId;
        card.x = spec.x;
        card.y = spec.y;
        card.zOrder = spec.zOrder;
        card.slot = spec.slot;
        card.slotOrder = spec.slotOrder;
        if (spec.slot)
            card.slotEnteredAt = at(5);
        return insert(card);
    }

    /// Every row of the canvas tables, the file references and the language anchor as text, to tell "nothing
    /// changed".
    QStringList snapshot() { return tableLines({"groups", "cards", "file_refs", "app_meta"}); }

    QString space;
    QString otherSpace;
    QString ref;
    QString otherRef;
};

} // namespace zelvo::test
