/*
 * Writes card and group rows for canvas tests straight into the store, so that a test can start
 * from any stacking, nesting or lane state. A spec names the fields that matter, and the rest fall
 * back to defaults in the fixture's own space. The returned record is what was inserted; once an
 * operation has run, read the row again through the row and z readers.
 */
#pragma once

#include "tests/kit/store/canvas_row_fixture.h"

#include <optional>

namespace zelvo::test {

struct CanvasCardSpec
{
    std::optional<QString> groupId;
    qint64 z = 0;
    double x = 0;
    double y = 0;
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    /// The status of the card's new file reference.
    QString status = QStringLiteral("ok");
    std::optional<QString> sessionId;
};

struct CanvasGroupSpec
{
    std::optional<QString> id;
    std::optional<QString> parentId;
    qint64 z = 0;
    double x = 0;
    double y = 0;
    GroupRecord::Kind kind = GroupRecord::Kind::Plain;
    bool collapsed = false;
    std::optional<GroupRecord::StowAnchor> anchor;
    std::optional<QString> sessionId;
};

/// One space (`space`) with rows of its canvas written directly, and readers of what the operations left behind.
class CanvasFixture : public CanvasRowFixture
{
protected:
    void SetUp() override
    {
        CanvasRowFixture::SetUp();
        space = createSpace(QStringLiteral("Canvas"));
    }

    // The file reference is added first because the card stores its id. It goes into the card's
    // own space, under a path built from the card's fresh id, so cards do not share a file.
    CardRecord makeCard(const CanvasCardSpec &spec = {})
    {
        CardRecord card;
        card.id = newIdentifier();
        card.sessionId = spec.sessionId.value_or(space);
        card.fileRefId = addRef(card.sessionId, QStringLiteral("/files/") + card.id, spec.status);
        card.groupId = spec.groupId;
        card.zOrder = spec.z;
        card.x = spec.x;
        card.y = spec.y;
        card.slot = spec.slot;
        card.slotOrder = spec.slotOrder;
        insert(card);
        return card;
    }

    GroupRecord makeGroup(const CanvasGroupSpec &spec = {})
    {
        GroupRecord group = newGroupRecord(spec.sessionId.value_or(space));
        if (spec.id)
            group.id = *spec.id;
        group.w = 200;
        group.h = 150;
        group.x = spec.x;
        group.y = spec.y;
        group.parentId = spec.parentId;
        group.zOrder = spec.z;
        group.kind = spec.kind;
        group.collapsed = spec.collapsed;
        group.stowAnchor = spec.anchor;
        if (spec.kind == GroupRecord::Kind::Flow)
            group.blockConfig = BlockConfig({{QStringLiteral("todo"), QStringLiteral("To do"), {}, {}},
                                             {QStringLiteral("done"), QStringLiteral("Done"), {}, {}}});
        else if (spec.kind == GroupRecord::Kind::Calendar)
            group.blockConfig = BlockConfig::defaultCalendar();
        insert(group);
        return group;
    }

    // The card must exist, since cardRow dereferences the fetched row without a check.
    qint64 cardZ(const QString &id) { return cardRow(id).zOrder; }
    qint64 groupZ(const QString &id) { return groupRow(id).zOrder; }

    /// Every row of the canvas tables, the file references, associations, shelf items and spaces, for "nothing
    /// changed" checks.
    QString dump()
    {
        return tableLines({"cards", "groups", "file_refs", "sessions", "associations", "shelf_items"}).join(u'\n');
    }

    QString space;
};

} // namespace zelvo::test
