#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvo {

/// The window-modal prompt that renames a group: a name field, "取消" and "确定". The name is trimmed; while it is
/// blank the dialog stays open with "确定" disabled, so a blank name never becomes a group's (and later a folder's)
/// name. Escape and closing the window cancel.
class GroupRenameDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow.renameGroup";

    explicit GroupRenameDialog(QWidget *parent = nullptr);
    ~GroupRenameDialog() override;

    /// The name a group may take: the text without white space at its ends; empty when nothing is left.
    static QString acceptableName(const QString &text);

    void setName(const QString &name);
    /// The field as typed.
    QString text() const;
    QLineEdit *nameField() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    /// Closes the dialog without an answer (the rename went away on its own).
    void withdraw();

    void done(int result) override;

Q_SIGNALS:
    /// The trimmed, non-blank name.
    void committed(const QString &name);
    void cancelled();

private:
    void refreshConfirm();

    QLabel *m_title = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_withdrawing = false;
};

} // namespace zelvo
