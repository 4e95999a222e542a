#pragma once

#include "kit/base/error.h"
#include "kit/store/shelf_placement_writer.h"

#include <QString>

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
    };

    static StoreError invalidCanvasPlacement() { return StoreError(Case::InvalidCanvasPlacement); }
    static StoreError refNotFound(const QString &refId) { return StoreError(Case::RefNotFound, refId); }
    static StoreError cardSessionMismatch(const QString &expected, const QString &actual)
    {
        return StoreError(Case::CardSessionMismatch, expected, actual);
    }

    Case errorCase() const { return m_case; }
    /// `refNotFound`: the reference; `cardSessionMismatch`: the space asked for.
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
