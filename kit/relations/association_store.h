#pragma once

#include "kit/base/error.h"

#include "kit/database/association_record.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// The links the user draws between two files of a space, each with an optional label and a direction. At most one
/// link per unordered pair of files in a space, never from a file to itself.
class AssociationStore final
{
public:
    class StoreError;

    explicit AssociationStore(std::shared_ptr<DatabaseQueue> db);

    /// Stores a new link (label trimmed; blank means none). Throws `StoreError` for a self link (nothing read) or an
    /// existing link between the two files in either direction (nothing written).
    AssociationRecord create(const QString &sessionId, const QString &fromRefId, const QString &toRefId,
                             const std::optional<QString> &label, AssociationRecord::Direction direction,
                             const QString &createdBy, const QDateTime &now) const;
    /// Inserts the record unchanged (undo of a removal); a taken id or pair fails with the database's error.
    void restore(const AssociationRecord &record) const;

    /// Each returns whether a row was changed.
    bool setLabel(const QString &id, const std::optional<QString> &label) const;
    bool setDirection(const QString &id, AssociationRecord::Direction direction) const;
    /// Deletes the link ("delete" is taken by the language).
    bool remove(const QString &id) const;

    std::optional<AssociationRecord> association(const QString &id) const;
    /// The links of a space, oldest first (equal times by id).
    std::vector<AssociationRecord> associations(const QString &sessionId) const;
    /// The links of a space that have `refId` at either end, in the same order.
    std::vector<AssociationRecord> associationsWithRef(const QString &refId, const QString &sessionId) const;
    /// The link between two files of a space, whichever end was drawn first.
    std::optional<AssociationRecord> associationBetween(const QString &a, const QString &b,
                                                        const QString &sessionId) const;

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }

private:
    static std::optional<AssociationRecord> fetchPair(Database &db, const QString &sessionId, const QString &a,
                                                      const QString &b);

    std::shared_ptr<DatabaseQueue> m_db;
};

/// Refusals of the association store. No user-facing text: callers choose their own by case.
class AssociationStore::StoreError : public Error
{
public:
    enum class Case { SelfLink, DuplicatePair };

    static StoreError selfLink() { return StoreError(Case::SelfLink, {}); }
    static StoreError duplicatePair(const QString &existingId) { return StoreError(Case::DuplicatePair, existingId); }

    Case errorCase() const { return m_case; }
    /// `duplicatePair`: the id of the association the space already has between the two files.
    const QString &existingId() const { return m_existingId; }
    QString description() const;

    friend bool operator==(const StoreError &a, const StoreError &b)
    {
        return a.m_case == b.m_case && a.m_existingId == b.m_existingId;
    }

private:
    StoreError(Case errorCase, QString existingId);

    Case m_case;
    QString m_existingId;
};

} // namespace zelvo
