#pragma once

#include "kit/coordinator/space_parts.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;

namespace zelvo {

class SessionCoordinator;

/// The calendar block's view settings in its details: a week/month switch, previous, next and today, the range
/// shown, and a hint. It keeps nothing: every action writes a whole new configuration through the space, which
/// records it as one step; it shows nothing for a group without a calendar configuration.
class CalendarConfigurationEditor final : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarConfigurationEditor(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);

    /// Reads the block's configuration again; hides the editor when there is none.
    void show(const QString &groupId);

    QAbstractButton *weekButton() const { return m_week; }
    QAbstractButton *monthButton() const { return m_month; }
    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QAbstractButton *todayButton() const { return m_today; }
    QLabel *title() const { return m_title; }

private:
    void navigate(int step);
    void pickMode(bool week);

    SpaceParts m_space;
    QString m_groupId;
    QAbstractButton *m_week = nullptr;
    QAbstractButton *m_month = nullptr;
    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_today = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace zelvo
