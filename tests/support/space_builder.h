#pragma once

#include "kit/database/association_record.h"
#include "kit/database/block_config.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/database/source.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {
class Database;
class DatabaseQueue;
} // namespace zelvo

namespace zelvo::test {

/// The moment test spaces are created at unless a row says otherwise: 2024-05-01 10:00 UTC, plus `minute`.
QDateTime spaceTime(int minute = 0);

/// A "sessions" row as a test needs it. An empty id takes a new identifier.
struct SpaceRow
{
    QString id;
    QString name = QStringLiteral("Space");
    QStringList sourcePaths;
    SessionRecord::Status status = SessionRecord::Status::Active;
    /// Invalid: `spaceTime()`.
    QDateTime createdAt;
    std::optional<QString> color;
    std::optional<QString> baseDir;
};

/// A "file_refs" row: a file at `path` (both its original and its current path) with a placeholder bookmark.
struct RefRow
{
    QString id;
    /// The owning space; nothing for a reference that only the shelf holds.
    std::optional<QString> space;
    QString path;
    FileType type = FileType::Doc;
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    std::optional<qint64> sizeBytes;
    std::optional<qint64> mtime;
    std::optional<qint64> inode;
    std::optional<qint64> deviceID;
    std::optional<double> aspectRatio;
    std::optional<FileRefRecord::ItemKind> itemKind;
};

/// A "cards" row: loose at the bottom of the stack unless the row says otherwise.
struct CardRow
{
    QString id;
    QString space;
    QString ref;
    std::optional<QString> group;
    double x = 0;
    double y = 0;
    qint64 zOrder = 0;
    CardRecord::DisplayMode displayMode = CardRecord::DisplayMode::Normal;
    std::optional<QString> slot;
    qint64 slotOrder = 0;
};

/// A "groups" row: a plain top-level group "G" at (0, 0, 100, 100) unless the row says otherwise.
struct GroupRow
{
    QString id;
    QString space;
    QString name = QStringLiteral("G");
    GroupRecord::Kind kind = GroupRecord::Kind::Plain;
    std::optional<QString> parent;
    QRectF frame = QRectF(0, 0, 100, 100);
    GroupRecord::Action action = GroupRecord::Action::Move;
    std::optional<QString> suggestedDest;
    std::optional<Source> destSource;
    std::optional<BlockConfig> blockConfig;
    qint64 zOrder = 0;
    bool collapsed = false;
};

/// An "associations" row: a link drawn by the user from `from` to `to`, undirected and unlabelled unless the row says
/// otherwise.
struct AssociationRow
{
    QString id;
    QString space;
    QString from;
    QString to;
    std::optional<QString> label;
    AssociationRecord::Direction direction = AssociationRecord::Direction::None;
    /// Invalid: `spaceTime()`.
    QDateTime createdAt;
};

/// The values of stored texts that tests name rows by ("doc", "missing", "flow", "keep", "directory"). Throws
/// `std::invalid_argument` for a text that names none.
FileType fileTypeNamed(QStringView text);
FileRefRecord::Status refStatusNamed(QStringView text);
FileRefRecord::ItemKind itemKindNamed(QStringView text);
GroupRecord::Kind groupKindNamed(QStringView text);
GroupRecord::Action groupActionNamed(QStringView text);

/// The records of the rows, as the builder writes them (an empty id already replaced by a new one).
SessionRecord spaceRecord(const SpaceRow &row);
FileRefRecord refRecord(const RefRow &row);
CardRecord cardRecord(const CardRow &row);
GroupRecord groupRecord(const GroupRow &row);
AssociationRecord associationRecord(const AssociationRow &row);

/// Writes the row inside a transaction the caller holds, with the record's own writer; answers its id.
QString insertSpace(Database &db, const SpaceRow &row);
QString insertRef(Database &db, const RefRow &row);
QString insertCard(Database &db, const CardRow &row);
QString insertGroup(Database &db, const GroupRow &row);
QString insertAssociation(Database &db, const AssociationRow &row);

/// Writes the ordinary rows of spaces for tests: each call is one write transaction of a migrated database.
///
/// Spaces and loose cards go through `SessionStore` as the application writes them; a row the store cannot write
/// as asked (a chosen id, a card in a group or lane, any group) goes through the record's own writer, which is the
/// one the store uses. Damaged or old rows are not this builder's business: tests write those with SQL.
class SpaceBuilder
{
public:
    explicit SpaceBuilder(std::shared_ptr<DatabaseQueue> queue);

    const std::shared_ptr<DatabaseQueue> &queue() const { return m_queue; }

    /// A new active space as `SessionStore::createSession` makes it (with its "session_created" audit event).
    QString createSpace(const QString &name = QStringLiteral("Space"), const QStringList &sourcePaths = {},
                        const QDateTime &createdAt = spaceTime());
    /// A space row exactly as given, with no audit event.
    QString space(const SpaceRow &row);
    QString ref(const RefRow &row);
    /// A loose card without a chosen id is placed by `SessionStore::addCard` at the row's z-order.
    QString card(const CardRow &row);
    QString group(const GroupRow &row);
    QString association(const AssociationRow &row);

    /// A reference of `space` to `path` and a loose card of it at (x, y); answers the card's id.
    QString fileCard(const QString &space, const QString &path, double x = 0, double y = 0,
                     QString *refId = nullptr);

    /// Runs one statement in its own write transaction (for rows the builder has no writer of).
    void execute(const QString &sql, const SqlArguments &arguments = {});

private:
    std::shared_ptr<DatabaseQueue> m_queue;
};

} // namespace zelvo::test
