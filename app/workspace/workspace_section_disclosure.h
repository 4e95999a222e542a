#pragma once

#include <QAbstractButton>
#include <QString>

class QHBoxLayout;

namespace zelvo {

/// The collapsible header of the settings panel's sections: a chevron (right when closed, down when open) and the
/// title with a letter tracking of 0.6, or another content in place of the title. The whole row toggles.
class WorkspaceSectionDisclosure final : public QAbstractButton
{
    Q_OBJECT

public:
    WorkspaceSectionDisclosure(const QString &title, bool expanded, QWidget *parent = nullptr);
    ~WorkspaceSectionDisclosure() override;

    bool isExpanded() const { return m_expanded; }
    /// Shows the widget in place of the title (the folder title of a monitored row).
    void setContent(QWidget *content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded;
    QHBoxLayout *m_row = nullptr;
};

} // namespace zelvo
