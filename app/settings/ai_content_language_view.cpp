// The AI content-language section of the AI tab: the language menu, the regeneration's progress with pause and
// continue, the notice, the files waiting to be regenerated and the confirmation sheet.

#include "app/settings/ai_content_language_view.h"

#include "app/settings/ai_content_language_sheet.h"
#include "app/settings/settings_section.h"
#include "app/shell/ai_content_language_model.h"
#include "app/shell/app_model.h"
#include "kit/vocabulary/ai_content_language_copy.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {

namespace {

// `refresh()` relies on this order: it selects index 0 for `ZhHans` and index 1 for any other
// language. Reordering or adding entries means changing it too.
constexpr CanonicalLanguage contentLanguageMenuOrder[] = {CanonicalLanguage::ZhHans, CanonicalLanguage::English};

/// A line in the caption style: caption font, secondary text, wrapping onto as many lines as it needs.
QLabel *contentLanguageCaption(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(DesignTokens::Fonts::caption());
    // A maximum height policy keeps spare height in the layout from stretching the line beyond its
    // text.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return label;
}

// Resolves the colour once, for the appearance of the moment, and changes a single palette role.
// The widget does not follow later changes by itself, so `applyColors()` has to call this again or
// have the widget rebuilt. The role depends on what the widget paints with: `WindowText` for
// labels, `Text` for the path field, `Highlight` for the bar and `ButtonText` for the toggle.
void contentLanguageColor(QWidget *widget, const DynamicColor &color, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color.resolve(currentAppearance()));
    widget->setPalette(palette);
}

/// A file's full path: at most two lines, wrapped anywhere, selectable so it can be copied, the whole path as its
/// tool tip.
QPlainTextEdit *contentLanguagePath(const QString &path, QWidget *parent)
{
    auto *text = new QPlainTextEdit(parent);
    text->setObjectName(QStringLiteral("settings.models.contentLanguage.failure.path"));
    text->setPlainText(path);
    text->setReadOnly(true);
    // `setReadOnly(true)` resets the interaction flags, so keyboard selection has to be added
    // after it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setFont(DesignTokens::Fonts::caption());
    text->document()->setDocumentMargin(0);
    // Two lines of the caption font plus 2 pixels: a line spacing of 15 gives 32. The zero
    // document margin above is what lets both lines fit, and with the scroll bars off a longer
    // path is cut here.
    text->setFixedHeight(QFontMetrics(DesignTokens::Fonts::caption()).lineSpacing() * 2 + 2);
    text->setToolTip(path.toHtmlEscaped());
    text->viewport()->setAutoFillBackground(false);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    contentLanguageColor(text, DesignTokens::Colors::textSecondary(), QPalette::Text);
    return text;
}

} // namespace

// The widgets belong to their Qt parents; these pointers are only for reaching them and stay valid
// as long as the view's children do.
struct AIContentLanguageView::Parts
{
    SettingsSection *section = nullptr;
    QLabel *heading = nullptr;
    QComboBox *menu = nullptr;
    QLabel *description = nullptr;
    QWidget *queue = nullptr;
    QLabel *updated = nullptr;
    QLabel *running = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *progress = nullptr;
    QLabel *search = nullptr;
    QPushButton *button = nullptr;
    QLabel *notice = nullptr;
    QWidget *failures = nullptr;
    QToolButton *failuresToggle = nullptr;
    QWidget *failureList = nullptr;
    QVBoxLayout *failureRows = nullptr;
    /// The failures the list shows now.
    std::vector<AIContentLanguageModel::PendingFailure> shownFailures;
};

AIContentLanguageView::AIContentLanguageView(AppModel &model, QWidget *parent)
    : AIContentLanguageView(model.aiContentLanguage(), parent)
{
}

// The model is held by reference and must outlive the view. `build()` and the timer come before
// `refresh()`, which writes to the parts and ends in `updatePolling()`, where `m_poll` is used.
AIContentLanguageView::AIContentLanguageView(AIContentLanguageModel &model, QWidget *parent)
    : QWidget(parent), m_language(model), m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("settings.models.contentLanguage"));
    build();
    m_poll = new QTimer(this);
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &AIContentLanguageView::poll);
    connect(&m_language, &AIContentLanguageModel::changed, this, &AIContentLanguageView::refresh);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &AIContentLanguageView::applyColors);
    refresh();
}

// Closing quietly leaves the model's preview standing when only the view goes away. A view built
// later on the same model would open a sheet for it again from its first `refresh()`.
AIContentLanguageView::~AIContentLanguageView()
{
    if (m_sheet)
        m_sheet->dismissQuietly();
}

