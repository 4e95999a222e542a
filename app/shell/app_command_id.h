#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include <QHashFunctions>
#include <QString>

namespace zelvo {

/// The menu a command belongs to, in menu-bar order.
enum class AppCommandMenu { App, File, Edit, View, Organize, Window, Help };

/// How a command reaches the menu bar: drawn by us, or offered by the platform's own item (kept in the lists so the
/// shortcut overview shows it, never drawn).
enum class AppCommandProjection { Rendered, SystemResponder };

/// Whether a command changes the arrangement of the open space's canvas; such commands take the space's refusal
/// text while it refuses changes.
enum class OrderAccess { CreateOrder, PreserveExistingOrder };

/// The identity of a menu item. An item that runs a registered command is named by that command's id (and a
/// variant where several items run it with different arguments); a submenu is named by itself. The remaining cases
/// are the file-transfer and review items, which ask the host for their operations. Two identities are equal when
/// their cases and names are.
class AppCommandID
{
public:
    enum class Case {
        Export, ExportAll, ExportSelection, ExportCurrentGroup, MoveToDirectory, Trash,
        ChangeGroupDestination, ArchiveMove, ReviewPendingMoves,
        Submenu,
        Registered,
    };
    static constexpr int caseCount = int(Case::Registered) + 1;

    /// An identity without a name of its own; asserts that the case takes none.
    AppCommandID(Case c);
    /// The item that runs the registered command `commandId`; `variant` tells apart items that run the same
    /// command with different arguments.
    static AppCommandID registered(const QString &commandId, const QString &variant = {});
    /// The submenu `name` ("find", "rename", ...); its entries are the items.
    static AppCommandID submenu(const QString &name);

    Case kind() const { return m_case; }

    /// The case's name ("export"); the submenu's name; the registered command's own id for an item that runs one
    /// ("canvasView.zoomIn"), then ":" and its variant if it has one ("materializeGroupStow:stowAll").
    /// Stable: actions are named by it.
    QString name() const;
    static QString caseName(Case c);

    friend bool operator==(const AppCommandID &, const AppCommandID &) = default;

private:
    AppCommandID(Case c, QString name);

    Case m_case;
    /// The command id and variant, or the submenu's name; empty for the other cases.
    QString m_name;
};

size_t qHash(const AppCommandID &id, size_t seed = 0);

} // namespace zelvo
