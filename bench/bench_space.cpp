/*
 * Builds synthetic canvas spaces for benchmarks, in memory or as database rows, and offers small
 * helpers for opening a database, naming spaces and reading memory use. A single layout routine
 * places groups and cards for both forms and gets its ids from a callable. The in-memory form
 * passes ids derived from a prefix, so equal arguments give equal ids and positions; the database
 * form passes fresh identifiers, so many spaces can share the same tables. Writing needs a
 * database whose tables already exist, which the opening helper provides by migrating it.
 */
#include "bench/bench_space.h"

#include "kit/base/ids.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_type.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <functional>

namespace zelvo::bench {
namespace {

constexpr int kGroupColumns = 20;
// Six columns fit a group 1100 wide: the last card starts at 12 + 5 * 174 = 882.
constexpr int kCardColumns = 6;
constexpr int kLooseColumns = 10;

/// Makes the id of the `index`th group ('G'), card ('C') or file reference ('R').
using IdMaker = std::function<QString(char kind, int index)>;

// Calls `makeId` once per object and reuses the stored result, since a callable may answer a new
// id each time.
CanvasSnapshot layOut(const QString &prefix, const SpaceShape &shape, const IdMaker &makeId)
{
    Q_ASSERT(shape.cards >= 0 && shape.groups >= 0);
    static const char *const extensions[] = {"txt", "png", "mov", "zip"};
    static const FileType types[] = {FileType::Doc, FileType::Image, FileType::Video, FileType::Archive};

    CanvasSnapshot snapshot;
    // Integer division leaves a remainder that becomes loose cards: 10000 cards in 300 groups give
    // 33 each, so 9900 are grouped and 100 are loose. With more groups than cards the floor of 1
    // fills the first groups and leaves the others empty; with no groups every card is loose.
    const int perGroup = std::max(1, shape.cards / std::max(1, shape.groups));
    for (int g = 0; g < shape.groups; ++g) {
        GroupRecord group;
        group.id = makeId('G', g);
        if (!shape.groupName.isEmpty())
            group.name = shape.groupName.arg(g);
        // Group 25 stands in column 5 of row 1, at x 6000 and y 1400.
        group.x = (g % kGroupColumns) * 1200.0;
        group.y = (g / kGroupColumns) * 1400.0;
        group.w = 1100;
        group.h = 1300;
        if (shape.distinctGroupZOrders)
            group.zOrder = g;
        // Groups are appended in number order because the cards below find theirs by index.
        snapshot.groups.append(group);
    }
    for (int i = 0; i < shape.cards; ++i) {
        CardRecord card;
        card.id = makeId('C', i);
        card.fileRefId = makeId('R', i);
        const int g = i / perGroup;
        const int slot = i % perGroup;
        if (g < shape.groups) {
            card.groupId = snapshot.groups[g].id;
            card.x = snapshot.groups[g].x + 12 + (slot % kCardColumns) * 174.0;
            card.y = snapshot.groups[g].y + 50 + (slot / kCardColumns) * 160.0;
        } else {
            // The row comes from the card's overall number, not from a count of loose cards: card
            // 9905 of the default shape sits at x -2900 and y 158400.
            card.x = -2000 - (i % kLooseColumns) * 180.0;
            card.y = (i / kLooseColumns) * 160.0;
        }
        card.zOrder = i;
        snapshot.cards.append(card);

        // One index picks both the extension and the type, so the two tables must keep the same
        // order and length; card 6 gets "mov" and Video.
        const int type = shape.mixedFileTypes ? i % 4 : 0;
        FileRefRecord ref;
        ref.id = card.fileRefId;
        // The root and prefix are filled in first, so neither may contain a "%1"-like marker,
        // which the later arg() calls would replace.
        ref.currentPath =
            QStringLiteral("%1/%2/file-%3.%4").arg(shape.fileRoot, prefix).arg(i).arg(QLatin1String(extensions[type]));
        ref.fileType = types[type];
        ref.aspectRatio = shape.aspectRatio;
        snapshot.refsById.insert(ref.id, ref);
    }
    return snapshot;
}

/// The space's rows under `spaceId`, as the tables hold them (every reference's file as its original path too).
void insertSpace(Database &db, const QString &spaceId, const CanvasSnapshot &space)
{
    // Groups go in before cards, and each file reference before its card, so no row names an id
    // that is not in its table yet.
    for (const GroupRecord &group : space.groups) {
        db.execute("INSERT INTO groups (id, session_id, name, kind, x, y, w, h, z_order) "
                   "VALUES (?, ?, ?, 'plain', ?, ?, ?, ?, ?)",
                   {group.id, spaceId, group.name, group.x, group.y, group.w, group.h, group.zOrder});
    }
    for (const CardRecord &card : space.cards) {
        // Dereferenced without a check: every card's reference must be in `refsById`, as layOut()
        // ensures.
        const FileRefRecord &ref = *space.refsById.constFind(card.fileRefId);
        db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                   "status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, ?, 'ok', ?)",
                   {ref.id, spaceId, ref.currentPath, ref.currentPath, fileTypeRawValue(ref.fileType),
                    SqlValue(ref.aspectRatio)});
        db.execute("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {card.id, spaceId, card.fileRefId, SqlValue(card.groupId), card.x, card.y, card.zOrder});
    }
}

} // namespace

CanvasSnapshot makeSnapshot(const QString &prefix, const SpaceShape &shape)
{
    return layOut(prefix, shape, [&prefix](char kind, int index) {
        return prefix + QLatin1Char(kind) + QString::number(index);
    });
}

QStringList writeSpaces(const std::shared_ptr<DatabaseQueue> &queue, const SpaceShape &shape,
                        const QStringList &names)
{
    Q_ASSERT(queue);
    QStringList ids;
    for (const QString &name : names) {
        // The session comes first because its id goes into every row written below.
        const QString spaceId = SessionStore(queue).createSession(name, {}, QDateTime::currentDateTimeUtc()).id;
        // The name serves only as the folder in the file paths here, as the callable ignores its
        // arguments. Laying out before the write keeps that work out of the transaction.
        const CanvasSnapshot space = layOut(name, shape, [](char, int) { return newIdentifier(); });
        queue->write([&](Database &db) { insertSpace(db, spaceId, space); });
        ids.append(spaceId);
    }
    return ids;
}

std::shared_ptr<DatabaseQueue> openMigratedDatabase(const QString &path)
{
    const auto queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue);
    return queue;
}

QStringList numberedNames(const QString &pattern, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(pattern.arg(i));
    return names;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report a size of 0, so the whole text is read and then split.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace zelvo::bench