// Runs once, from the constructor. Rows appear in the order they are added, and fixed texts are
// set here, while whatever depends on the model's state is left to `refresh()`.
void AIContentLanguageView::build()
{
    Parts &p = *m_parts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    p.section = new SettingsSection(std::nullopt, this);
    column->addWidget(p.section);

    auto *header = new QHBoxLayout;
    p.heading = new QLabel(AIContentLanguageCopy::heading(), p.section);
    p.heading->setTextFormat(Qt::PlainText);
    p.heading->setFont(DesignTokens::Fonts::body());
    header->addWidget(p.heading, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    header->addStretch(1);
    p.menu = new QComboBox(p.section);
    p.menu->setObjectName(QStringLiteral("settings.models.contentLanguage.menu"));
    for (const CanonicalLanguage language : contentLanguageMenuOrder)
        p.menu->addItem(AIContentLanguageCopy::name(language), int(language));
    // `activated` fires only for a choice by the user, so the `setCurrentIndex()` in `refresh()`
    // cannot start another `select()`.
    connect(p.menu, &QComboBox::activated, this, [this](int index) {
        const auto language = CanonicalLanguage(m_parts->menu->itemData(index).toInt());
        // The menu shows the model's language until the model says otherwise.
        refresh();
        // The task is not awaited: the handler returns while the selection may still be going on,
        // and the view learns of the model's changes through `changed`.
        QCoro::Task<void> selecting = m_language.select(language);
    });
    header->addWidget(p.menu, 0, Qt::AlignVCenter);
    p.section->addRow(header);

    p.description = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.description"), p.section);
    p.description->setText(AIContentLanguageCopy::description());
    p.section->addRow(p.description);

    p.queue = new QWidget(p.section);
    auto *queue = new QVBoxLayout(p.queue);
    queue->setContentsMargins(0, 0, 0, 0);
    queue->setSpacing(8);
    p.updated = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.updated"), p.queue);
    p.updated->setText(AIContentLanguageCopy::updated());
    p.running = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.running"), p.queue);
    p.running->setText(AIContentLanguageCopy::running());
    p.bar = new QProgressBar(p.queue);
    p.bar->setObjectName(QStringLiteral("settings.models.contentLanguage.bar"));
    p.bar->setTextVisible(false);
    p.bar->setFixedHeight(6);
    p.progress = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.progress"), p.queue);
    p.search = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.search"), p.queue);
    p.search->setText(AIContentLanguageCopy::searchNotice());
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    p.button = new QPushButton(p.queue);
    p.button->setObjectName(QStringLiteral("settings.models.contentLanguage.pauseResume"));
    // Keeps Return in an enclosing dialog from pressing this button.
    p.button->setAutoDefault(false);
    connect(p.button, &QPushButton::clicked, this, [this] {
        // The choice follows the model's state at the moment of the click and not the button's
        // caption, so one button serves both actions.
        if (m_language.isRunning()) {
            m_language.pause();
        } else {
            QCoro::Task<void> resuming = m_language.resume();
        }
    });
    buttonRow->addWidget(p.button);
    // The casts give the braced list one element type; a mix of label and progress bar pointers
    // would not compile in this loop.
    for (QWidget *widget : {static_cast<QWidget *>(p.updated), static_cast<QWidget *>(p.running),
                            static_cast<QWidget *>(p.bar), static_cast<QWidget *>(p.progress),
                            static_cast<QWidget *>(p.search)})
        queue->addWidget(widget);
    queue->addLayout(buttonRow);
    p.section->addRow(p.queue);

    p.notice = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.notice"), p.section);
    p.section->addRow(p.notice);

    p.failures = new QWidget(p.section);
    auto *failures = new QVBoxLayout(p.failures);
    failures->setContentsMargins(0, 0, 0, 0);
    failures->setSpacing(8);
    p.failuresToggle = new QToolButton(p.failures);
    p.failuresToggle->setObjectName(QStringLiteral("settings.models.contentLanguage.failures"));
    p.failuresToggle->setText(AIContentLanguageCopy::failuresTitle());
    p.failuresToggle->setFont(DesignTokens::Fonts::caption());
    p.failuresToggle->setCheckable(true);
    p.failuresToggle->setChecked(false);
    p.failuresToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    p.failuresToggle->setArrowType(Qt::RightArrow);
    p.failuresToggle->setAutoRaise(true);
    failures->addWidget(p.failuresToggle);
    p.failureList = new QWidget(p.failures);
    p.failureList->setObjectName(QStringLiteral("settings.models.contentLanguage.failureList"));
    p.failureRows = new QVBoxLayout(p.failureList);
    p.failureRows->setContentsMargins(0, 0, 0, 0);
    p.failureRows->setSpacing(12);
    // Hidden to match the unchecked toggle, whose handler is connected only afterwards and so has
    // not run yet.
    p.failureList->setVisible(false);
    failures->addWidget(p.failureList);
    connect(p.failuresToggle, &QToolButton::toggled, this, [this](bool open) {
        m_parts->failuresToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        // Built when first opened: the list may be long.
        if (open)
            refreshFailures();
        m_parts->failureList->setVisible(open);
    });
    p.section->addRow(p.failures);
    // Has to come last, since it touches the heading, the captions, the bar and the toggle without
    // null checks.
    applyColors();
}

// Brings the whole section in line with the model and can be called at any time; it runs on each
// `changed`, after construction and when a menu choice is put back. The toggle's open or closed
// state is the user's and is not altered here, so a list left open is still open when failures
// return.
void AIContentLanguageView::refresh()
{
    Parts &p = *m_parts;
    const int index = m_language.displayedLanguage() == CanonicalLanguage::ZhHans ? 0 : 1;
    if (p.menu->currentIndex() != index)
        p.menu->setCurrentIndex(index);
    p.menu->setEnabled(m_language.canEdit());
    refreshQueue();
    const std::optional<QString> &message = m_language.message();
    p.notice->setText(message.value_or(QString()));
    p.notice->setVisible(message.has_value());
    p.failures->setVisible(!m_language.failures().empty());
    // A closed list is left stale on purpose; opening it calls `refreshFailures()`.
    if (p.failuresToggle->isChecked())
        refreshFailures();
    refreshSheet();
    updatePolling();
}

// Chooses which lines of the progress block show. With a total of 5 and 0 remaining, only the
// "updated" line is visible. With 2 remaining and a run in progress, the running line, bar,
// progress text, search notice and button show; when paused, the running line and the bar go away
// and the button offers to resume.
void AIContentLanguageView::refreshQueue()
{
    Parts &p = *m_parts;
    const std::optional<AIContentLanguageModel::Status> &status = m_language.status();
    const bool shown = status && status->total >= 1;
    p.queue->setVisible(shown);
    if (!shown)
        return;
    const bool remaining = status->remaining >= 1;
    const bool running = m_language.isRunning();
    p.updated->setVisible(!remaining);
    p.running->setVisible(remaining && running);
    p.bar->setVisible(remaining && running);
    p.progress->setVisible(remaining);
    p.search->setVisible(remaining);
    p.button->setVisible(remaining);
    if (!remaining)
        return;
    // The bar takes `int` while the counts are 64-bit, so both are capped at 2147483647; the
    // progress text keeps the full numbers. The range is set before the value because
    // `QProgressBar` ignores a value outside its current range.
    p.bar->setRange(0, int(std::min<qint64>(status->total, std::numeric_limits<int>::max())));
    p.bar->setValue(int(std::min<qint64>(status->completed(), std::numeric_limits<int>::max())));
    p.progress->setText(AIContentLanguageCopy::progress(status->completed(), status->total));
    if (running) {
        p.button->setText(m_language.isPausing() ? AIContentLanguageCopy::pausing() : AIContentLanguageCopy::pause());
        // Disabled while a pause is taking effect, so it cannot be requested twice.
        p.button->setEnabled(!m_language.isPausing());
    } else {
        p.button->setText(AIContentLanguageCopy::resume());
        p.button->setEnabled(m_language.canEdit());
    }
}

// Rebuilds all rows instead of patching them, so it first checks whether anything differs; an
// unneeded rebuild would also lose a path selection the user has made.
void AIContentLanguageView::refreshFailures()
{
    Parts &p = *m_parts;
    const auto &failures = m_language.failures();
    // The row count matters after `applyColors()` has emptied `shownFailures`. With 3 rows in a
    // closed list and the model's failures then becoming empty, the two lists compare equal, but 3
    // rows against 0 failures still forces the rebuild.
    if (failures == p.shownFailures && p.failureRows->count() == int(failures.size()))
        return;
    // `takeAt()` hands over the layout item but leaves the widget a child of `failureList`, so
    // both are deleted. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = p.failureRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AIContentLanguageModel::PendingFailure &failure : failures) {
        auto *entry = new QWidget(p.failureList);
        entry->setObjectName(QStringLiteral("settings.models.contentLanguage.failure"));
        entry->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto *rows = new QVBoxLayout(entry);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        QLabel *name = contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.failure.name"), entry);
        name->setText(failure.name());
        contentLanguageColor(name, DesignTokens::Colors::textPrimary());
        rows->addWidget(name);
        rows->addWidget(contentLanguagePath(failure.path, entry));
        QLabel *reason =
            contentLanguageCaption(QStringLiteral("settings.models.contentLanguage.failure.reason"), entry);
        // Any reason other than the unavailable one is shown as an analysis failure.
        reason->setText(failure.reason == AIContentLanguageStore::unavailableReason
                            ? AIContentLanguageCopy::unavailableReason()
                            : AIContentLanguageCopy::analysisReason());
        contentLanguageColor(reason, DesignTokens::Colors::textSecondary());
        rows->addWidget(reason);
        p.failureRows->addWidget(entry);
    }
    p.shownFailures = failures;
}

