#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

class QMenu;
class QMenuBar;
class QAction;
class QWidget;

namespace zelvo::kitctl {

/// Finding and reading the application's widgets for `kitctl app play`: by accessibility identifier (the accessible
/// name) or object name, in every top-level window (the main window and the panels it opens).
namespace AppWidgets {

/// The widget named `identifier`: a shown one before a hidden one; null when none has the name.
QWidget *find(const QString &identifier);

/// The widget and its descendants (hidden ones too): class, name, text, tool tip, enabled, visible, opacity, frame
/// in the parent, checked states and the rows of item views.
nlohmann::json tree(const QWidget &widget);

/// The entries of a menu: titles, enabled and checked states, keys, tool tips, command ids and submenus.
nlohmann::json menuEntries(const QMenu &menu);
/// The menus of a menu bar, each with its entries.
nlohmann::json menuBarEntries(const QMenuBar &bar);

/// The item reached by the titles of `path` (without their mnemonic marks) from `menus`; null when there is none.
/// Each title but the last names a submenu.
QAction *findItem(const QList<QAction *> &menus, const QStringList &path);

/// A title as the person reads it: the mnemonic marks taken out.
QString readableTitle(const QString &text);

} // namespace AppWidgets

} // namespace zelvo::kitctl
