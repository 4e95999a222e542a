#pragma once

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/search/cross_space_search_result.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/space_builder.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelvo::test {

/// What a test writes of a file's understanding; unset columns stay NULL.
struct SearchUnderstandingRow
{
    std::optional<QString> purpose;
    std::optional<QString> topic;
    std::optional<QString> entities;
    std::optional<QString> summary;
    std::optional<QString> tags;
    std::optional<QString> note;
    bool stale = false;
};

/// A migrated database with writers of the rows a search across spaces reads: spaces (with list positions and
/// archiving), file references, cards and understanding.
class CrossSpaceSearchFixture : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    /// A space created `minute` minutes after a fixed instant; with a position it is placed in the space list.
    QString space(const QString &name, int minute, std::optional<int> position = std::nullopt, bool archived = false)
    {
        const QString id = name.toUpper() + QStringLiteral("-ID");
        queue->write([&](Database &db) {
            insertSpace(db, {.id = id,
                             .name = name,
                             .status = archived ? SessionRecord::Status::Archived : SessionRecord::Status::Active,
                             .createdAt = spaceTime(minute),
                             .color = QStringLiteral("#") + name});
            if (position)
                db.execute("INSERT INTO session_list_order (session_id, position) VALUES (?, ?)", {id, *position});
        });
        return id;
    }

    /// A file reference at `path` with a card in each of `spaces` (none: no card).
    QString file(const QString &path, const QStringList &spaces, const QString &owner,
                 const QString &type = QStringLiteral("doc"), const QString &status = QStringLiteral("ok"),
                 const std::optional<QString> &itemKind = std::nullopt)
    {
        const std::optional<FileType> knownType = fileTypeFromRawValue(type);
        const std::optional<FileRefRecord::ItemKind> kind =
            itemKind ? std::optional(itemKindNamed(*itemKind)) : std::nullopt;
        const QString id = SpaceBuilder(queue).ref({.space = owner,
                                                    .path = path,
                                                    .type = knownType.value_or(FileType::Other),
                                                    .status = refStatusNamed(status),
                                                    .mtime = 7,
                                                    .itemKind = kind});
        // A type that no build writes makes a damaged row, which only SQL can write.
        if (!knownType) {
            queue->write(
                [&](Database &db) { db.execute("UPDATE file_refs SET file_type = ? WHERE id = ?", {type, id}); });
        }
        for (const QString &spaceId : spaces)
            card(spaceId, id);
        return id;
    }

    void card(const QString &spaceId, const QString &refId)
    {
        SpaceBuilder(queue).card({.space = spaceId, .ref = refId});
    }

    void understand(const QString &refId, const SearchUnderstandingRow &row)
    {
        queue->write([&](Database &db) {
            db.execute("INSERT INTO understanding (file_ref_id, purpose, topic, entities, ai_summary, tags, note, "
                       "content_stale) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {refId, row.purpose, row.topic, row.entities, row.summary, row.tags, row.note, row.stale});
        });
    }

    /// Each section as "space: name, name, …".
    static QStringList outline(const CrossSpaceSearchResult &result)
    {
        QStringList lines;
        for (const CrossSpaceSearchResult::Section &section : result.sections) {
            QStringList names;
            for (const CrossSpaceSearchResult::Hit &hit : section.hits)
                names.append(hit.name);
            lines.append(section.space.name + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
        }
        return lines;
    }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
};

} // namespace zelvo::test
