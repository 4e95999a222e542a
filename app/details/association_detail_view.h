#pragma once

#include "kit/database/association_record.h"
#include "kit/coordinator/space_parts.h"

#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zelvo {

class ElidedLabel;
class SessionCoordinator;

/// The inspector for one selected link between two files: its two files, its label (committed on Return, when the
/// field loses focus and when the view goes), its direction and its removal.
class AssociationDetailView final : public QWidget
{
    Q_OBJECT
public:
    AssociationDetailView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    ~AssociationDetailView() override;

    /// Shows another association; the draft becomes its stored label.
    void setAssociationId(const QString &associationId);
    const QString &associationId() const { return m_associationId; }
    QLineEdit *labelField() const { return m_label; }
    /// The text of a direction option: the names, each cut to 13 characters and "…" from 15 on, around " → ".
    static QString directionText(const QString &fromName, const QString &toName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<AssociationRecord> association() const;
    QString nameOf(const QString &refId) const;
    void commitLabel();
    void refresh();

    SpaceParts m_space;
    QString m_associationId;
    std::optional<QString> m_storedLabel;
    QWidget *m_body = nullptr;
    ElidedLabel *m_from = nullptr;
    ElidedLabel *m_to = nullptr;
    QLineEdit *m_label = nullptr;
    QComboBox *m_direction = nullptr;
    QAbstractButton *m_delete = nullptr;
    bool m_refreshing = false;
};

} // namespace zelvo
