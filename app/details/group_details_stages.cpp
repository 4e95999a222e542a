/*
 * Edits the stages of a flow block through one row widget per stage, held in a hash by stage id.
 * Clicks and Return go to the shared BlockEditing, and the rows take on the result when show() is
 * called again with the stored config, which hands each kept row its stage and position through
 * setStage. Matching by id lets a row move with its stage and keep text still being typed. A row
 * is bound to one group for life, so another group id discards them all.
 */
#include "app/details/group_details_stages.h"

#include "app/details/details_localization.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/dynamic_color.h"
#include "kit/vocabulary/hex_color.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

// Builds names such as inspector.flow.stage.0.color. The number is the stage's position, not its
// id, so setStage has to renew the names when a row moves.
QString stageIdentifier(int index, const char *control)
{
    return QStringLiteral("inspector.flow.stage.%1.%2").arg(index).arg(QLatin1String(control));
}

// The button has an icon and no text, so the help text also serves as its accessible name.
QToolButton *stageSymbolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(QPixmap::fromImage(
        SymbolIcons::render(symbol, 12, DesignTokens::Colors::textSecondary().resolved(), 2.0))));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

// Built on the first call and shared afterwards. The empty first entry becomes the menu item that
// clears a stage's colour.
const QList<std::optional<QString>> &FlowStageRow::palette()
{
    static const QList<std::optional<QString>> entries = {
        std::nullopt,           QStringLiteral("#E5736A"), QStringLiteral("#D9943B"), QStringLiteral("#8AA05A"),
        QStringLiteral("#4FA3A0"), QStringLiteral("#5B7FB5"), QStringLiteral("#9B7FB5"), QStringLiteral("#9AA0A6")};
    return entries;
}

QIcon FlowStageRow::swatchIcon(const std::optional<QString> &hex)
{
    // At a pixel ratio of 2 the 28 pixels are 14 units, so the circle of 10 placed at 2 has an
    // even margin of 2 all round.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 2, 10, 10);
    const std::optional<QColor> color = hex ? colorFromHexString(*hex) : std::nullopt;
    if (color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
    } else {
        painter.setPen(QPen(DesignTokens::Colors::textTertiary().resolved(), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(circle);
    return QIcon(pixmap);
}

// The connections are made once, but the handlers read m_stage and m_index when they run, so they
// follow the row as setStage gives it other values. setStage must be called before the row is
// used; until then the stage id is the default one.
FlowStageRow::FlowStageRow(std::shared_ptr<BlockEditing> editing, QString groupId, QWidget *parent)
    : QWidget(parent), m_editing(std::move(editing)), m_groupId(std::move(groupId))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_color = new QToolButton(this);
    m_color->setPopupMode(QToolButton::InstantPopup);
    m_color->setAutoRaise(true);
    auto *menu = new QMenu(m_color);
    for (const std::optional<QString> &entry : palette()) {
        QAction *action = menu->addAction(swatchIcon(entry), QString());
        // The item's text is empty, so its data is what tells the entries apart; an invalid
        // variant marks no colour. The handler uses its own captured copy of the entry.
        action->setData(entry ? QVariant(*entry) : QVariant());
        connect(action, &QAction::triggered, this, [this, entry] {
            m_editing->setStageColor(m_groupId, m_stage.id, entry);
        });
    }
    m_color->setMenu(menu);
    row->addWidget(m_color);

    m_name = new QLineEdit(this);
    m_name->setFont(DesignTokens::Fonts::body());
    connect(m_name, &QLineEdit::returnPressed, this, &FlowStageRow::submitName);
    row->addWidget(m_name, 1);

    m_up = stageSymbolButton(QStringLiteral("chevron.up"), InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "上移")),
                             this);
    m_down = stageSymbolButton(QStringLiteral("chevron.down"),
                               InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "下移")), this);
    m_remove = stageSymbolButton(QStringLiteral("minus.circle"),
                                 InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "删除阶段")), this);
    // Moves go by position, while renaming, colouring and removing go by stage id. setStage
    // disables up on the first stage and down on the last, which keeps the target position inside
    // the list.
    connect(m_up, &QAbstractButton::clicked, this,
            [this] { m_editing->moveStage(m_groupId, m_index, m_index - 1); });
    connect(m_down, &QAbstractButton::clicked, this,
            [this] { m_editing->moveStage(m_groupId, m_index, m_index + 1); });
    connect(m_remove, &QAbstractButton::clicked, this,
            [this] { m_editing->removeStage(m_groupId, m_stage.id); });
    for (QToolButton *button : {m_up, m_down, m_remove})
        row->addWidget(button);
}