// Keeps at most one current sheet, matched to the preview by id. If the sheet for preview A is
// open and the model moves to B, A's sheet is closed and B's opened in the same call; with an
// unchanged id nothing happens.
void AIContentLanguageView::refreshSheet()
{
    const std::optional<AIContentLanguageModel::Preview> &preview = m_language.preview();
    if (m_sheet && (!preview || preview->id != m_sheet->previewId())) {
        AIContentLanguageSheet *old = m_sheet;
        // Cleared before the old sheet closes, so that code run by its closing signals does not
        // find it as the current one.
        m_sheet = nullptr;
        old->dismissQuietly();
        old->deleteLater();
    }
    if (preview && !m_sheet) {
        m_sheet = new AIContentLanguageSheet(m_language, preview->id, preview->language, preview->count, this);
        m_sheet->setWindowModality(Qt::WindowModal);
        // `finished` covers both accepting and rejecting. The deletion is deferred because the
        // sheet's confirm handler still uses its members after `accept()`.
        connect(m_sheet, &QDialog::finished, m_sheet, &QObject::deleteLater);
        // `open()` returns at once, so `refresh()` goes on to `updatePolling()` while the sheet is
        // up.
        m_sheet->open();
    }
}

AIContentLanguageSheet *AIContentLanguageView::sheet() const
{
    return m_sheet;
}

