#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace zelvo::test {

/// True when the text holds a Han character (the interface's Chinese).
inline bool holdsHanText(const QString &text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

/// The texts under `root` that a user can read while the widgets stand as they are (labels, buttons, group titles,
/// tabs, placeholders, list items, menu items of the menu bar) and that hold Chinese, each prefixed with the class
/// that shows it. Hidden widgets are left out.
inline QStringList visibleHanTexts(const QWidget *root)
{
    QStringList found;
    const auto note = [&found](const char *where, const QString &text) {
        if (holdsHanText(text))
            found.append(QLatin1String(where) + QStringLiteral(": ") + text);
    };
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : widgets) {
        if (!widget->isVisibleTo(root) && widget != root)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            note("QLabel", label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            note("button", button->text());
        else if (const auto *box = qobject_cast<const QGroupBox *>(widget))
            note("QGroupBox", box->title());
        else if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            note("QLineEdit placeholder", line->placeholderText());
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                note("QComboBox", combo->itemText(i));
        } else if (const auto *tabs = qobject_cast<const QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                note("QTabBar", tabs->tabText(i));
        } else if (const auto *bar = qobject_cast<const QMenuBar *>(widget)) {
            for (const QAction *action : bar->actions()) {
                note("menu", action->text());
                if (const QMenu *menu = action->menu()) {
                    for (const QAction *item : menu->actions())
                        note("menu item", item->text());
                }
            }
        }
    }
    return found;
}

} // namespace zelvo::test
