#pragma once

// The pieces the rename pages share: the name field on the field fill, the page column, the button row.

#include "kit/vocabulary/dynamic_color.h"

#include <QLineEdit>

class QAbstractButton;
class QBoxLayout;
class QFont;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

class DesignButton;

/// A one-line name field on the field fill. It takes a republished text only when it differs from what it shows
/// and no input-method composition is open, so typing (Chinese included) is never disturbed.
class RenameNameField final : public QLineEdit
{
    Q_OBJECT
public:
    RenameNameField(const QString &placeholder, QWidget *parent = nullptr);

    bool isComposing() const { return m_composing; }
    /// Shows `text` unless the user is composing or it is shown already.
    void showPublished(const QString &text);

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();
    bool m_composing = false;
};

/// The column of a page: inset 14 on every side, 10 between its rows.
QVBoxLayout *makeRenamePageColumn(QWidget *page);
/// A plain-text label in a design font and colour on one line, cut at `elide` (the whole text as tool tip).
QLabel *makeRenameLineLabel(const QString &text, const QFont &font, const DynamicColor &color, Qt::TextElideMode elide,
                            QWidget *parent);
/// The platform's button in the body font.
QPushButton *makeRenamePlainButton(const QString &objectName, const QString &text, QWidget *parent);
/// The primary button, 30 high and as wide as its title.
DesignButton *makeRenamePrimaryButton(const QString &objectName, const QString &text, QWidget *parent);
/// The row of a page's buttons: the plain one, a spacer and the primary one.
QBoxLayout *makeRenameButtonRow(QAbstractButton *leading, QAbstractButton *trailing);

} // namespace zelvo
