#pragma once

// Renaming files from the canvas: whether a card's file can be renamed, the name field and the template the
// inspector shows for it, and the error of a rename that failed.

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/session_coordinator_field_types.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

class EditGate;

/// The rename requests of an open space. Lives on the GUI thread, owned by the space's coordinator; every entry point
/// asserts that.
class Renaming final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the part, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the renaming reaches of its space beyond the edit gate.
    class Host : public SpaceHost
    {
    public:
        /// No flow of the space holds renames back now.
        virtual bool canBeginRename() const = 0;
        /// Opens the inspector, which shows the name field and the template.
        virtual void openInspector() = 0;
    };

    Renaming(const EditGate &gate, Host &host, QObject *parent = nullptr);
    ~Renaming() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// The card's file can be renamed: the card is on the canvas, its file is there (found or relocated) and not
    /// in the Trash.
    bool canRenameCard(const QString &cardId) const;
    /// The rename of one card by hand, from a menu: opens the inspector on the name field.
    void requestManualRename(const QString &cardId);
    /// Shows the name field of the card; refused while a rename runs or edits are refused.
    void beginManualRename(const QString &cardId);
    /// The rename of the cards by a template (none: the whole space), from a menu: opens the inspector.
    void requestTemplateRename(const QSet<QString> &cardIds);
    void beginTemplateRename(const std::optional<QSet<QString>> &cardIds);
    /// The name field or template was closed without renaming.
    void cancelRenameInput();
    /// The error of a failed rename was closed.
    void dismissRenameError();

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Renaming::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Renaming)

    /// A rename input may open: no rename runs or awaits review (none run here yet) and edits are accepted.
    bool renameInputMayOpen() const;

    const EditGate &m_gate;
    Host &m_host;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
