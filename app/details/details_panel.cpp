/*
 * Builds the inspector's widgets once and then keeps them in step with the space. Changes of the
 * space and of the relocation suggestions schedule a refresh, which settles the scene, picks one
 * content view, updates the footer and fits the panel's height, in that order, since later steps
 * read what earlier ones decided. The scene, the content view with its kind and key, and the spare
 * file view are the state these steps share. Button presses go to the space's parts or change the
 * scene. The panel also tells the docks whether its review footer is on screen.
 */
#include "app/details/details_panel.h"

#include "app/audit/audit_widgets.h"
#include "app/audit/selection_move_view.h"
#include "app/details/association_detail_view.h"
#include "app/details/file_detail_view.h"
#include "app/details/group_details_view.h"
#include "app/details/details_localization.h"
#include "app/details/progress_spinner.h"
#include "app/details/multi_selection_bar.h"
#include "app/details/review_footer_presentation.h"
#include "app/window/canvas_area.h"
#include "app/window/design_button.h"
#include "kit/base/clock.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;
using Key = InspectorLocalization::Key;

QString panelPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

QWidget *panelHairline(QWidget *parent)
{
    return makeHairline(Colors::hairlineSoft(), parent);
}

/// One section of the review footer: a caption (symbol and title) over a row of buttons at the trailing edge. Boxed,
/// it shows the caption on a rounded fill; alone, only the row.
class InspectorReviewSection final : public QWidget
{
public:
    InspectorReviewSection(const QString &symbol, const QString &title, QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        m_caption = new QWidget(this);
        auto *caption = new QHBoxLayout(m_caption);
        caption->setContentsMargins(0, 0, 0, 0);
        caption->setSpacing(8);
        caption->addWidget(new SymbolGlyph(symbol, 10, Colors::accent(), QSize(12, 12), m_caption));
        caption->addWidget(makeAuditLabel(title, Fonts::caption(), Colors::textSecondary(), m_caption));
        caption->addStretch(1);
        // The caption's size plus 4, never less than a line of it.
        m_caption->setFixedHeight(
            std::max(int(std::ceil(Fonts::caption().pointSizeF())) + 4, QFontMetrics(Fonts::caption()).height()));
        column->addWidget(m_caption);
        m_actions = new QHBoxLayout();
        m_actions->addStretch(1);
        column->addLayout(m_actions);
        // Comes last because it works on the caption, the row and the layout made above. A new
        // section starts without its box; `refreshFooter` sets the real state.
        setBoxed(false);
    }
    QHBoxLayout *actions() const { return m_actions; }
    void setBoxed(bool boxed)
    {
        // The box is drawn in `paintEvent` from this flag, so the change needs the `update()`
        // below: neither a hidden caption nor new margins promise a repaint when the size stays
        // the same.
        m_boxed = boxed;
        m_caption->setVisible(boxed);
        m_actions->setSpacing(boxed ? 4 : 8);
        layout()->setContentsMargins(boxed ? 4 : 0, boxed ? 8 : 0, boxed ? 4 : 0, boxed ? 8 : 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_boxed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, Colors::regionFill().resolved());
    }

private:
    QWidget *m_caption = nullptr;
    QHBoxLayout *m_actions = nullptr;
    bool m_boxed = false;
};

} // namespace

