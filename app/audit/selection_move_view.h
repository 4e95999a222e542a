#pragma once

#include "app/audit/audit_dock_view.h"
#include "kit/coordinator/space_parts.h"

#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class SessionCoordinator;

/// The selection move dialog in the floating inspector: choose folders for the selected files, confirm the real
/// paths, then see the result. Every choice lives in the coordinator's selection move: each control copies it,
/// changes one field and hands it back, so going back shows every choice as it was left. Rebuilt from the coordinator
/// on the turn after each change.
class SelectionMoveView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 292;

    SelectionMoveView(std::shared_ptr<SessionCoordinator> coordinator, AuditViewServices services,
                      QWidget *parent = nullptr);
    ~SelectionMoveView() override;

    /// The height the inspector offers; the body scrolls inside what is left of it.
    void setAvailableHeight(qreal height);
    void refresh();
    QString title() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void acted();
    void close();
    /// Copies the coordinator's selection move, lets `edit` change it and hands it back; nothing without one.
    void editMove(const std::function<void(SelectionMove &)> &edit);
    void chooseDirectory(const std::optional<QString> &current, const std::optional<SelectionMove::Target> &target);
    void updateBodyHeight();

    void buildSetup(QVBoxLayout *body, const SelectionMove &move);
    QWidget *destinationButton(const std::optional<QString> &directory,
                               const std::optional<SelectionMove::Target> &target, QWidget *parent);
    void buildReview(QVBoxLayout *body);
    QWidget *reviewRow(const PlanBuilder::DraftItem &item, const std::optional<QString> &reason, QWidget *parent);
    void buildResult(QVBoxLayout *body, const ApplyResultSummary &summary);
    void buildFooter(QVBoxLayout *footer);

    SpaceParts m_space;
    AuditViewServices m_services;
    qreal m_availableHeight = 600;
    bool m_showsScope = false;
    bool m_showsCompleted = false;
    bool m_refreshPending = false;
    bool m_errorDismissed = false;
    QLabel *m_title = nullptr;
    QWidget *m_steps = nullptr;
    QLabel *m_stepChoose = nullptr;
    QLabel *m_stepConfirm = nullptr;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_footer = nullptr;
    QVBoxLayout *m_footerLayout = nullptr;
};

} // namespace zelvo
