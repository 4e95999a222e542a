/*
 * Builds the strip once and afterwards only mirrors the state of the space's Organize object. A
 * button calls Organize and leaves the widgets alone; they change when Organize reports a change
 * and refresh() reads progress and pause state anew. An appearance change runs the same refresh(),
 * which is why it sets colours as well as texts.
 */
#include "app/organize/organize_progress_bar.h"

#include "app/organize/organize_action_button.h"
#include "app/organize/organize_view_rules.h"
#include "app/widgets/panel_widgets.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

namespace zelvo {

namespace {
/// The indicator's steps: fine enough that every file of a run of the largest scope moves it.
constexpr int progressIndicatorSteps = 1000;
} // namespace

OrganizeProgressBar::OrganizeProgressBar(SpaceParts space, QWidget *parent)
    : QWidget(parent), m_space(std::move(space))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("organize.progress"));
    // The guarded pointer turns null if Organize goes first, so the click handlers and refresh()
    // test it before each use.
    m_organize = &organize(*m_space.coordinator());
    using Key = AuditDockLocalization::Key;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    const QFont &titleFont = DesignTokens::Fonts::sectionLabel();
    // A font sized in points reports a pixel size of -1, and the symbol then falls back to 11.
    const qreal glyph = titleFont.pixelSize() > 0 ? titleFont.pixelSize() : 11;
    m_runningSymbol = new SymbolGlyph(OrganizeProgressPresentation::titleSymbol(false), glyph,
                                      DesignTokens::Colors::textTertiary(), QSize(14, 14), this);
    m_runningSymbol->setObjectName(QStringLiteral("organize.progress.symbol.running"));
    m_pausedSymbol = new SymbolGlyph(OrganizeProgressPresentation::titleSymbol(true), glyph,
                                     DesignTokens::Colors::textTertiary(), QSize(14, 14), this);
    m_pausedSymbol->setObjectName(QStringLiteral("organize.progress.symbol.paused"));
    row->addWidget(m_runningSymbol);
    row->addWidget(m_pausedSymbol);
    // Title and count keep their whole width; the indicator gives way.
    m_title = makeAuditLabel(QString(), titleFont, DesignTokens::Colors::textTertiary(), this);
    m_title->setObjectName(QStringLiteral("organize.progress.title"));
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_title);
    m_count = makeAuditLabel(QString(), DesignTokens::Fonts::captionDigits(), DesignTokens::Colors::textTertiary(), this);
    m_count->setObjectName(QStringLiteral("organize.progress.count"));
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_count);
    m_indicator = new QProgressBar(this);
    m_indicator->setObjectName(QStringLiteral("organize.progress.indicator"));
    m_indicator->setRange(0, progressIndicatorSteps);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedHeight(6);
    m_indicator->setMinimumWidth(0);
    // Ignored drops the bar's own width hint. With a minimum of 0 and the row's only stretch, it
    // takes whatever the labels and buttons leave, down to nothing.
    m_indicator->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_indicator, 1);

    m_resume = new OrganizeActionButton(QStringLiteral("play.fill"), AuditDockLocalization::text(Key::ProgressResume), this);
    m_resume->setObjectName(QStringLiteral("organize.progress.resume"));
    m_pause = new OrganizeActionButton(QStringLiteral("pause.fill"), AuditDockLocalization::text(Key::ProgressPause), this);
    m_pause->setObjectName(QStringLiteral("organize.progress.pause"));
    m_cancel = new OrganizeActionButton(QStringLiteral("xmark"), AuditDockLocalization::text(Key::ProgressCancel), this);
    m_cancel->setObjectName(QStringLiteral("organize.progress.cancel"));
    row->addWidget(m_resume);
    row->addWidget(m_pause);
    row->addWidget(m_cancel);
    connect(m_resume, &QAbstractButton::clicked, this, [this] {
        if (m_organize)
            m_organize->resumeOrganize();
    });
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        if (m_organize)
            m_organize->pauseOrganize();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_organize)
            m_organize->cancelOrganize();
    });

    // Changes that arrive while a refresh is pending share it; m_refreshPending marks that state
    // until refresh() clears it.
    connect(m_organize, &Organize::changed, this,
            [this] { scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); }); });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &OrganizeProgressBar::refresh);
    // The signal tells only of later changes, so a strip built in the middle of a run has to read
    // the present state itself.
    refresh();
}

OrganizeProgressBar::~OrganizeProgressBar() = default;

// The flag is cleared before the early return. Were it left set on a hidden strip, the next change
// could find a refresh still marked as pending and the strip would not come back.
void OrganizeProgressBar::refresh()
{
    m_refreshPending = false;
    // A destroyed Organize counts as no progress, so past the return below m_organize is known to
    // be there.
    const OptOrganizeProgress progress = m_organize ? m_organize->organizeProgress() : std::nullopt;
    if (!progress) {
        hide();
        return;
    }
    const bool paused = m_organize->organizePaused();
    setAuditLabelColor(m_title, DesignTokens::Colors::textTertiary());
    setAuditLabelColor(m_count, DesignTokens::Colors::textTertiary());
    m_runningSymbol->setVisible(!paused);
    m_pausedSymbol->setVisible(paused);
    m_title->setText(AuditDockLocalization::text(OrganizeProgressPresentation::title(*progress, paused)));
    const std::optional<QString> count = OrganizeProgressPresentation::count(*progress);
    // A run without a count hides the label, and the layout gives its width to the indicator.
    m_count->setVisible(count.has_value());
    m_count->setText(count.value_or(QString()));
    // The fraction is scaled to the indicator's range and cut, not rounded: 0.25 gives 250 and
    // 0.3337 gives 333.
    m_indicator->setValue(int(OrganizeProgressPresentation::fraction(*progress) * progressIndicatorSteps));
    // Exactly one of continue and pause stands in their place.
    m_resume->setVisible(paused);
    m_pause->setVisible(!paused);
    show();
    // show() does nothing on a strip already visible, so the background needs its own repaint to
    // take new colours.
    update();
}

// The background is filled first because the hairline lies on top of it. At a height of 36 the
// line covers 35.5 to 36, which is one device pixel on a screen of ratio 2.
void OrganizeProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::Colors::regionFill().resolved());
    // The hairline along the bottom edge, over the row.
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DesignTokens::Colors::hairlineSoft().resolved());
}

} // namespace zelvo
