/*
 * Turns short row descriptions into database rows for tests. A row struct becomes a full record,
 * with missing ids and times filled in; an insert function writes that record in the caller's
 * transaction, and the builder's methods wrap this in a write of their own. New spaces and
 * ordinary loose cards take another way, through the session store. The lookups by name turn an
 * unknown text into an exception, so that a typing error in a test does not pass as some default.
 */
#include "tests/support/space_builder.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <cassert>
#include <stdexcept>
#include <string>
#include <utility>

namespace zelvo::test {

namespace {

// Gives a new identifier on each call with an empty id, so building a record twice from one such
// row gives two different ids.
QString spaceBuilderIdOrNew(const QString &id)
{
    return id.isEmpty() ? newIdentifier() : id;
}

// Unwraps the result of a raw-value lookup; `what` and `text` only serve the message, such as: no
// file type is named "dco".
template<typename T>
T spaceBuilderNamed(const std::optional<T> &value, QStringView text, const char *what)
{
    if (!value)
        throw std::invalid_argument(std::string("no ") + what + " is named \"" + text.toString().toStdString() + "\"");
    return *value;
}

} // namespace

QDateTime spaceTime(int minute)
{
    // spaceTime(90) is 11:30 UTC, and a negative minute lies before 10:00. The widening to 64 bits
    // keeps the multiplication from overflowing for large values.
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
}

FileType fileTypeNamed(QStringView text)
{
    return spaceBuilderNamed(fileTypeFromRawValue(text), text, "file type");
}

FileRefRecord::Status refStatusNamed(QStringView text)
{
    return spaceBuilderNamed(fileRefStatusFromRawValue(text), text, "reference status");
}

FileRefRecord::ItemKind itemKindNamed(QStringView text)
{
    return spaceBuilderNamed(itemKindFromRawValue(text), text, "item kind");
}

GroupRecord::Kind groupKindNamed(QStringView text)
{
    return spaceBuilderNamed(groupKindFromRawValue(text), text, "group kind");
}

GroupRecord::Action groupActionNamed(QStringView text)
{
    return spaceBuilderNamed(groupActionFromRawValue(text), text, "group action");
}

SessionRecord spaceRecord(const SpaceRow &row)
{
    SessionRecord record;
    record.id = spaceBuilderIdOrNew(row.id);
    record.name = row.name;
    record.sourcePaths = row.sourcePaths;
    record.status = row.status;
    record.createdAt = row.createdAt.isValid() ? row.createdAt : spaceTime();
    record.color = row.color;
    record.baseDir = row.baseDir;
    return record;
}

FileRefRecord refRecord(const RefRow &row)
{
    // Checked only in builds with assertions on. The space is not checked, because a reference may
    // have none.
    assert(!row.path.isEmpty());
    FileRefRecord record;
    record.id = spaceBuilderIdOrNew(row.id);
    record.sessionId = row.space;
    // A single zero byte, so the stored bookmark is neither NULL nor empty.
    record.bookmarkData = QByteArray(1, '\0');
    record.inode = row.inode;
    record.deviceID = row.deviceID;
    record.originalPath = row.path;
    record.currentPath = row.path;
    record.fileType = row.type;
    record.status = row.status;
    record.sizeBytes = row.sizeBytes;
    record.mtime = row.mtime;
    record.aspectRatio = row.aspectRatio;
    record.itemKind = row.itemKind;
    return record;
}

CardRecord cardRecord(const CardRow &row)
{
    // Unlike a reference, a card must name both its space and its reference; the group may stay
    // unset, which makes the card loose.
    assert(!row.space.isEmpty() && !row.ref.isEmpty());
    CardRecord record;
    record.id = spaceBuilderIdOrNew(row.id);
    record.sessionId = row.space;
    record.fileRefId = row.ref;
    record.groupId = row.group;
    record.x = row.x;
    record.y = row.y;
    record.zOrder = row.zOrder;
    record.displayMode = row.displayMode;
    record.slot = row.slot;
    record.slotOrder = row.slotOrder;
    return record;
}

GroupRecord groupRecord(const GroupRow &row)
{
    assert(!row.space.isEmpty());
    GroupRecord record;
    record.id = spaceBuilderIdOrNew(row.id);
    record.sessionId = row.space;
    record.name = row.name;
    record.kind = row.kind;
    record.parentId = row.parent;
    // The frame is split into position and size: QRectF(10, 20, 30, 40) gives x 10, y 20, w 30 and
    // h 40.
    record.x = row.frame.x();
    record.y = row.frame.y();
    record.w = row.frame.width();
    record.h = row.frame.height();
    record.action = row.action;
    record.suggestedDest = row.suggestedDest;
    record.destSource = row.destSource;
    record.blockConfig = row.blockConfig;
    record.zOrder = row.zOrder;
    record.collapsed = row.collapsed;
    return record;
}

QString insertSpace(Database &db, const SpaceRow &row)
{
    // The record is built once and kept, because the answered id must be the one written, also
    // when it was newly made. The other insert functions follow the same pattern.
    const SessionRecord record = spaceRecord(row);
    record.insert(db);
    return record.id;
}

QString insertRef(Database &db, const RefRow &row)
{
    const FileRefRecord record = refRecord(row);
    record.insert(db);
    return record.id;
}

QString insertCard(Database &db, const CardRow &row)
{
    const CardRecord record = cardRecord(row);
    record.insert(db);
    return record.id;
}

AssociationRecord associationRecord(const AssociationRow &row)
{
    assert(!row.space.isEmpty() && !row.from.isEmpty() && !row.to.isEmpty());
    AssociationRecord record;
    record.id = spaceBuilderIdOrNew(row.id);
    record.sessionId = row.space;
    record.fromRefId = row.from;
    record.toRefId = row.to;
    record.label = row.label;
    record.direction = row.direction;
    // Fixed, as the row struct has no field for it; a link from another creator has to be written
    // with SQL.
    record.createdBy = QStringLiteral("user");
    record.createdAt = row.createdAt.isValid() ? row.createdAt : spaceTime();
    return record;
}

QString insertAssociation(Database &db, const AssociationRow &row)
{
    const AssociationRecord record = associationRecord(row);
    record.insert(db);
    return record.id;
}

QString insertGroup(Database &db, const GroupRow &row)
{
    const GroupRecord record = groupRecord(row);
    record.insert(db);
    return record.id;
}

SpaceBuilder::SpaceBuilder(std::shared_ptr<DatabaseQueue> queue) : m_queue(std::move(queue))
{
    // Checks the member, since the parameter is empty after the move.
    assert(m_queue);
}

QString SpaceBuilder::createSpace(const QString &name, const QStringList &sourcePaths, const QDateTime &createdAt)
{
    return SessionStore(m_queue).createSession(name, sourcePaths, createdAt).id;
}

QString SpaceBuilder::space(const SpaceRow &row)
{
    return m_queue->write([&](Database &db) { return insertSpace(db, row); });
}

QString SpaceBuilder::ref(const RefRow &row)
{
    return m_queue->write([&](Database &db) { return insertRef(db, row); });
}

QString SpaceBuilder::card(const CardRow &row)
{
    // True only when all the values that addCard is not given are at their defaults. A row with
    // just slotOrder 1 is therefore written directly, as the store call would lose that value.
    // Position and z-order are passed on and so do not matter here.
    const bool ordinaryLooseCard = row.id.isEmpty() && !row.group && !row.slot && row.slotOrder == 0
                                   && row.displayMode == CardRecord::DisplayMode::Normal;
    if (ordinaryLooseCard)
        return SessionStore(m_queue).addCard(row.space, row.ref, row.x, row.y, row.zOrder).id;
    return m_queue->write([&](Database &db) { return insertCard(db, row); });
}

QString SpaceBuilder::group(const GroupRow &row)
{
    return m_queue->write([&](Database &db) { return insertGroup(db, row); });
}

QString SpaceBuilder::association(const AssociationRow &row)
{
    return m_queue->write([&](Database &db) { return insertAssociation(db, row); });
}

QString SpaceBuilder::fileCard(const QString &space, const QString &path, double x, double y, QString *refId)
{
    // The `this->` is needed because the local variable of the same name hides the method. The
    // reference is written in its own transaction, so it stays, and `refId` is already set, if
    // writing the card fails.
    const QString ref = this->ref({.space = space, .path = path});
    if (refId)
        *refId = ref;
    // Nothing but space, reference and position is set, so this card goes through the session
    // store.
    return card({.space = space, .ref = ref, .x = x, .y = y});
}

void SpaceBuilder::execute(const QString &sql, const SqlArguments &arguments)
{
    m_queue->write([&](Database &db) { db.execute(sql, arguments); });
}

} // namespace zelvo::test
