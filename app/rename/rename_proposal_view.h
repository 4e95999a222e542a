#pragma once

#include "app/rename/rename_view_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace zelvo {

class RenameNameField;

/// The inspector's review of a rename proposal: each file's current name beside its proposed name, which the user
/// edits in place, a note where a name will not land as written, the skipped and failed counts, and "取消" and
/// "全部应用". It keeps no state of its own: every edit goes to the space, whose re-resolution the notes follow.
class RenameProposalView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "inspector.renameProposal";

    explicit RenameProposalView(RenameViewActions actions, QWidget *parent = nullptr);
    ~RenameProposalView() override;

    /// Shows `state`; the rows are made again only when the entries change, so a field being typed in stays.
    void setState(const RenameProposalViewState &state);
    const RenameProposalViewState &state() const { return m_state; }

    QAbstractButton *applyButton() const;
    QAbstractButton *cancelButton() const;
    /// The new-name field of a file's entry, while it shows.
    RenameNameField *fieldFor(const QString &fileRefId) const;
    /// The note under a file's entry; hidden without one.
    QLabel *noteFor(const QString &fileRefId) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Row
    {
        QPointer<RenameNameField> field;
        QPointer<QLabel> note;
    };
    /// Makes every widget of the page for the current state.
    void rebuild();
    void addEntries(QVBoxLayout *column);
    void addCounts(QVBoxLayout *column);
    /// Brings the fields, notes and buttons in step with the current state.
    void refreshRows();
    void accept();

    RenameViewActions m_actions;
    RenameProposalViewState m_state;
    bool m_built = false;
    QPointer<QWidget> m_body;
    QHash<QString, Row> m_rows;
    QPointer<QAbstractButton> m_apply;
    QPointer<QAbstractButton> m_cancel;
};

} // namespace zelvo
