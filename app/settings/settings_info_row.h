#pragma once

#include <QWidget>

class QLabel;

namespace zelvo {

/// One fact of a settings section: its name on the left in secondary text, the fact pushed to the right edge in
/// primary text, at least 12 px between them. Both wrap onto further lines rather than being cut.
class SettingsInfoRow final : public QWidget
{
    Q_OBJECT
public:
    SettingsInfoRow(const QString &label, const QString &value, QWidget *parent = nullptr);
    ~SettingsInfoRow() override;

    void setValue(const QString &value);
    QString label() const;
    QString value() const;
    QLabel *labelWidget() const { return m_label; }
    QLabel *valueWidget() const { return m_value; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
};

} // namespace zelvo
