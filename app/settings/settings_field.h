#pragma once

#include <QWidget>

class QLineEdit;

namespace zelvo {

/// A one-line entry of the settings tabs: no bezel, body font, 8 px of inset left and right and 4 above and below,
/// the region fill in a rounded rectangle (radius 9) with a soft hairline; fill and hairline at half opacity and
/// the text in the tertiary colour while disabled. A secure field shows dots for what is typed.
///
/// The edited text belongs to the caller: `textEdited` reports every keystroke, `setText` shows the caller's value,
/// and `editingFinished` tells that the user is done with the text (Return, or the field lost the focus).
class SettingsField final : public QWidget
{
    Q_OBJECT
public:
    SettingsField(const QString &placeholder, bool secure, QWidget *parent = nullptr);
    ~SettingsField() override;

    QString text() const;
    /// Shows the value without reporting it as an edit.
    void setText(const QString &text);
    QString placeholder() const;
    bool isSecure() const { return m_secure; }
    /// Hides or shows the typed characters; the text stays.
    void setSecure(bool secure);
    QLineEdit *lineEdit() const { return m_edit; }

Q_SIGNALS:
    void textEdited(const QString &text);
    void editingFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLineEdit *m_edit = nullptr;
    bool m_secure = false;
};

} // namespace zelvo
