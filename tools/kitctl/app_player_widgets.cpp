/*
 * Reads the live widgets and menus of the application into JSON, and looks up widgets and menu
 * items by name. tree() walks down the child widgets and adds text, opacity and item rows through
 * the helpers, while menuEntries() walks down the submenus in the same way. Menu titles pass
 * through readableTitle() both when printed and when findItem() compares them, so a printed title
 * can be used as a path step. All of it touches live widgets and so belongs on the GUI thread.
 */
#include "tools/kitctl/app_player_widgets.h"

#include "app/audit/audit_widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace zelvo::kitctl::AppWidgets {

namespace {

using nlohmann::json;

std::string appWidgetText(const QString &text)
{
    return text.toStdString();
}

/// What the widget shows as its text, if it shows one.
QString shownText(const QWidget &widget)
{
    // Tested ahead of QLabel so that such a label reports its full text whatever its base class
    // is.
    if (const auto *elided = qobject_cast<const ElidedLabel *>(&widget))
        return elided->fullText();
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        return button->text();
    if (const auto *line = qobject_cast<const QLineEdit *>(&widget))
        return line->text();
    // QTextEdit and QPlainTextEdit are unrelated classes, so each needs its own test; both give
    // their text without formatting.
    if (const auto *edit = qobject_cast<const QTextEdit *>(&widget))
        return edit->toPlainText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(&widget))
        return plain->toPlainText();
    if (const auto *combo = qobject_cast<const QComboBox *>(&widget))
        return combo->currentText();
    // The text includes any prefix and suffix, so a box may read "5 px" rather than "5".
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(&widget))
        return spin->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(&widget))
        return box->title();
    return {};
}

/// The widget's own opacity: a fade effect's, else the one it paints itself at, else a window's; 1 for anything
/// drawn whole.
double widgetOpacity(const QWidget &widget)
{
    // The first source that applies wins and nothing is multiplied. Parents are not counted
    // either: a plain child of a widget at 0.5 still reports 1.
    if (const auto *fade = qobject_cast<const QGraphicsOpacityEffect *>(widget.graphicsEffect()))
        return fade->opacity();
    // A property that was not set comes back invalid, so a painted opacity of 0 is still reported
    // as 0.
    if (const QVariant painted = widget.property("paintedOpacity"); painted.isValid())
        return painted.toDouble();
    if (widget.isWindow())
        return widget.windowOpacity();
    return 1.0;
}

// Covers column 0 of the rows directly under the view's root index; further columns and nested
// rows do not appear. A view without a model gives an empty list.
json itemRows(const QAbstractItemView &view)
{
    json rows = json::array();
    const QAbstractItemModel *model = view.model();
    if (!model)
        return rows;
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view.rootIndex());
        json item{{"text", appWidgetText(model->data(index, Qt::DisplayRole).toString())},
                  {"enabled", bool(model->flags(index) & Qt::ItemIsEnabled)}};
        const QString tip = model->data(index, Qt::ToolTipRole).toString();
        if (!tip.isEmpty())
            item["toolTip"] = appWidgetText(tip);
        // The key is present only on selected rows. The selection model can be null, hence the
        // first test.
        if (view.selectionModel() && view.selectionModel()->isSelected(index))
            item["selected"] = true;
        rows.push_back(std::move(item));
    }
    return rows;
}

bool namedAs(const QWidget &widget, const QString &identifier)
{
    return widget.objectName() == identifier || widget.accessibleName() == identifier;
}

} // namespace

// Returns the first visible match at once and falls back to the first hidden one, so a hidden "ok"
// met early does not mask a visible "ok" in a later window. Null means that nothing bears the
// name.
QWidget *find(const QString &identifier)
{
    QWidget *hidden = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // findChildren() leaves out the widget it is called on, so the top level is put in first.
        // A dialog with a parent can be met twice, which is harmless because only the first match
        // counts.
        QList<QWidget *> candidates{top};
        candidates += top->findChildren<QWidget *>();
        for (QWidget *widget : std::as_const(candidates)) {
            if (!namedAs(*widget, identifier))
                continue;
            if (widget->isVisible())
                return widget;
            if (!hidden)
                hidden = widget;
        }
    }
    return hidden;
}

