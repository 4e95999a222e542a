/*
 * Builds a two-button question and turns every way of closing it into at most one signal. The
 * buttons go to accept() and reject(), and Escape and closing the window reject too; all of these
 * meet in done(), which closes first and then emits confirmed() or cancelled(). withdraw() goes
 * around that path to close silently. The texts are empty after construction, so setTexts() has to
 * be called before showing.
 */
#include "app/window/confirmation_dialog.h"

#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

ConfirmationDialog::ConfirmationDialog(const QString &identifier, bool destructive, QWidget *parent) : QDialog(parent)
{
    setObjectName(identifier);
    setAccessibleName(identifier);
    setWindowModality(Qt::WindowModal);
    setModal(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(DesignTokens::Fonts::bodyEmphasis());
    m_title->setObjectName(identifier + QStringLiteral(".title"));
    column->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(DesignTokens::Fonts::body());
    m_message->setObjectName(identifier + QStringLiteral(".message"));
    column->addWidget(m_message);
    column->addSpacing(8);

    // The confirming verb first and "取消" last, in the order the prompt reads.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(identifier + QStringLiteral(".confirm"));
    m_confirm->setAccessibleName(m_confirm->objectName());
    // With autoDefault off on both buttons neither becomes the default, so Enter does not pick an
    // answer by accident.
    m_confirm->setAutoDefault(false);
    if (destructive) {
        QPalette palette = m_confirm->palette();
        palette.setColor(QPalette::ButtonText, DesignTokens::Colors::danger().resolved());
        m_confirm->setPalette(palette);
    }
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(identifier + QStringLiteral(".cancel"));
    m_cancel->setAccessibleName(m_cancel->objectName());
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(400);
    setMaximumWidth(520);
}

ConfirmationDialog::~ConfirmationDialog() = default;

void ConfirmationDialog::setTexts(const QString &title, const QString &message, const QString &confirmTitle,
                                  const QString &cancelTitle)
{
    setWindowTitle(title);
    m_title->setText(title);
    m_message->setText(message);
    // A hidden label takes no room in the column, so an empty message leaves no gap.
    m_message->setVisible(!message.isEmpty());
    m_confirm->setText(confirmTitle);
    m_cancel->setText(cancelTitle);
    // A longer message grows the dialog instead of overlapping the lines.
    layout()->activate();
    // The wrapped labels make the height depend on the width; sizeHint() serves if the layout
    // reports no such height.
    resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
}

QString ConfirmationDialog::title() const
{
    return m_title->text();
}

QString ConfirmationDialog::message() const
{
    return m_message->text();
}

void ConfirmationDialog::withdraw()
{
    m_withdrawing = true;
    // The qualified call skips the override below; the flag also silences a done() that arrives
    // while this one is still closing.
    QDialog::done(QDialog::Rejected);
    m_withdrawing = false;
}

void ConfirmationDialog::done(int result)
{
    // Read before the base call hides the dialog: a second done() finds it hidden and emits
    // nothing.
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (m_withdrawing || !wasVisible)
        return;
    if (result == QDialog::Accepted)
        Q_EMIT confirmed();
    else
        Q_EMIT cancelled();
}

} // namespace zelvo
