/*
 * Draws the inspector's controls for a calendar block and turns clicks into new block
 * configurations. `show` picks the group and fills the controls from the published snapshot; the
 * click handlers read that group's configuration from the snapshot again, change a copy and hand
 * it to the space's block editing. The handlers do not touch the controls themselves, so the title
 * and the checked mode follow a change only when `show` runs again. The group id is the one piece
 * of block state kept between calls.
 */
#include "app/details/group_details_calendar.h"

#include "app/details/details_localization.h"
#include "kit/base/clock.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/dynamic_color.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

namespace {

// Searches the snapshot's groups by id and returns a copy, so the caller can go on using it after
// another snapshot is published. An id that is no longer in the space and a group without a block
// configuration both give none.
std::optional<CalendarBlockConfiguration> calendarConfigurationOf(const SpaceParts &space,
                                                                  const QString &groupId)
{
    const QList<GroupRecord> &groups = space.publisher().snapshot().groups;
    const auto group =
        std::find_if(groups.cbegin(), groups.cend(), [&](const GroupRecord &record) { return record.id == groupId; });
    if (group == groups.cend() || !group->blockConfig)
        return std::nullopt;
    return group->blockConfig->calendar;
}

QPushButton *calendarButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(30);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

QPushButton *calendarSymbolButton(const QString &symbol, const QString &name, QWidget *parent)
{
    QPushButton *button = calendarButton(QString(), name, parent);
    button->setIcon(QIcon(
        QPixmap::fromImage(SymbolIcons::render(symbol, 12, DesignTokens::Colors::accent().resolved(), 2.0))));
    return button;
}

} // namespace

CalendarConfigurationEditor::CalendarConfigurationEditor(std::shared_ptr<SessionCoordinator> coordinator,
                                                         QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    setObjectName(QStringLiteral("inspector.calendar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The row layouts start without a parent; `addLayout` hands each to the column, while the
    // labels and buttons belong to the editor from the start.
    auto *modeRow = new QHBoxLayout;
    auto *modeLabel = new QLabel(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "日历视图")), this);
    modeLabel->setFont(DesignTokens::Fonts::caption());
    modeRow->addWidget(modeLabel);
    m_week = calendarButton(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "周")),
                            QStringLiteral("inspector.calendar.week"), this);
    m_month = calendarButton(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "月")),
                             QStringLiteral("inspector.calendar.month"), this);
    // A button group is exclusive by default: checking one mode unchecks the other, and a click on
    // the checked mode leaves it checked.
    auto *modes = new QButtonGroup(this);
    for (QAbstractButton *button : {m_week, m_month}) {
        button->setCheckable(true);
        modes->addButton(button);
        modeRow->addWidget(button);
    }
    modeRow->addStretch(1);
    // `clicked` comes from a click and not from `setChecked`, so filling the controls in `show`
    // writes nothing back. With `toggled`, showing a group could already change its configuration.
    connect(m_week, &QAbstractButton::clicked, this, [this] { pickMode(true); });
    connect(m_month, &QAbstractButton::clicked, this, [this] { pickMode(false); });
    column->addLayout(modeRow);

    auto *navigation = new QHBoxLayout;
    m_previous = calendarSymbolButton(QStringLiteral("chevron.left"), QStringLiteral("inspector.calendar.previous"), this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("inspector.calendar.title"));
    m_title->setFont(DesignTokens::Fonts::caption());
    m_next = calendarSymbolButton(QStringLiteral("chevron.right"), QStringLiteral("inspector.calendar.next"), this);
    m_today = calendarButton(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "今天")),
                             QStringLiteral("inspector.calendar.today"), this);
    // The word buttons take the width of their word in the current language (their size policy keeps them no wider).
    for (QAbstractButton *button : {m_previous, m_next})
        button->setMaximumWidth(36);
    navigation->addWidget(m_previous);
    navigation->addWidget(m_title);
    navigation->addWidget(m_next);
    navigation->addWidget(m_today);
    navigation->addStretch(1);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { navigate(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { navigate(1); });
    connect(m_today, &QAbstractButton::clicked, this, [this] { navigate(0); });
    column->addLayout(navigation);

    auto *hint = new QLabel(
        InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "拖到日期即可安排，拖回待安排即可取消。")), this);
    hint->setFont(DesignTokens::Fonts::caption());
    hint->setWordWrap(true);
    column->addWidget(hint);
}

void CalendarConfigurationEditor::show(const QString &groupId)
{
    m_groupId = groupId;
    const std::optional<CalendarBlockConfiguration> config = calendarConfigurationOf(m_space, groupId);
    setVisible(config.has_value());
    if (!config)
        return;
    const bool week = config->mode == CalendarBlockConfiguration::Mode::Week;
    // An exclusive group ignores unchecking its checked button, so both calls are needed. Going
    // from week to month, `setChecked(false)` on the week button does nothing, and checking the
    // month button then unchecks it.
    m_week->setChecked(week);
    m_month->setChecked(!week);
    // The picked segment in the accent colours, so the switch reads at a glance in either look.
    const QString picked = QStringLiteral("QPushButton:checked { background: %1; color: %2; border-radius: 6px; padding: 6px 16px; }")
                               .arg(DesignTokens::Colors::accentSoft().resolved().name(QColor::HexArgb),
                                    DesignTokens::Colors::accent().resolved().name());
    // The sheet holds the colours as resolved text, so it is set anew on each show.
    for (QAbstractButton *button : {m_week, m_month})
        button->setStyleSheet(picked);
    m_title->setText(CalendarTitles::title(*config));
    const std::optional<QString> refusal = m_space.editGate().orderChangeAvailability().reason();
    // Disabling the editor disables all buttons in it. The refusal's reason becomes the tooltip,
    // and an empty string clears an earlier one once the gate allows changes again.
    setEnabled(!refusal);
    setToolTip(refusal.value_or(QString()));
}

// The step is -1 for previous, 1 for next and 0 for today. The configuration is read at the click,
// so changes made since `show` are kept, and nothing is written once the group has none.
void CalendarConfigurationEditor::navigate(int step)
{
    const std::optional<CalendarBlockConfiguration> config = calendarConfigurationOf(m_space, m_groupId);
    if (!config)
        return;
    // "Today" is the space's clock's date in the local time zone.
    const std::shared_ptr<Clock> &clock = m_space.context().services().clock;
    // The services may hold no clock; the date then comes from `CalendarDay`'s own default.
    const CalendarDay today = clock ? CalendarDay::today(*clock) : CalendarDay::today();
    m_space.blockEditing().setCalendarConfiguration(m_groupId, config->navigated(step, today));
}

void CalendarConfigurationEditor::pickMode(bool week)
{
    const std::optional<CalendarBlockConfiguration> config = calendarConfigurationOf(m_space, m_groupId);
    if (!config)
        return;
    // The whole configuration is replaced, so the change starts from a copy to keep the fields not
    // set here.
    CalendarBlockConfiguration next = *config;
    next.mode = week ? CalendarBlockConfiguration::Mode::Week : CalendarBlockConfiguration::Mode::Month;
    // A focused slot does not carry over into the picked view.
    next.focusedSlot.reset();
    m_space.blockEditing().setCalendarConfiguration(m_groupId, next);
}

} // namespace zelvo
