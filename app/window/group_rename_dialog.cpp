/*
 * Asks for a group's name in a small modal form and reports the outcome as committed or cancelled.
 * Edits and setName() pass through refreshConfirm(), while the buttons, Return and Escape end in
 * done(), which checks the name again before it closes. withdraw() goes around that path, so
 * neither of the two signals is emitted.
 */
#include "app/window/group_rename_dialog.h"

#include "app/window/dialog_localization.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

GroupRenameDialog::GroupRenameDialog(QWidget *parent) : QDialog(parent)
{
    const QString id = QString::fromLatin1(identifier);
    setObjectName(id);
    setAccessibleName(id);
    setWindowModality(Qt::WindowModal);
    setModal(true);
    setWindowTitle(DialogLocalization::Group::renameTitle());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    m_title = new QLabel(DialogLocalization::Group::renameTitle(), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(DesignTokens::Fonts::bodyEmphasis());
    column->addWidget(m_title);
    m_field = new QLineEdit(this);
    m_field->setObjectName(id + QStringLiteral(".name"));
    m_field->setAccessibleName(DialogLocalization::Group::nameField());
    m_field->setPlaceholderText(DialogLocalization::Group::nameField());
    column->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(DialogLocalization::cancel(), this);
    m_cancel->setObjectName(id + QStringLiteral(".cancel"));
    m_cancel->setAccessibleName(m_cancel->objectName());
    // Qt would otherwise make a focused Cancel the default button; with this off, Return still
    // goes to the confirm button.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(DialogLocalization::ok(), this);
    m_confirm->setObjectName(id + QStringLiteral(".confirm"));
    m_confirm->setAccessibleName(m_confirm->objectName());
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::textChanged, this, &GroupRenameDialog::refreshConfirm);
    setMinimumWidth(320);
    // The field starts empty and has sent no textChanged yet, so this call is what disables the
    // confirm button at first.
    refreshConfirm();
}

GroupRenameDialog::~GroupRenameDialog() = default;

QString GroupRenameDialog::acceptableName(const QString &text)
{
    // White space inside the name stays: "  My group " becomes "My group", and "   " becomes
    // empty.
    return text.trimmed();
}

void GroupRenameDialog::setName(const QString &name)
{
    // A text that differs from the current one triggers refreshConfirm() through textChanged.
    // Selecting it lets the first typed character replace the old name.
    m_field->setText(name);
    m_field->selectAll();
}

QString GroupRenameDialog::text() const
{
    return m_field->text();
}

void GroupRenameDialog::refreshConfirm()
{
    m_confirm->setEnabled(!acceptableName(m_field->text()).isEmpty());
}

void GroupRenameDialog::withdraw()
{
    m_withdrawing = true;
    // The base call skips the override's blank check and signals, though QDialog's own finished
    // and rejected still fire. The flag silences a done() that is reached while this call runs.
    QDialog::done(QDialog::Rejected);
    m_withdrawing = false;
}

void GroupRenameDialog::done(int result)
{
    // Taken before closing, because slots run by QDialog::done() may change the field.
    const QString name = acceptableName(m_field->text());
    // Return in a blank field keeps the dialog open.
    if (result == QDialog::Accepted && name.isEmpty())
        return;
    // Read before the base call hides the dialog. A done() on a dialog that is already hidden
    // emits nothing, so one showing gives one answer.
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (m_withdrawing || !wasVisible)
        return;
    if (result == QDialog::Accepted)
        Q_EMIT committed(name);
    else
        Q_EMIT cancelled();
}

} // namespace zelvo