bool AIContentLanguageView::isPolling() const
{
    return m_poll->isActive();
}

// Reloads only while queued files wait without a run in progress; during a run the tick does
// nothing.
void AIContentLanguageView::poll()
{
    if (!m_language.isRunning()) {
        QCoro::Task<void> reloading = m_language.reload();
    }
}

// The timer runs only while files remain and the view is visible. It is started only when
// inactive, because `start()` on an active timer begins its interval anew, and frequent `changed`
// signals could then keep putting off the next tick.
void AIContentLanguageView::updatePolling()
{
    const auto &status = m_language.status();
    const bool queued = status && status->remaining >= 1;
    const bool wanted = queued && isVisible();
    if (wanted && !m_poll->isActive())
        m_poll->start();
    else if (!wanted && m_poll->isActive())
        m_poll->stop();
}

void AIContentLanguageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Fetches what may have changed while the view was hidden. The task is not awaited, so the
    // `updatePolling()` below may still see the old status; a later `changed` corrects it through
    // `refresh()`.
    QCoro::Task<void> reloading = m_language.reload();
    updatePolling();
}

void AIContentLanguageView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops whatever the queue holds; the next `showEvent()` decides again.
    m_poll->stop();
}

// Recolours the permanent widgets in place. Failure rows had their colours resolved when they were
// built, so they are replaced instead of recoloured.
void AIContentLanguageView::applyColors()
{
    Parts &p = *m_parts;
    namespace C = DesignTokens::Colors;
    contentLanguageColor(p.heading, C::textPrimary());
    for (QLabel *label : {p.description, p.updated, p.running, p.progress, p.search, p.notice})
        contentLanguageColor(label, C::textSecondary());
    contentLanguageColor(p.bar, C::accent(), QPalette::Highlight);
    contentLanguageColor(p.failuresToggle, C::textSecondary(), QPalette::ButtonText);
    // Forgetting the shown failures makes the next `refreshFailures()` see a difference and build
    // the rows in the new colours: at once for an open list, on opening for a closed one.
    p.shownFailures.clear();
    if (p.failuresToggle->isChecked())
        refreshFailures();
}

} // namespace zelvo