InspectorPanel::InspectorPanel(std::shared_ptr<SessionCoordinator> coordinator, InspectorServices services,
                               QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_services(std::move(services))
{
    Q_ASSERT(m_space);
    // Settled before anything else: `newDetailView` hands the clock to every file view, and the
    // refresh at the end of this constructor may already make one.
    if (!m_services.clock)
        m_services.clock = Clock::system();
    setObjectName(QString::fromLatin1(identifier));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_own = new QWidget(this);
    m_own->setObjectName(QStringLiteral("inspector.panel"));
    // The panel's own content lives in one widget, beside which `refresh` can put a selection
    // move; hiding this one widget then takes header, content and footer away together.
    m_own->setFixedWidth(int(InspectorPanelRules::panelWidth));
    auto *own = new QVBoxLayout(m_own);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(0);

    // Header: the title and the close button.
    auto *header = new QWidget(m_own);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 11, 14, 11);
    headerRow->setSpacing(8);
    m_title = makeAuditLabel(QString(), Fonts::bodyEmphasis(), Colors::textPrimary(), header);
    m_title->setObjectName(QStringLiteral("inspector.title"));
    headerRow->addWidget(m_title, 1);
    auto *close = new PlainRowButton(header);
    close->setObjectName(QStringLiteral("inspector.close"));
    close->setFixedSize(22, 22);
    close->setFill(Colors::regionFill(), 6);
    close->row()->addWidget(new SymbolGlyph(QStringLiteral("xmark"), 9, Colors::textTertiary(), QSize(22, 22), close));
    close->setAccessibleName(panelPhrase(QT_TRANSLATE_NOOP("Kit", "关闭")));
    connect(close, &QAbstractButton::clicked, this, [this] { m_space.docks().closeInspector(); });
    headerRow->addWidget(close);
    own->addWidget(header);
    own->addWidget(panelHairline(m_own));

    // The archived strip.
    m_archived = new QWidget(m_own);
    m_archived->setObjectName(QStringLiteral("inspector.archived"));
    auto *archivedOuter = new QVBoxLayout(m_archived);
    archivedOuter->setContentsMargins(14, 8, 14, 0);
    auto *strip = new PlainRowButton(m_archived);
    strip->setEnabled(false);
    strip->setFill(Colors::regionFill(), 9);
    strip->row()->setContentsMargins(12, 4, 12, 4);
    strip->row()->addWidget(new SymbolGlyph(QStringLiteral("archivebox"), 11, Colors::textSecondary(), QSize(14, 14),
                                            strip));
    strip->row()->addWidget(makeAuditLabel(panelPhrase(QT_TRANSLATE_NOOP("Kit", "已归档 · 只读")), Fonts::caption(),
                                           Colors::textSecondary(), strip));
    strip->row()->addStretch(1);
    archivedOuter->addWidget(strip);
    // The callback is tested once, when the button is made; the handler calls it without a test
    // because no button exists without it.
    if (m_services.onUnarchive) {
        auto *unarchive = new QPushButton(panelPhrase(QT_TRANSLATE_NOOP("Kit", "取消归档")), m_archived);
        unarchive->setObjectName(QStringLiteral("inspector.unarchive"));
        unarchive->setFont(Fonts::caption());
        unarchive->setToolTip(panelPhrase(QT_TRANSLATE_NOOP("Kit", "取消归档后可以编辑")).toHtmlEscaped());
        connect(unarchive, &QAbstractButton::clicked, this, [this] { m_services.onUnarchive(); });
        archivedOuter->addWidget(unarchive, 0, Qt::AlignRight);
    }
    own->addWidget(m_archived);

    // The organize scene's entries into the review: new files, and loose cards that could go into groups.
    const auto addEntry = [this, own](const QString &name, const QString &symbol, QLabel *&title) {
        auto *entry = new PlainRowButton(m_own);
        entry->setObjectName(name);
        entry->setFill(Colors::accentSoft(), 9);
        entry->row()->setContentsMargins(9, 9, 9, 9);
        entry->row()->addWidget(new SymbolGlyph(symbol, 12, Colors::accent(), QSize(14, 14), entry));
        title = makeAuditLabel(QString(), Fonts::bodyEmphasis(), Colors::textPrimary(), entry);
        // Lets the press through to the row, which is the button; a click on the text would
        // otherwise depend on the label passing it on.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        entry->row()->addWidget(title, 1);
        entry->row()->addWidget(new SymbolGlyph(QStringLiteral("chevron.right"), 9, Colors::textTertiary(),
                                                QSize(10, 14), entry));
        connect(entry, &QAbstractButton::clicked, this, [this] { setScene(InspectorScene::Review); });
        // The outer box holds the gap above and beside the entry. `refresh` shows and hides this
        // box, through the entry's parent, so that an absent entry leaves no empty margin behind.
        auto *entryBox = new QWidget(m_own);
        auto *entryOuter = new QVBoxLayout(entryBox);
        entryOuter->setContentsMargins(14, 8, 14, 0);
        entryOuter->addWidget(entry);
        own->addWidget(entryBox);
        return entry;
    };
    m_newFilesEntry = addEntry(QStringLiteral("inspector.newFiles"), QStringLiteral("tray.and.arrow.down"),
                               m_newFilesTitle);
    m_placementEntry = addEntry(QStringLiteral("inspector.placement"), QStringLiteral("sparkles"), m_placementTitle);

    // The content area.
    m_scroll = new QScrollArea(m_own);
    m_scroll->setObjectName(QStringLiteral("inspector.content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport's width and has no horizontal scroll bar, so a
    // hosted view has to fit or wrap at the panel's width; `fitIsland` measures it on this
    // footing.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *host = new QWidget(m_scroll);
    host->setAutoFillBackground(false);
    m_contentHost = new QVBoxLayout(host);
    m_contentHost->setContentsMargins(0, 0, 0, 0);
    m_contentHost->setSpacing(0);
    m_scroll->setWidget(host);
    // The scroll area keeps its widget's layout requests to itself: the panel watches them to refit its height.
    host->installEventFilter(this);
    own->addWidget(m_scroll, 1);

    // The footer: the move entry, the review's new-files actions, the ingest progress.
    m_footer = new QWidget(m_own);
    m_footer->setObjectName(QStringLiteral("inspector.footer"));
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(panelHairline(m_footer));
    auto *move = new PlainRowButton(m_footer);
    move->setObjectName(QStringLiteral("inspector.move.entry"));
    move->row()->setContentsMargins(14, 10, 14, 10);
    move->row()->addWidget(new SymbolGlyph(QStringLiteral("folder"), 12, Colors::accent(), QSize(14, 14), move));
    QLabel *moveText = makeAuditLabel(AuditViewsLocalization::text(AuditViewsLocalization::Key::InspectorMoveEntry),
                                      Fonts::body(), Colors::accent(), move);
    // Inside a button a label draws in the button's text role.
    QPalette movePalette = moveText->palette();
    movePalette.setColor(QPalette::ButtonText, Colors::accent().resolved());
    moveText->setPalette(movePalette);
    moveText->setAttribute(Qt::WA_TransparentForMouseEvents);
    move->row()->addWidget(moveText);
    move->row()->addStretch(1);
    move->row()->addWidget(new SymbolGlyph(QStringLiteral("chevron.right"), 9, Colors::accent(), QSize(10, 14), move));
    connect(move, &QAbstractButton::clicked, this, [this] { m_space.audit().beginSelectionMove(); });
    m_moveEntry = move;
    footer->addWidget(move);

    // The review footer: one section per kind of waiting item, each a row of "ignore all" and "take all".
    m_reviewFooter = new QWidget(m_footer);
    m_reviewFooter->setObjectName(QStringLiteral("inspector.footer.review"));
    auto *review = new QVBoxLayout(m_reviewFooter);
    review->setContentsMargins(14, int(InspectorPanelRules::footerPaddingTop), 14,
                               int(InspectorPanelRules::footerPaddingBottom));
    review->setSpacing(8);
    // The sections' symbols and texts are the footer presentation's; which of them show follows it at each refresh.
    const ReviewFooterPresentation full = ReviewFooterPresentation::make(true, true);
    // The actions below are matched by position: section 0 gets the new-files calls and section 1
    // the relocation calls, so the presentation has to give both, in this order.
    Q_ASSERT(full.sections.size() == 2);
    const auto addSection = [this, review](const QString &name, const ReviewFooterPresentation::Section &texts,
                                           std::function<void()> onSecondary, std::function<void()> onPrimary) {
        auto *section = new InspectorReviewSection(texts.systemImage, texts.title, m_reviewFooter);
        section->setObjectName(name);
        auto *ignore = new DesignButton(DesignButton::Kind::Secondary, texts.secondaryTitle, 30, section);
        ignore->setObjectName(name + QStringLiteral(".ignore"));
        // The action runs first, as the check after it reads the waiting lists the action may have
        // changed. When both lists are then empty the panel leaves the review; with items of the
        // other kind still waiting it stays.
        connect(ignore, &QAbstractButton::clicked, this, [this, onSecondary = std::move(onSecondary)] {
            onSecondary();
            dismissReviewIfEmpty();
        });
        auto *take = new DesignButton(DesignButton::Kind::Primary, texts.primaryTitle, 30, section);
        take->setObjectName(name + QStringLiteral(".take"));
        connect(take, &QAbstractButton::clicked, this, [this, onPrimary = std::move(onPrimary)] {
            onPrimary();
            dismissReviewIfEmpty();
        });
        section->actions()->addWidget(ignore);
        section->actions()->addWidget(take);
        review->addWidget(section);
        return std::pair{section, std::pair<QAbstractButton *, QAbstractButton *>{ignore, take}};
    };
    const auto [newFiles, newFilesButtons] = addSection(
        QStringLiteral("inspector.footer.newFiles"), full.sections.at(0),
        [this] { m_space.watching().ignoreAllNewFiles(); }, [this] { m_space.watching().mergeNewFiles(); });
    newFilesButtons.first->setObjectName(QStringLiteral("inspector.footer.ignoreNewFiles"));
    newFilesButtons.second->setObjectName(QStringLiteral("inspector.footer.addAllNewFiles"));
    m_newFilesSection = newFiles;
    // `refreshFooter` enables these two by one shared condition, so it runs over the pair. The
    // placement buttons are kept one by one because their conditions differ.
    m_reviewButtons = {newFilesButtons.first, newFilesButtons.second};
    const auto [placement, placementButtons] = addSection(
        QStringLiteral("inspector.footer.placement"), full.sections.at(1),
        [this] { relocationSuggestions(*m_space.coordinator()).ignoreAllSuggestions(); },
        [this] { relocationSuggestions(*m_space.coordinator()).acceptAllSuggestions(); });
    placementButtons.first->setObjectName(QStringLiteral("inspector.footer.ignoreSuggestions"));
    placementButtons.second->setObjectName(QStringLiteral("inspector.footer.placeAll"));
    m_placementSection = placement;
    m_ignoreSuggestions = placementButtons.first;
    m_placeAll = placementButtons.second;
    footer->addWidget(m_reviewFooter);

    m_ingestFooter = new QWidget(m_footer);
    m_ingestFooter->setObjectName(QStringLiteral("inspector.review.ingest.progress"));
    m_ingestFooter->setAutoFillBackground(true);
    QPalette ingestPalette = m_ingestFooter->palette();
    ingestPalette.setColor(QPalette::Window, Colors::regionFill().resolved());
    m_ingestFooter->setPalette(ingestPalette);
    auto *ingest = new QVBoxLayout(m_ingestFooter);
    ingest->setContentsMargins(14, 12, 14, 12);
    ingest->setSpacing(8);
    m_ingestTitle = makeAuditLabel(QString(), Fonts::bodyEmphasis(), Colors::textPrimary(), m_ingestFooter);
    m_ingestTitle->setObjectName(QStringLiteral("inspector.ingest.title"));
    m_ingestDetail = makeAuditLabel(QString(), Fonts::captionDigits(), Colors::textTertiary(), m_ingestFooter);
    m_ingestDetail->setObjectName(QStringLiteral("inspector.ingest.count"));
    // What is being done now: the file being read, or how many cards are being written.
    m_ingestFile = new ElidedLabel(QString(), Qt::ElideMiddle, m_ingestFooter);
    m_ingestFile->setObjectName(QStringLiteral("inspector.ingest.file"));
    m_ingestFile->setFont(Fonts::captionDigits());
    setAuditLabelColor(m_ingestFile, Colors::textTertiary());
    auto *ingestHead = new QHBoxLayout();
    ingestHead->setSpacing(8);
    ingestHead->addWidget(new InspectorSpinner(QStringLiteral("inspector.ingest.spinner"), m_ingestFooter));
    ingestHead->addWidget(m_ingestTitle);
    ingestHead->addStretch(1);
    ingestHead->addWidget(m_ingestDetail);
    ingest->addLayout(ingestHead);
    m_ingestBar = new QProgressBar(m_ingestFooter);
    m_ingestBar->setObjectName(QStringLiteral("inspector.ingest.bar"));
    m_ingestBar->setTextVisible(false);
    m_ingestBar->setFixedHeight(6);
    ingest->addWidget(m_ingestBar);
    auto *ingestFoot = new QHBoxLayout();
    ingestFoot->setSpacing(8);
    ingestFoot->addWidget(m_ingestFile, 1);
    m_ingestCancel = new DesignButton(DesignButton::Kind::Secondary, panelPhrase(QT_TRANSLATE_NOOP("Kit", "取消")), 30,
                                      m_ingestFooter);
    m_ingestCancel->setObjectName(QStringLiteral("inspector.review.ingest.cancel"));
    connect(m_ingestCancel, &QAbstractButton::clicked, this, [this] { m_space.watching().cancelIngest(); });
    ingestFoot->addWidget(m_ingestCancel);
    ingest->addLayout(ingestFoot);
    footer->addWidget(m_ingestFooter);
    own->addWidget(m_footer);
    m_column->addWidget(m_own);

    m_space.onChanged(this, [this] { scheduleRefresh(); });
    connect(&relocationSuggestions(*m_space.coordinator()), &RelocationSuggestions::changed, this,
            &InspectorPanel::scheduleRefresh);
    // Coming on screen: a running ingest or a pending request opens the review.
    if (m_space.watching().ingestProgress())
        m_scene = InspectorScene::Review;
    if (m_space.watching().reviewSceneRequestPending()) {
        m_scene = InspectorScene::Review;
        // The request counts once. Left standing, the next refresh would take it again and pull
        // the user back into the review after leaving it.
        m_space.watching().clearReviewSceneRequest();
    }
    // The first value `refresh` compares with: it leaves the review only when the lists go from
    // filled to empty. An ingest that opens the review with nothing waiting yet thus keeps it
    // open.
    m_pendingListsWereEmpty = reviewListsEmpty();
    // The file view is the panel's largest content: one is made ahead at idle, so that the press selecting a card
    // only fills it in.
    m_spareDetailTimer = new QTimer(this);
    m_spareDetailTimer->setSingleShot(true);
    m_spareDetailTimer->setInterval(spareDetailDelayMilliseconds);
    connect(m_spareDetailTimer, &QTimer::timeout, this, &InspectorPanel::makeSpareDetailView);
    // Run directly, not scheduled, so that the panel is filled when the constructor returns. The
    // spare is asked for afterwards, because this refresh may have put a file view on show and
    // none is needed then.
    refresh();
    scheduleSpareDetailView();
}

InspectorPanel::~InspectorPanel()
{
    // Withdraws the report, since the docks would otherwise go on counting on a footer that is
    // gone. Members are still alive in the destructor's body, so `m_space` can be used.
    m_space.docks().reportInspectorReviewFooterOnScreen(false);
}

FileDetailView *InspectorPanel::detailView() const
{
    // Null both for an empty panel and for content of another kind; `route` takes that answer as
    // the sign to put a new view in place. The two accessors below work the same way.
    return qobject_cast<FileDetailView *>(m_content.data());
}

AssociationDetailView *InspectorPanel::associationView() const
{
    return qobject_cast<AssociationDetailView *>(m_content.data());
}

MultiSelectionBar *InspectorPanel::multiSelectionView() const
{
    return qobject_cast<MultiSelectionBar *>(m_content.data());
}

FileDetailView *InspectorPanel::spareDetailView() const
{
    return m_spareDetail.data();
}

FileDetailView *InspectorPanel::takeDetailView()
{
    FileDetailView *detail = m_spareDetail.data();
    // Given up before `setContent`: from here on the view is content, which `setContent` deletes
    // when it is replaced, and it must not be found as a spare again. Without a spare one is made
    // on the spot, so the result is never null.
    m_spareDetail = nullptr;
    if (!detail)
        detail = newDetailView(nullptr);
    setContent(detail);
    return detail;
}

FileDetailView *InspectorPanel::newDetailView(QWidget *parent) const
{
    // With a null `parent` the view belongs to nobody until `setContent` puts it into the layout,
    // which makes it a child of the content host.
    auto *detail = new FileDetailView(m_space.coordinator(), m_services.clock, m_services.readDates,
                                      m_services.audit.thumbnails, parent);
    detail->setUnderstandingServices(m_services.understanding);
    return detail;
}

void InspectorPanel::scheduleSpareDetailView()
{
    // No spare is wanted while a file view is on show or one is already in reserve. Starting a
    // running timer begins its delay anew.
    if (!m_spareDetail && !detailView())
        m_spareDetailTimer->start();
}

void InspectorPanel::makeSpareDetailView()
{
    // Asked again, because a card may have been selected while the timer ran, and `takeDetailView`
    // has then put a file view on show.
    if (m_spareDetail || detailView())
        return;
    // Not while a button is held: a drag's turns stay short.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_spareDetailTimer->start();
        return;
    }
    // Made where it will show, hidden and out of the layout until a single card is selected. It has no file: it
    // follows nothing until it is given one.
    QWidget *host = m_contentHost->parentWidget();
    FileDetailView *spare = newDetailView(host);
    spare->hide();
    m_spareDetail = spare;
    // Its style and fonts are resolved on a turn of their own.
    QTimer::singleShot(0, spare, [spare] { spare->ensurePolished(); });
}

void InspectorPanel::setScene(InspectorScene scene)
{
    // Nothing is refreshed for the scene already kept. The stored scene is not yet what shows: an
    // action in flight overrides it in `reviewEffective`.
    if (scene == m_scene)
        return;
    m_scene = scene;
    scheduleRefresh();
}

QString InspectorPanel::headerTitle() const
{
    // An open rename input names the header before the selection does, in step with `routeRename`,
    // where the input is also tested first.
    if (const std::optional<RenameInput> &input = m_space.renaming().renameInput())
        return InspectorPanelRules::renameHeaderTitle(*input);
    return InspectorPanelRules::headerTitle(m_space.selection().kind(), m_space.publisher().snapshot(),
                                            reviewEffective());
}

bool InspectorPanel::wantsToShow() const
{
    // A selection move needs the panel for its own view, so the panel shows even with the
    // inspector closed or the audit docked; without a move, either of these keeps it away.
    if (m_space.audit().selectionMove())
        return true;
    return m_space.docks().inspectorOpen() && !m_space.audit().isAuditDocked();
}

qreal InspectorPanel::availableHeight() const
{
    // The inspector column runs from below the control island to the bottom padding of the canvas area.
    const QWidget *island = parentWidget();
    // The canvas area is two parents up, past the island. An area 800 high leaves 680, one lower
    // than 120 leaves 0, and a panel without that chain of parents works with 600.
    const QWidget *area = island ? island->parentWidget() : nullptr;
    return area ? std::max<qreal>(0, area->height() - 120) : 600;
}

qreal InspectorPanel::contentMaxHeight() const
{
    // The footer's share is reckoned from what it will show: review sections, ingest progress,
    // move entry. `isVisibleTo` asks whether the entry would show inside `m_own`, whatever hides
    // the panel itself, so a hidden panel is measured with its entry too; `refreshFooter` has to
    // have run first.
    return InspectorPanelRules::contentMaxHeight(
        availableHeight(),
        InspectorPanelRules::footerReserve(reviewSectionCount(), m_space.watching().ingestProgress().has_value(),
                                           m_moveEntry->isVisibleTo(m_own),
                                           QFontMetricsF(Fonts::bodyEmphasis()).lineSpacing(),
                                           Fonts::caption().pointSizeF()),
        m_space.editGate().isArchived());
}

void InspectorPanel::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

void InspectorPanel::refresh()
{
    m_refreshPending = false;
    WatchAndIngest &watching = m_space.watching();
    if (watching.reviewSceneRequestPending()) {
        m_scene = InspectorScene::Review;
        watching.clearReviewSceneRequest();
    }
    // The scene is settled before everything below, since title, entries, content and footer all
    // read it. With the lists empty before and now, the review stays open; when the last waiting
    // item goes, the panel returns to the organize scene.
    const bool listsEmpty = reviewListsEmpty();
    if (listsEmpty && !m_pendingListsWereEmpty && m_scene == InspectorScene::Review)
        m_scene = InspectorScene::Organize;
    m_pendingListsWereEmpty = listsEmpty;

    // A selection move takes the whole panel.
    const bool moving = m_space.audit().selectionMove().has_value();
    if (moving && !m_move) {
        // Made once per move and kept through later refreshes, so the view's state survives
        // changes of the space while the move is open.
        m_move = new SelectionMoveView(m_space.coordinator(), m_services.audit, this);
        m_column->addWidget(m_move);
        m_move->setFocus();
    } else if (!moving && m_move) {
        // `deleteLater` waits for the event loop, so the view is hidden now. `m_move` is cleared
        // as well, because `paintEvent` leaves out the background and border while it is set.
        m_move->hide();
        m_move->deleteLater();
        m_move = nullptr;
    }
    if (m_move)
        m_move->setAvailableHeight(availableHeight());
    m_own->setVisible(!moving);

    m_title->setText(headerTitle());
    m_archived->setVisible(m_space.editGate().isArchived());
    const qsizetype pending = watching.pendingNewFilePaths().size();
    // The parent is the box with the entry's margins. The entries belong to the organize scene: in
    // the review the same items have their buttons in the footer.
    m_newFilesEntry->parentWidget()->setVisible(m_scene == InspectorScene::Organize && pending > 0);
    m_newFilesTitle->setText(InspectorLocalization::text(Key::NewFilesSectionTitle, {qint64(pending)}));
    const qsizetype suggestions = relocationSuggestions(*m_space.coordinator()).pendingSuggestions().size();
    m_placementEntry->parentWidget()->setVisible(m_scene == InspectorScene::Organize && suggestions > 0);
    m_placementTitle->setText(InspectorLocalization::text(Key::PlacementReady, {qint64(suggestions)}));
    route();
    refreshFooter();

    if (QWidget *island = parentWidget()) {
        // The narrow calendar column keeps the island hidden while the day list stands in its place.
        const bool show = wantsToShow() && !island->property(CanvasArea::inspectorHeldBackProperty).toBool();
        if (island->isVisible() != show)
            island->setVisible(show);
    }
    // Fitted now, so that new content does not appear at the old height, and once more on a later
    // turn: layout requests raised inside the fit are passed over by `m_fitting`, and hosted views
    // may still settle.
    fitIsland();
    scheduleFit();
}

void InspectorPanel::setContent(QWidget *view)
{
    // Takes over `view`: the layout makes it a child of the content host, and the next change of
    // content deletes it. The old view is hidden at once because its deletion waits for the event
    // loop. Null empties the area.
    if (m_content == view)
        return;
    // Read before `m_content` is replaced. A file view that leaves was the one the panel had, with
    // no spare beside it, so a new spare is asked for at the end.
    const bool fileViewGoes = qobject_cast<FileDetailView *>(m_content.data()) != nullptr;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = view;
    // New content starts without a kind or key. Callers that host a kind set these after this
    // call, never before, or they would be wiped here.
    m_hosted = HostedContent::Other;
    m_hostedKey.clear();
    if (view)
        m_contentHost->addWidget(view);
    if (fileViewGoes)
        scheduleSpareDetailView();
}

void InspectorPanel::hostContent(HostedContent kind)
{
    Q_ASSERT(kind != HostedContent::Other);
    // A view of this kind already in place is kept with its state. `m_content` is tested as well,
    // since a kind without a view means nothing.
    if (m_content && m_hosted == kind)
        return;
    QWidget *view = nullptr;
    if (kind == HostedContent::Overview && m_services.overview) {
        view = m_services.overview(m_space.coordinator());
    } else if (kind == HostedContent::Review && m_services.review) {
        // The review view gets a way back to the organize scene. The guarded pointer lets it be
        // called after the panel is gone, when it does nothing.
        view = m_services.review(m_space.coordinator(), [panel = QPointer<InspectorPanel>(this)] {
            if (panel)
                panel->setScene(InspectorScene::Organize);
        });
    }
    // Without a factory for the kind the area becomes empty and no kind is recorded for it, so the
    // next refresh asks again.
    setContent(view);
    if (view)
        m_hosted = kind;
}

QWidget *InspectorPanel::renameContent() const
{
    // Goes by the kind, not by the view's class: several rename views come from the services as
    // plain widgets. The kinds are listed without a default, so a compiler can point out a new one
    // that has not been sorted into either group.
    switch (m_hosted) {
    case HostedContent::RenameManual:
    case HostedContent::RenameTemplate:
    case HostedContent::RenameProgress:
    case HostedContent::RenameError:
    case HostedContent::RenameProposal:
        return m_content;
    case HostedContent::Other:
    case HostedContent::Overview:
    case HostedContent::Review:
        break;
    }
    return nullptr;
}

void InspectorPanel::hostRenameContent(HostedContent kind, const QString &key, const std::function<QWidget *()> &make)
{
    // Kind and key together name the page. A refresh with the same pair keeps the view and what
    // was typed into it; another card, another set of cards or another error message makes a new
    // one.
    if (m_content && m_hosted == kind && m_hostedKey == key)
        return;
    QWidget *view = make();
    setContent(view);
    // Set after `setContent`, which resets both. When `make` gives nothing the kind is kept
    // without a view, and the next call tries again because `m_content` is empty.
    m_hosted = kind;
    m_hostedKey = key;
}

bool InspectorPanel::routeRename()
{
    const Renaming &renaming = m_space.renaming();
    const std::shared_ptr<SessionCoordinator> &space = m_space.coordinator();
    // The order is the precedence: an open input covers running progress, progress covers an
    // error, and an error covers a proposal. True means the rename holds the content area, even
    // where a missing factory leaves it empty, so `route` does not go on to the selection.
    if (const std::optional<RenameInput> &input = renaming.renameInput()) {
        if (input->kind == RenameInput::Kind::Template) {
            // A new set of cards is a new template page; the same set keeps the template the user typed.
            QString key = QStringLiteral("*");
            if (input->cardIds) {
                QStringList ids(input->cardIds->cbegin(), input->cardIds->cend());
                // Sorted so that the order in which the ids arrive does not matter: b, a and a, b
                // both give the key of a and b with a line break between. Without ids the key is
                // "*".
                ids.sort();
                key = ids.join(u'\n');
            }
            hostRenameContent(HostedContent::RenameTemplate, key, [&]() -> QWidget * {
                return m_services.renameTemplate ? m_services.renameTemplate(space, input->cardIds) : nullptr;
            });
        } else {
            hostRenameContent(HostedContent::RenameManual, input->cardId, [&]() -> QWidget * {
                return m_services.renameManual ? m_services.renameManual(space, input->cardId) : nullptr;
            });
        }
        return true;
    }
    if (renaming.renameProgress()) {
        // The key is empty: the block shows no numbers, so one block serves the whole run, however
        // often its progress changes.
        hostRenameContent(HostedContent::RenameProgress, {}, [this] { return makeRenameProgressBlock(); });
        return true;
    }
    if (const std::optional<QString> &error = renaming.renameError()) {
        hostRenameContent(HostedContent::RenameError, *error, [&] { return makeRenameErrorBlock(*error); });
        return true;
    }
    if (renaming.renameProposal()) {
        hostRenameContent(HostedContent::RenameProposal, {}, [&]() -> QWidget * {
            return m_services.renameProposal ? m_services.renameProposal(space) : nullptr;
        });
        return true;
    }
    return false;
}

QWidget *InspectorPanel::makeRenameProgressBlock()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("inspector.renameProgress"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *spinner = new InspectorSpinner(QStringLiteral("inspector.renameProgress.spinner"), block);
    spinner->setObjectName(QStringLiteral("inspector.renameProgress.spinner"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    QLabel *text = makeAuditLabel(panelPhrase(QT_TRANSLATE_NOOP("Kit", "AI 正在分析文件，生成重命名建议…")),
                                  Fonts::body(), Colors::textSecondary(), block, true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *cancel = new QPushButton(panelPhrase(QT_TRANSLATE_NOOP("Kit", "取消")), block);
    cancel->setObjectName(QStringLiteral("inspector.renameProgress.cancel"));
    cancel->setFont(Fonts::body());
    cancel->setAutoDefault(false);
    cancel->setEnabled(bool(m_services.cancelRenameProposal));
    // The handler holds the coordinator weakly, so an open block does not keep the space alive,
    // and it does nothing once the space is gone. The callback is copied in; without one the
    // button is already disabled.
    connect(cancel, &QAbstractButton::clicked, this, [space = std::weak_ptr<SessionCoordinator>(m_space.coordinator()),
                                                      cancelProposal = m_services.cancelRenameProposal] {
        if (const std::shared_ptr<SessionCoordinator> coordinator = space.lock(); coordinator && cancelProposal)
            cancelProposal(coordinator);
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    return block;
}

QWidget *InspectorPanel::makeRenameErrorBlock(const QString &message)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("inspector.renameError"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new SymbolGlyph(QStringLiteral("exclamationmark.triangle"), 13, Colors::warn(), QSize(15, 15), block),
                    0, Qt::AlignTop);
    // The message may carry a file's name: plain text.
    QLabel *text = makeAuditLabel(message, Fonts::body(), Colors::warn(), block, true);
    text->setObjectName(QStringLiteral("inspector.renameError.message"));
    text->setAlignment(Qt::AlignHCenter);
    line->addWidget(text, 1);
    column->addLayout(line);
    auto *close = new QPushButton(panelPhrase(QT_TRANSLATE_NOOP("Kit", "关闭")), block);
    close->setObjectName(QStringLiteral("inspector.renameError.close"));
    close->setFont(Fonts::body());
    close->setAutoDefault(false);
    // Weakly held as in the progress block. The error is dismissed in the space, not here: the
    // block itself stays until a refresh finds no error.
    connect(close, &QAbstractButton::clicked, this, [space = std::weak_ptr<SessionCoordinator>(m_space.coordinator())] {
        if (const std::shared_ptr<SessionCoordinator> coordinator = space.lock())
            SpaceParts(coordinator).renaming().dismissRenameError();
    });
    column->addWidget(close, 0, Qt::AlignHCenter);
    return block;
}

void InspectorPanel::route()
{
    // The first match wins: review, rename, then the selection, with the overview last. A view of
    // the right class is kept and only given its subject again, so a refresh with an unchanged
    // selection need not build a new one.
    if (reviewEffective()) {
        hostContent(HostedContent::Review);
        return;
    }
    if (routeRename())
        return;
    const SelectionKind kind = m_space.selection().kind();
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    if (const auto *card = std::get_if<SelectionKind::SingleCard>(&kind.value)) {
        const std::optional<FileRefRecord> ref = InspectorPanelRules::refFor(card->cardId, snapshot);
        // A selected card whose file record is not found in the snapshot shows nothing: the
        // content is emptied instead of keeping the file shown before.
        if (!ref) {
            setContent(nullptr);
            return;
        }
        FileDetailView *detail = detailView();
        if (!detail)
            detail = takeDetailView();
        // Filled before it is shown, so a spare does not appear empty. `show` is needed because
        // the spare was hidden when made, and adding it to a layout does not undo an explicit
        // hide.
        detail->setRef(*ref);
        detail->show();
        return;
    }
    QSet<QString> groupIds;
    QSet<QString> cardIds;
    if (const auto *spatial = std::get_if<SelectionKind::SpatialSelection>(&kind.value)) {
        groupIds = spatial->groupIds;
        cardIds = spatial->cardIds;
    } else if (const auto *cards = std::get_if<SelectionKind::MultiCard>(&kind.value)) {
        cardIds = cards->cardIds;
    }
    // Both kinds of multiple selection end in one view, cards alone with no groups. A spatial
    // selection with two empty sets matches none of the later cases either and ends at the
    // overview.
    if (!groupIds.isEmpty() || !cardIds.isEmpty()) {
        MultiSelectionBar *bar = multiSelectionView();
        if (!bar) {
            bar = new MultiSelectionBar(m_space.coordinator());
            setContent(bar);
        }
        bar->setSelection(groupIds, cardIds);
        return;
    }
    if (const auto *link = std::get_if<SelectionKind::Association>(&kind.value)) {
        AssociationDetailView *view = associationView();
        if (!view) {
            view = new AssociationDetailView(m_space.coordinator());
            setContent(view);
        }
        view->setAssociationId(link->associationId);
        return;
    }
    if (const auto *group = std::get_if<SelectionKind::Group>(&kind.value)) {
        auto *view = qobject_cast<GroupDetailsView *>(m_content.data());
        if (!view) {
            view = new GroupDetailsView(m_space.coordinator());
            setContent(view);
        }
        view->setGroupId(group->groupId);
        return;
    }
    // Nothing selected: the overview of the space.
    hostContent(HostedContent::Overview);
}

bool InspectorPanel::reviewListsEmpty() const
{
    return m_space.watching().pendingNewFilePaths().isEmpty() &&
           relocationSuggestions(*m_space.coordinator()).pendingSuggestions().isEmpty();
}

bool InspectorPanel::reviewEffective() const
{
    // A rename or organize run, a rename error or an open apply result holds the panel in the organize scene's
    // title, content and footer, whatever scene it keeps.
    return m_scene == InspectorScene::Review && !m_space.hasActionInFlight();
}

int InspectorPanel::reviewSectionCount() const
{
    if (!reviewEffective())
        return 0;
    // Each list that has items counts as one section, so the answer is 0, 1 or 2: five new files
    // and no suggestions give 1. `contentMaxHeight` sets aside the footer's height by it.
    return int(!m_space.watching().pendingNewFilePaths().isEmpty()) +
           int(!relocationSuggestions(*m_space.coordinator()).pendingSuggestions().isEmpty());
}

void InspectorPanel::refreshFooter()
{
    WatchAndIngest &watching = m_space.watching();
    const std::optional<IngestProgress> progress = watching.ingestProgress();
    // At most one of the three footer blocks shows: the ingest and the review buttons both need
    // the review but opposite answers on progress, and the move entry needs the review not to be
    // in effect. A running ingest therefore hides the review's buttons.
    const bool review = reviewEffective();
    const bool showsIngest = review && progress.has_value();
    const bool hasNewFiles = !watching.pendingNewFilePaths().isEmpty();
    const bool hasSuggestions = !relocationSuggestions(*m_space.coordinator()).pendingSuggestions().isEmpty();
    const bool showsReview = review && !progress && (hasNewFiles || hasSuggestions);
    // Moving files starts from cards or groups: not from a link, not from nothing, and not while an action runs.
    const SelectionKind selection = m_space.selection().kind();
    const bool showsMove = !review && !m_space.hasActionInFlight()
                           && !std::holds_alternative<SelectionKind::None>(selection.value)
                           && !std::holds_alternative<SelectionKind::Association>(selection.value);
    m_moveEntry->setVisible(showsMove);
    const bool can = m_space.audit().canBeginSelectionMove();
    m_moveEntry->setEnabled(can);
    // Why a move cannot begin: the edit gate's reason (an ingest placing its files, an archived space), else
    // another operation that has to end first.
    const ActionAvailability order = m_space.editGate().orderChangeAvailability();
    m_moveEntry->setToolTip(
        (can ? AuditViewsLocalization::text(AuditViewsLocalization::Key::InspectorMoveHelp)
             : order.reason().value_or(AuditViewsLocalization::text(AuditViewsLocalization::Key::InspectorMoveBusy)))
            .toHtmlEscaped());
    m_reviewFooter->setVisible(showsReview);
    m_ingestFooter->setVisible(showsIngest);
    // The sections the presentation offers show; with both, each is a box under its caption, its buttons closer
    // together. It offers nothing while the review is not what the panel shows.
    const ReviewFooterPresentation presentation =
        ReviewFooterPresentation::make(review && hasNewFiles, review && hasSuggestions);
    const auto offers = [&presentation](ReviewFooterPresentation::SectionKind kind) {
        return std::any_of(presentation.sections.cbegin(), presentation.sections.cend(),
                           [kind](const ReviewFooterPresentation::Section &section) { return section.kind == kind; });
    };
    const bool boxed = presentation.sections.size() == 2;
    m_newFilesSection->setVisible(offers(ReviewFooterPresentation::SectionKind::NewFiles));
    m_placementSection->setVisible(offers(ReviewFooterPresentation::SectionKind::Placement));
    // The casts rely on the constructor, which stores an `InspectorReviewSection` in both members.
    static_cast<InspectorReviewSection *>(m_newFilesSection)->setBoxed(boxed);
    static_cast<InspectorReviewSection *>(m_placementSection)->setBoxed(boxed);
    // A disabled button says why: the edit gate's reason when it has one, else its own title.
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    const auto enable = [&gate](QAbstractButton *button, bool enabled) {
        button->setEnabled(enabled);
        // With the gate open, a button disabled for another cause, such as a running ingest, still
        // shows its own title.
        button->setToolTip(enabled || gate.isAvailable() ? button->text().toHtmlEscaped()
                                                         : gate.reason().value_or(QString()).toHtmlEscaped());
    };
    // Adding and ignoring new files wait while an ingest runs or the space takes no changes.
    const bool canIngest = watching.canBeginIngest();
    for (QAbstractButton *button : std::as_const(m_reviewButtons))
        enable(button, canIngest);
    // Ignoring suggestions is always possible; placing them waits for the edit gate.
    enable(m_ignoreSuggestions, true);
    enable(m_placeAll, gate.isAvailable());
    if (progress) {
        const bool placing = progress->phase == IngestProgress::Phase::Placing;
        m_ingestCancel->setEnabled(!placing);
        // A range of 0 to 0 makes the bar a busy indicator, wanted while placing. While reading,
        // the maximum is at least 1, so a total of 0 does not turn into that by accident.
        m_ingestBar->setRange(0, placing ? 0 : std::max(progress->total, 1));
        // With 3 of 10 files read the value is 3 in a range of 0 to 10; a total of 0 gives 1 in a
        // range of 0 to 1, a full bar.
        m_ingestBar->setValue(placing ? 0 : progress->total < 1 ? 1 : progress->done);
        m_ingestTitle->setText(InspectorLocalization::text(placing ? Key::IngestPlacing : Key::IngestReading));
        m_ingestDetail->setText(InspectorLocalization::ingestCount(progress->done, progress->total));
        auto *detail = static_cast<ElidedLabel *>(m_ingestFile);
        if (placing) {
            detail->setFullText(InspectorLocalization::text(Key::IngestWritingCards, {qint64(progress->total)}));
        } else if (const std::optional<QString> &path = progress->currentPath; path && !path->isEmpty()) {
            // The line shows folder and name only; the tooltip has the full path, escaped because
            // a tooltip treats text that looks like markup as rich text.
            detail->setFullText(InspectorLocalization::ingestCurrentFile(*path));
            detail->setToolTip(path->toHtmlEscaped());
        } else {
            // Nothing read yet: the line keeps its height.
            detail->setFullText(QStringLiteral(" "));
            detail->setToolTip(QString());
        }
    }
    // The hairline at the top belongs to the footer and goes with it, so a footer with nothing to
    // offer leaves no stray line.
    m_footer->setVisible(showsMove || showsReview || showsIngest);
    reportReviewFooter();
}

bool InspectorPanel::reviewFooterOnScreen() const
{
    // The review's footer stands where the panel is seen in the review scene; a selection move covers it.
    return isVisible() && reviewEffective() && !m_space.audit().selectionMove().has_value();
}

void InspectorPanel::reportReviewFooter()
{
    // While the panel shows the review, the control island leaves the ingest's progress to it.
    m_space.docks().reportInspectorReviewFooterOnScreen(reviewFooterOnScreen());
}

void InspectorPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A panel that comes on screen in the review scene reports at once, without waiting for the
    // next refresh.
    reportReviewFooter();
}

void InspectorPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_space.docks().reportInspectorReviewFooterOnScreen(false);
}

void InspectorPanel::dismissReviewIfEmpty()
{
    // Unlike `refresh`, this does not compare with the lists as they were: the user has just dealt
    // with the items, so empty lists are enough to leave the review.
    if (reviewListsEmpty() && m_scene == InspectorScene::Review)
        setScene(InspectorScene::Organize);
}

void InspectorPanel::scheduleFit()
{
    // Each refresh and each layout request of the content asks for a fit on a later turn; while one is still to
    // come it serves them all, since it measures what is there when it runs. Measuring wrapped texts at their
    // width is not cheap, and a busy space asks many times a turn.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fitIsland();
    });
}

void InspectorPanel::fitIsland()
{
    // Activating layouts and resizing can raise layout requests. `event` and `eventFilter` ignore
    // them while this flag is set; otherwise a fit could keep asking for the next one. The flag
    // falls back by itself when the method returns.
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    // The content area takes the height of what it shows, up to its budget; beyond that it scrolls.
    QWidget *host = m_scroll->widget();
    // Activated before measuring, so that changes to the hosted view still waiting in the layout
    // count in the hints.
    if (host->layout())
        host->layout()->activate();
    // Wrapped texts are measured at the width they get: the hint alone would come out short and show a scroll bar
    // beside content that fits.
    const int width = m_scroll->width();
    const int wanted = !m_content ? 0
                       : host->hasHeightForWidth() && width > 0
                           ? std::max(host->heightForWidth(width), host->minimumSizeHint().height())
                           : host->sizeHint().height();
    const int budget = int(contentMaxHeight());
    m_scroll->setVerticalScrollBarPolicy(wanted > budget ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // With a budget of 500, content wanting 300 gets 300 and no scroll bar; content wanting 900
    // gets 500 and scrolls. No content gives 0.
    m_scroll->setFixedHeight(std::min(wanted, budget));
    if (layout())
        layout()->activate();
    // Works from the inside outwards: the scroll area's height is fixed first, then the panel
    // takes its hint, and the island follows the panel. The other way round, the island would take
    // the old height.
    adjustSize();
    if (QWidget *island = parentWidget()) {
        // A visible island may not be smaller than the panel's hint; a hidden one drops that
        // minimum, so an old size is not held on to.
        island->setMinimumSize(island->isVisible() ? sizeHint() : QSize(0, 0));
        island->adjustSize();
    }
}

bool InspectorPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches: the request is passed on, so the host's layout still handles it.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && !m_fitting)
        scheduleFit();
    return QWidget::eventFilter(watched, event);
}

bool InspectorPanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A hosted view changed its height: the island follows.
    if (event->type() == QEvent::LayoutRequest && !m_fitting)
        scheduleFit();
    return handled;
}

void InspectorPanel::paintEvent(QPaintEvent *)
{
    if (m_move)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Drawn half a pixel inside the edge, because the border is stroked centred on the path and
    // would lose its outer half at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, Colors::panelBackground().resolved());
    painter.setPen(QPen(Colors::hairline().resolved(), 0.5));
    painter.drawPath(path);
}

} // namespace zelvo