void FlowStageRow::setStage(const BlockConfig::Stage &stage, int index, int stageCount)
{
    // A new stage replaces the field's text; so does a stored name that changed elsewhere (an undo) while the user is
    // not typing, or a later Return would write the old name back. The row's own write (the field's text trimmed)
    // leaves the field as typed.
    const bool changedElsewhere =
        stage.name != m_stage.name && !m_name->hasFocus() && stage.name != m_name->text().trimmed();
    // Typing "B " over "A" and pressing Return stores "B": the trimmed field equals it, so the
    // field is left alone. An undo then brings back "A", which differs from both the last stored
    // name and the field, so the field is reloaded once it has no focus.
    const bool reload = !m_shown || stage.id != m_stage.id || changedElsewhere;
    m_shown = true;
    // Replaced only after the tests above, which compare the incoming stage with the previous one.
    m_stage = stage;
    m_index = index;
    if (reload)
        m_name->setText(stage.name);
    m_color->setIcon(swatchIcon(stage.color));
    m_up->setEnabled(index > 0);
    m_down->setEnabled(index < stageCount - 1);
    // The last remaining stage cannot be removed from here.
    m_remove->setEnabled(stageCount >= 2);
    m_color->setObjectName(stageIdentifier(index, "color"));
    m_name->setObjectName(stageIdentifier(index, "name"));
    m_up->setObjectName(stageIdentifier(index, "up"));
    m_down->setObjectName(stageIdentifier(index, "down"));
    m_remove->setObjectName(stageIdentifier(index, "remove"));
}

// Connected to Return alone, so leaving the field without it writes nothing.
void FlowStageRow::submitName()
{
    // The space trims the name and ignores a blank one; the field keeps what was typed.
    m_editing->renameStage(m_groupId, m_stage.id, m_name->text());
}

FlowStagesBlock::FlowStagesBlock(std::shared_ptr<BlockEditing> editing, QWidget *parent)
    : QWidget(parent), m_editing(std::move(editing))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QLabel(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "阶段")), this);
    title->setFont(DesignTokens::Fonts::caption());
    column->addWidget(title);
    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    column->addLayout(m_list);
    auto *add = new QPushButton(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "添加阶段")), this);
    add->setObjectName(QStringLiteral("inspector.flow.addStage"));
    add->setMinimumHeight(30);
    connect(add, &QAbstractButton::clicked, this, [this] { m_editing->addStage(m_groupId); });
    m_add = add;
    column->addWidget(m_add, 0, Qt::AlignLeft);
    // Starts the block in its allowed state. This needs m_add, whose tooltip setRefusal sets, so
    // it comes last.
    setRefusal(std::nullopt);
}

// Moves the rows still wanted from m_rows to `kept`, creating the missing ones; whatever remains
// in m_rows has no stage any more and is deleted. This overload hides QWidget::show() and does not
// make the block itself visible.
void FlowStagesBlock::show(const QString &groupId, const BlockConfig &config)
{
    // Existing rows would go on writing to their old group, so they are not reused even when a
    // stage id matches.
    if (groupId != m_groupId) {
        for (FlowStageRow *row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
        m_groupId = groupId;
    }
    QHash<QString, FlowStageRow *> kept;
    const int count = int(config.stages.size());
    for (int i = 0; i < count; ++i) {
        const BlockConfig::Stage &stage = config.stages[i];
        if (kept.contains(stage.id))
            continue; // a repeated id keeps its first row
        FlowStageRow *row = m_rows.take(stage.id);
        if (!row)
            row = new FlowStageRow(m_editing, m_groupId, this);
        m_list->removeWidget(row);
        // The place in the layout counts the rows kept, not the stages seen. For ids a, a, b the
        // row of b goes to place 1, while setStage gets 2, its position in the stored list, which
        // is what moveStage is given.
        m_list->insertWidget(int(kept.size()), row);
        row->setStage(stage, i, count);
        row->show();
        kept.insert(stage.id, row);
    }
    for (FlowStageRow *gone : std::as_const(m_rows))
        delete gone;
    m_rows = std::move(kept);
}

void FlowStagesBlock::setRefusal(const std::optional<QString> &reason)
{
    setEnabled(!reason);
    setToolTip(reason.value_or(QString()));
    // The add button has a tooltip of its own that would hide the block's, so the reason is put on
    // both.
    m_add->setToolTip(reason ? *reason : InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "添加阶段")));
}

} // namespace zelvo
