#pragma once

#include "kit/database/block_config.h"

#include <QHash>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLineEdit;

class QVBoxLayout;

namespace zelvo {

class BlockEditing;

/// The editor of one stage of a flow block: colour menu, name field (written on Return), move up and down, remove.
/// Every change goes to the space's stage operations; the row shows what the block stores.
class FlowStageRow final : public QWidget
{
    Q_OBJECT
public:
    FlowStageRow(std::shared_ptr<BlockEditing> editing, QString groupId, QWidget *parent = nullptr);

    /// Shows the stage at `index` of `stageCount`. The field keeps what is being typed; it takes a stored name that
    /// changed elsewhere (an undo) while it has no focus, so a later Return cannot write the old name back.
    void setStage(const BlockConfig::Stage &stage, int index, int stageCount);

    QToolButton *colorMenu() const { return m_color; }
    QLineEdit *nameField() const { return m_name; }
    QAbstractButton *upButton() const { return m_up; }
    QAbstractButton *downButton() const { return m_down; }
    QAbstractButton *removeButton() const { return m_remove; }

    /// The swatch of a palette entry: a filled circle for a readable colour, an outlined one otherwise.
    static QIcon swatchIcon(const std::optional<QString> &hex);
    /// The palette: no colour, then seven colours.
    static const QList<std::optional<QString>> &palette();

private:
    void submitName();

    std::shared_ptr<BlockEditing> m_editing;
    QString m_groupId;
    BlockConfig::Stage m_stage;
    int m_index = 0;
    bool m_shown = false;
    QToolButton *m_color = nullptr;
    QLineEdit *m_name = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    QToolButton *m_remove = nullptr;
};

/// The stages block of a flow block's details: the title, one row per stage in stored order (a row follows its
/// stage by id) and the add button. Disabled as a whole, with the reason, while the space refuses edits.
class FlowStagesBlock final : public QWidget
{
    Q_OBJECT
public:
    FlowStagesBlock(std::shared_ptr<BlockEditing> editing, QWidget *parent = nullptr);

    /// Shows the stages of `groupId` as `config` stores them; another group starts every row afresh.
    void show(const QString &groupId, const BlockConfig &config);
    /// `reason`: why edits are refused now, none while they are allowed.
    void setRefusal(const std::optional<QString> &reason);

    FlowStageRow *row(const QString &stageId) const { return m_rows.value(stageId); }
    QAbstractButton *addButton() const { return m_add; }

private:
    std::shared_ptr<BlockEditing> m_editing;
    QString m_groupId;
    QVBoxLayout *m_list = nullptr;
    QHash<QString, FlowStageRow *> m_rows;
    QAbstractButton *m_add = nullptr;
};

} // namespace zelvo
