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

/// The identity of a menu item: an item is named by the registered command it runs (and a variant where several
/// items run it with different arguments); a submenu is named by itself. Two identities are equal when their names
/// are and both are submenus or both are not.
class AppCommandID
{
public:
    /// The item that runs the registered command `commandId`; `variant` tells apart items that run the same
    /// command with different arguments.
    static AppCommandID registered(const QString &commandId, const QString &variant = {});
    /// The submenu `name` ("find", "rename", ...); its entries are the items.
    static AppCommandID submenu(const QString &name);

    bool isSubmenu() const { return m_submenu; }

    /// The registered command's own id for an item that runs one ("canvasView.zoomIn"), then ":" and its variant if
    /// it has one ("materializeGroupStow:stowAll"); the submenu's name. Stable: actions are named by it.
    const QString &name() const { return m_name; }

    friend bool operator==(const AppCommandID &, const AppCommandID &) = default;

private:
    AppCommandID(bool submenu, QString name);

    bool m_submenu = false;
    QString m_name;
};

size_t qHash(const AppCommandID &id, size_t seed = 0);

} // namespace zelvo
