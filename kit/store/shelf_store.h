#pragma once

#include "kit/base/error.h"
#include "kit/store/shelf_placement_writer.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace zelvo {

/// The shelf's rows in the database. For now it holds the shelf's side of canvas undo: writing a placement state back
/// inside the caller's transaction.
class ShelfStore final : public ShelfPlacementWriter
{
public:
    class StoreError;

    /// Makes the state's affected cards and shelf items equal to the state: checks the state against the space and
    /// the file references first, then deletes the affected cards (their former groups' summaries go stale),
    /// inserts the state's cards (a card whose group is gone becomes loose), replaces the shelf items of the affected
    /// references and numbers the shelf order afresh. Throws `ShelfStore::StoreError` and database errors.
    void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                   Database &db) const override;

    /// Where items sent into a space start to be laid out: the canvas point 76 right of and 80 below the top-left
    /// corner of the space's saved view (`viewportJson`, the space's stored viewport text), or (76, 80) when there is
    /// none, it does not decode or its scale is not above 0. Never fails.
    static QPointF putBackOrigin(const std::optional<QString> &viewportJson);
};

/// What a shelf write refuses. Carries the identifier concerned and no user-facing text.
class ShelfStore::StoreError : public Error
{
public:
    enum class Case {
        /// A card of the state belongs to another space, or the state lists rows outside its affected sets.
        InvalidCanvasPlacement,
        /// A file reference the state needs no longer exists (the smallest missing identifier).
        RefNotFound,
        /// An affected card that exists belongs to another space.
        CardSessionMismatch,
        /// A named space has no row.
        SessionNotFound,
        /// A named card has no row.
        CardNotFound,
        /// A space written to is archived.
        SessionArchived,
        /// A space written to is applying a plan.
        SessionApplying,
    };

    static StoreError invalidCanvasPlacement() { return StoreError(Case::InvalidCanvasPlacement); }
    static StoreError refNotFound(const QString &refId) { return StoreError(Case::RefNotFound, refId); }
    static StoreError cardSessionMismatch(const QString &expected, const QString &actual)
    {
        return StoreError(Case::CardSessionMismatch, expected, actual);
    }
    static StoreError sessionNotFound(const QString &sessionId) { return StoreError(Case::SessionNotFound, sessionId); }
    static StoreError cardNotFound(const QString &cardId) { return StoreError(Case::CardNotFound, cardId); }
    static StoreError sessionArchived(const QString &sessionId) { return StoreError(Case::SessionArchived, sessionId); }
    static StoreError sessionApplying(const QString &sessionId) { return StoreError(Case::SessionApplying, sessionId); }

    /// Same case and same payloads.
    friend bool operator==(const StoreError &a, const StoreError &b)
    {
        return a.m_case == b.m_case && a.m_first == b.m_first && a.m_second == b.m_second;
    }

    Case errorCase() const { return m_case; }
    /// The identifier concerned; `cardSessionMismatch`: the space asked for.
    const QString &text() const { return m_first; }
    /// `cardSessionMismatch`: the space the card belongs to.
    const QString &actual() const { return m_second; }

private:
    explicit StoreError(Case errorCase, QString first = {}, QString second = {});

    Case m_case;
    QString m_first;
    QString m_second;
};

} // namespace zelvo
