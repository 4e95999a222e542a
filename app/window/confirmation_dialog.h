#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zelvo {

/// A window-modal confirmation with a visible title, a message and two buttons: the confirming verb first (drawn as
/// destructive when it is one), "取消" last. Escape and closing the window cancel; each answer is reported once.
class ConfirmationDialog final : public QDialog
{
    Q_OBJECT

public:
    /// `identifier` names the dialog for accessibility and tests; its buttons are "<identifier>.confirm" and
    /// "<identifier>.cancel".
    ConfirmationDialog(const QString &identifier, bool destructive, QWidget *parent = nullptr);
    ~ConfirmationDialog() override;

    void setTexts(const QString &title, const QString &message, const QString &confirmTitle,
                  const QString &cancelTitle);
    QString title() const;
    QString message() const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    /// Closes the dialog without an answer (the question went away on its own).
    void withdraw();

Q_SIGNALS:
    void confirmed();
    void cancelled();

public:
    void done(int result) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_withdrawing = false;
};

} // namespace zelvo