json tree(const QWidget &widget)
{
    json node{{"class", widget.metaObject()->className()},
              {"enabled", widget.isEnabled()},
              {"visible", widget.isVisible()},
              {"opacity", widgetOpacity(widget)}};
    if (!widget.objectName().isEmpty())
        node["name"] = appWidgetText(widget.objectName());
    // Left out when it merely repeats the object name.
    if (!widget.accessibleName().isEmpty() && widget.accessibleName() != widget.objectName())
        node["accessibleName"] = appWidgetText(widget.accessibleName());
    if (const QString text = shownText(widget); !text.isEmpty())
        node["text"] = appWidgetText(text);
    if (widget.isWindow() && !widget.windowTitle().isEmpty())
        node["title"] = appWidgetText(widget.windowTitle());
    // Present only for checkable buttons, so false means unchecked and a missing key means that
    // checking does not apply.
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget); button && button->isCheckable())
        node["checked"] = button->isChecked();
    if (!widget.toolTip().isEmpty())
        node["toolTip"] = appWidgetText(widget.toolTip());
    // Position is relative to the parent widget, or to the screen for a window, and excludes the
    // window's own border and title bar.
    const QRect geometry = widget.geometry();
    node["frame"] = {geometry.x(), geometry.y(), geometry.width(), geometry.height()};
    if (const auto *view = qobject_cast<const QAbstractItemView *>(&widget))
        node["rows"] = itemRows(*view);
    json children = json::array();
    // children() also holds layouts, actions and other objects that are not widgets; the cast
    // drops them.
    for (const QObject *child : widget.children()) {
        const auto *childWidget = qobject_cast<const QWidget *>(child);
        // Windows of their own (menus, panels) are read where they are found, not as part of this one.
        if (childWidget && !childWidget->isWindow())
            children.push_back(tree(*childWidget));
    }
    if (!children.empty())
        node["children"] = std::move(children);
    return node;
}

QString readableTitle(const QString &text)
{
    QString title = text;
    // A doubled ampersand stands for a real one and must be set aside before single ones, the
    // mnemonic marks, are removed. "Save && &Close" becomes "Save & Close"; removing first would
    // lose both kinds.
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove(u'&');
    title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return title;
}

// Lists the actions the menu holds right now. It does not raise aboutToShow, so a menu filled on
// that signal is shown as last filled.
json menuEntries(const QMenu &menu)
{
    json items = json::array();
    for (const QAction *action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            items.push_back(json{{"separator", true}});
            continue;
        }
        json item{{"title", appWidgetText(readableTitle(action->text()))}, {"enabled", action->isEnabled()}};
        if (!action->objectName().isEmpty())
            item["id"] = appWidgetText(action->objectName());
        if (action->isCheckable())
            item["checked"] = action->isChecked();
        // Without a tooltip of its own an action returns one made from its text. Comparing the
        // readable forms keeps "Open" from being printed again for "&Open".
        if (!action->toolTip().isEmpty() && readableTitle(action->toolTip()) != readableTitle(action->text()))
            item["toolTip"] = appWidgetText(action->toolTip());
        // PortableText spells keys alike on each platform, such as "Ctrl+S".
        if (!action->shortcut().isEmpty())
            item["keys"] = appWidgetText(action->shortcut().toString(QKeySequence::PortableText));
        // An unset property converts to false, so plain items carry neither this key nor "header".
        if (action->property("zelvoDanger").toBool())
            item["danger"] = true;
        if (action->property("zelvoSectionHeader").toBool())
            item["header"] = true;
        if (action->menu())
            item["entries"] = menuEntries(*action->menu());
        items.push_back(std::move(item));
    }
    return items;
}

json menuBarEntries(const QMenuBar &bar)
{
    json menus = json::array();
    // An action placed directly on the bar without a menu is skipped.
    for (const QAction *action : bar.actions()) {
        if (!action->menu() || !action->isVisible())
            continue;
        menus.push_back(json{{"title", appWidgetText(readableTitle(action->text()))},
                             {"entries", menuEntries(*action->menu())}});
    }
    return menus;
}

// Follows the path one title per level: for {"File", "Export"} it finds "File" among `menus`, then
// "Export" in that menu. Titles must match exactly, and the first match is taken. Disabled items
// are found too, so the caller has to check isEnabled() if it matters.
QAction *findItem(const QList<QAction *> &menus, const QStringList &path)
{
    QList<QAction *> level = menus;
    for (qsizetype depth = 0; depth < path.size(); ++depth) {
        QAction *found = nullptr;
        for (QAction *action : std::as_const(level)) {
            if (action->isVisible() && !action->isSeparator() && readableTitle(action->text()) == path[depth]) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        // Tested before the submenu, since the last item on the path needs none; it may also be a
        // submenu's own action.
        if (depth + 1 == path.size())
            return found;
        if (!found->menu())
            return nullptr;
        level = found->menu()->actions();
    }
    // Reached only with an empty path, as any other returns within the loop.
    return nullptr;
}

} // namespace zelvo::kitctl::AppWidgets
