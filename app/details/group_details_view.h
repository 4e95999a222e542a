#pragma once

#include "app/details/group_details_drafts.h"
#include "kit/coordinator/space_parts.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace zelvo {

class HoverFade;

class CalendarConfigurationEditor;
class ColorPaletteRow;
class FlowStagesBlock;
class GroupMembersSection;
class TypeDistributionLabel;
class SessionCoordinator;

/// The details of one selected group or block: its file count and types, the summary and the note the user edits
/// (written after a pause in typing, and at once when another group is shown or the view goes), its colour, a
/// calendar block's settings, a flow block's stages and the members. It reads the space's snapshot whenever the space
/// changes and writes only through the space's operations; another group keeps the view and starts its rows and
/// drafts afresh.
class GroupDetailsView final : public QWidget
{
    Q_OBJECT
public:
    explicit GroupDetailsView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);
    /// Writes the drafts that still wait.
    ~GroupDetailsView() override;

    void setGroupId(const QString &groupId);
    const QString &groupId() const { return m_groupId; }

    QLabel *header() const { return m_header; }
    QPlainTextEdit *summaryEditor() const { return m_summaryEditor; }
    QPlainTextEdit *noteEditor() const { return m_noteEditor; }
    /// Shown for a summary the AI wrote.
    QWidget *summaryBadge() const { return m_summaryBadge; }
    ColorPaletteRow *palette() const { return m_palette; }
    GroupDetailsDrafts *drafts() const { return m_drafts; }
    /// Shown for a flow block with a configuration.
    FlowStagesBlock *stages() const { return m_stages; }
    /// Shown for a calendar block with a calendar configuration.
    CalendarConfigurationEditor *calendar() const { return m_calendar; }
    GroupMembersSection *members() const { return m_members; }

    /// Brings the view in step with the space now (normally on the turn after a change).
    void refresh();
    /// The last summary attempt failed and may be tried again now: not generating, not the user's summary, the
    /// space accepts edits and a text model is available.
    bool showsSummaryRetry() const;

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    /// Asks the space for the group's AI summary (it starts one only where one is wanted).
    void ensureSummary();
    /// The spinners and the failure note of the summary.
    void refreshSummaryState();
    QWidget *buildSummaryBlock();
    QWidget *buildNoteBlock();
    QWidget *buildColorBlock();
    QPlainTextEdit *buildEditor(const QString &identifier);
    std::optional<GroupDetailsDrafts::Stored> stored() const;
    void showDrafts();
    void pickColor(const std::optional<QString> &color);

    SpaceParts m_space;
    QString m_groupId;
    GroupDetailsDrafts *m_drafts = nullptr;
    bool m_showingDrafts = false;
    /// The stored summary the draft was last compared with.
    std::optional<QString> m_followedSummary;
    QLabel *m_header = nullptr;
    TypeDistributionLabel *m_types = nullptr;
    QWidget *m_summaryBlock = nullptr;
    QWidget *m_summaryBadge = nullptr;
    QLabel *m_summaryBadgeText = nullptr;
    /// The badge's text fades in while the pointer rests on the badge and out when it leaves.
    static constexpr double summaryBadgeFadeSeconds = 0.12;
    HoverFade *m_summaryBadgeFade = nullptr;
    QPlainTextEdit *m_summaryEditor = nullptr;
    QWidget *m_summaryMiniSpinner = nullptr;
    QWidget *m_summaryGenerating = nullptr;
    QWidget *m_summaryFailure = nullptr;
    QAbstractButton *m_summaryRetry = nullptr;
    QLabel *m_summaryFailureReason = nullptr;
    QWidget *m_noteBlock = nullptr;
    QPlainTextEdit *m_noteEditor = nullptr;
    QWidget *m_colorBlock = nullptr;
    ColorPaletteRow *m_palette = nullptr;
    CalendarConfigurationEditor *m_calendar = nullptr;
    FlowStagesBlock *m_stages = nullptr;
    GroupMembersSection *m_members = nullptr;
    bool m_refreshPending = false;
};

} // namespace zelvo
