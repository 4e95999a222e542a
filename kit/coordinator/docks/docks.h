#pragma once

// The panels docked around the canvas of an open space: the inspector, whose place the audit dock takes while it
// holds the space, and the application dock with its pending hand-off.

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/session_coordinator_field_types.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zelvo {

/// The docks of an open space. Lives on the GUI thread, owned by the space's coordinator; every entry point asserts
/// that.
class Docks final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the part, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the docks reach of the rest of the space.
    class Host
    {
    public:
        virtual ~Host() = default;
        /// The audit dock holds the space, and the inspector gives way to it.
        virtual bool isAuditDocked() const = 0;
        /// A selection move is set up in the inspector: closing it gives the move up (the audit dock closes).
        virtual void giveUpSelectionMoveSetup() = 0;
        /// Closes the preview island, which shows inside the inspector.
        virtual void closePreviewIsland() = 0;
        /// Closes the rename input and abandons the rename proposal and its task, which show inside the inspector.
        virtual void giveUpRename() = 0;
    };

    explicit Docks(Host &host, QObject *parent = nullptr);
    ~Docks() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// Opens the inspector panel.
    void openInspector();
    /// Hides the inspector panel (its close button), in this order: a selection move being set up closes the audit
    /// dock, the inspector closes, and the preview island with it. Works while the audit holds the dock.
    void closeInspector();
    /// Closes the inspector when it is open, else opens it; nothing while the audit holds the dock.
    void toggleInspector();
    /// The inspector shows: the user wants it and the audit does not hold the dock.
    bool effectiveInspectorOpen() const;
    /// The inspector and the right dock can be toggled: the audit does not hold the dock.
    bool canToggleDocks() const;
    /// Why the inspector toggle is disabled; none while it can be toggled.
    std::optional<QString> inspectorToggleDisabledReason() const;
    /// Whether the inspector's review footer is on screen (it then shows the ingest, and the island does not).
    void reportInspectorReviewFooterOnScreen(bool onScreen);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Docks::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Docks)

    // The tool dock's controller publishes the application dock's fields.
    friend class AppDockController;

    Host &m_host;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
