#pragma once

#include "kit/coordinator/core/action_availability.h"
#include "kit/coordinator/core/field_table.h"

#include <QObject>

#include <optional>

namespace zelvo {

class SpaceContext;

/// Whether the open space accepts changes now, and why not. It owns the facts it decides on: whether the space is
/// archived and whether ingested files are being placed on the canvas. Lives on the GUI thread; every entry point
/// asserts that.
class EditGate final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the gate, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// Takes the space's archive state from `archivedReadAhead` when it was read ahead (on a worker, as the space was
    /// being opened), and reads it from the space's record otherwise; a failed read leaves the space active. The
    /// gate has no Qt parent: its owner holds it by value or unique_ptr.
    explicit EditGate(const SpaceContext &context, std::optional<bool> archivedReadAhead = std::nullopt);
    ~EditGate() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// Whether the space accepts changes now. Reads `isIngestPlacementInFlight` and `isBackgroundEditInFlight`, then
    /// `isArchived`.
    ActionAvailability orderChangeAvailability() const;
    bool canCreateOrder() const { return orderChangeAvailability().isAvailable(); }
    std::optional<QString> orderChangeUnavailableReason() const { return orderChangeAvailability().reason(); }
    /// Whether groups may be opened and closed and card previews switched: an archived space refuses them, and so
    /// does an edit whose writes run on a worker (a merge of new files, an organize, a relocation) until it is
    /// recorded; files being placed on the canvas do not hold them back.
    ActionAvailability openCloseAvailability() const;

    /// Reads the archive state from the space's record now; a failed read leaves the space active.
    void readArchivedState(const SpaceContext &context);
    /// The space's record now says archived (read-only) or active again.
    void markArchived();
    void markActive();
    /// Ingested files are being placed on the canvas; edits wait until the placement ends.
    void beginIngestPlacement();
    void endIngestPlacement();
    /// An edit's writes run on a worker; other edits wait until they landed and the edit is recorded.
    void beginBackgroundEdit();
    void endBackgroundEdit();

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::EditGate::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(EditGate)

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
