#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace zelvo {

/// Lets a focused, editable text field keep its standard editing keys (Ctrl+Delete, Ctrl+Y, Ctrl+A, …) even where a
/// menu command maps the same key: the field takes the key press and the menu shortcut does not fire. Watches the
/// whole application while it lives.
class TextFieldShortcutYield final : public QObject
{
    Q_OBJECT
public:
    explicit TextFieldShortcutYield(QObject *parent = nullptr);
    ~TextFieldShortcutYield() override;

    /// Whether the widget edits text now (a line edit, text edit or plain text edit that is not read-only).
    static bool isEditableTextField(const QWidget *widget);
    /// Whether the key is one a text field uses for editing or moving the cursor.
    static bool isTextEditingKey(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zelvo
