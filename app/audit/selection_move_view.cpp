/*
 * Runs the panel that moves a selection of files into chosen folders, showing one of three bodies:
 * choosing, review or result. The move itself is held by the coordinator's audit object; the
 * widgets are a disposable picture of it, cleared and rebuilt by refresh(). Clicks change a copy
 * of the move through editMove(), which hands it back to the audit object, and coordinator or
 * appearance changes schedule the next rebuild. What must survive a rebuild, such as the open file
 * list or a dismissed error, is kept in members of the view. Body height is measured last, since
 * it depends on the header, error line and footer.
 */
#include "app/audit/selection_move_view.h"

#include "app/audit/audit_widgets.h"
#include "app/window/design_button.h"
#include "app/window/island_close_button.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using MoveKey = AuditViewsLocalization::Key;
using MoveDockKey = AuditDockLocalization::Key;

QString moveText(MoveKey key)
{
    return AuditViewsLocalization::text(key);
}

QLabel *moveCaption(const QString &text, QWidget *parent)
{
    return makeAuditLabel(text, DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), parent, true);
}

QLabel *moveSection(MoveKey key, QWidget *parent)
{
    QFont font = DesignTokens::Fonts::sectionLabel();
    // AbsoluteSpacing adds the tracking as a fixed amount per letter, where percentage spacing
    // would scale it with the glyph widths. The font is a local copy, so the shared token keeps
    // its own spacing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::sectionLabelTracking);
    return makeAuditLabel(moveText(key), font, DesignTokens::Colors::textTertiary(), parent);
}

} // namespace

// Builds the fixed frame once: header, scrolling body, error line and footer, stacked without gaps
// so that each part sets its own margins. The body and footer layouts stay empty until refresh()
// fills them, which is why that call comes last, after every member widget it touches exists.
SelectionMoveView::SelectionMoveView(std::shared_ptr<SessionCoordinator> coordinator, AuditViewServices services,
                                     QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_services(std::move(services))
{
    Q_ASSERT(m_space);
    // A caller may leave the chooser unset; the file dialog then fills in. chooseDirectory() calls
    // it without a check, so it has to be set before the first click.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = fileDialogFolderChooser();
    setObjectName(QStringLiteral("inspector.move"));
    setFixedWidth(dialogWidth);
    // Strong focus lets the panel take keyboard focus by click or Tab, which keyPressEvent() needs
    // to see Escape.
    setFocusPolicy(Qt::StrongFocus);
    setFont(DesignTokens::Fonts::body());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title and close button, then the step indicator.
    m_header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(14, 14, 14, 14);
    headerColumn->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    m_title = makeAuditLabel(QString(), DesignTokens::Fonts::bodyEmphasis(), DesignTokens::Colors::textPrimary(), m_header);
    m_title->setObjectName(QStringLiteral("inspector.move.title"));
    titleRow->addWidget(m_title, 1);
    auto *close = new IslandCloseButton(IslandCloseButton::Shape::RoundedSquare, moveText(MoveKey::CloseLabel), m_header);
    close->setObjectName(QStringLiteral("inspector.move.close"));
    connect(close, &QAbstractButton::clicked, this, &SelectionMoveView::close);
    titleRow->addWidget(close);
    headerColumn->addLayout(titleRow);
    m_steps = new QWidget(m_header);
    m_steps->setObjectName(QStringLiteral("inspector.move.steps"));
    auto *stepsRow = new QHBoxLayout(m_steps);
    stepsRow->setContentsMargins(0, 0, 0, 0);
    stepsRow->setSpacing(8);
    m_stepChoose = makeAuditLabel(moveText(MoveKey::StepChoose), DesignTokens::Fonts::caption(),
                                  DesignTokens::Colors::accent(), m_steps);
    stepsRow->addWidget(m_stepChoose);
    stepsRow->addWidget(new SymbolGlyph(QStringLiteral("chevron.right"), 9, DesignTokens::Colors::textTertiary(),
                                        QSize(10, 12), m_steps));
    m_stepConfirm = makeAuditLabel(moveText(MoveKey::StepConfirm), DesignTokens::Fonts::caption(),
                                   DesignTokens::Colors::textTertiary(), m_steps);
    stepsRow->addWidget(m_stepConfirm);
    stepsRow->addStretch(1);
    headerColumn->addWidget(m_steps);
    column->addWidget(m_header);
    column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("inspector.move.body"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget(m_scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(14, 14, 14, 14);
    m_bodyLayout->setSpacing(16);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll);
    column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), this));

    m_error = makeAuditLabel(QString(), DesignTokens::Fonts::caption(), DesignTokens::Colors::danger(), this, true);
    m_error->setObjectName(QStringLiteral("inspector.move.error"));
    m_error->setContentsMargins(14, 8, 14, 0);
    // Starts hidden; refresh() decides on each pass whether an error is to be shown, and
    // updateBodyHeight() counts this label only while it is.
    m_error->hide();
    column->addWidget(m_error);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("inspector.move.footer"));
    m_footerLayout = new QVBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(14, 14, 14, 14);
    m_footerLayout->setSpacing(12);
    column->addWidget(m_footer);

    // Changes only schedule a rebuild. A direct refresh() here could clear the layout holding the
    // very button whose click caused the change.
    m_space.onChanged(this, [this] { scheduleRefresh(); });
    // A change of the error field lifts the dismissal, so a new error shows even after the user
    // has acted on the previous one. Changes of other fields leave a dismissed error hidden.
    connect(&m_space.audit(), &Audit::fieldChanged, this, [this](Audit::Field field) {
        if (field == Audit::Field::auditError)
            m_errorDismissed = false;
    });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &SelectionMoveView::scheduleRefresh);
    refresh();
}

SelectionMoveView::~SelectionMoveView() = default;

QString SelectionMoveView::title() const
{
    return m_title->text();
}

// Takes the height the panel may fill and refits the body at once. Only the scroll area gives way;
// header, error line and footer keep their own heights.
void SelectionMoveView::setAvailableHeight(qreal height)
{
    m_availableHeight = height;
    updateBodyHeight();
}

// Fits the scroll area to its content, up to what the available height leaves over. With a limit
// of 400 and content of 620 the body is 400 high and scrolls; with content of 250 it is 250 and
// the panel shrinks around it. Call it after the header, error line or footer changes, because
// their heights feed the limit.
void SelectionMoveView::updateBodyHeight()
{
    const qreal headerHeight = m_header->sizeHint().height();
    // The error line counts as part of the footer. isVisibleTo() asks whether it would show once
    // the panel does; isVisible() would be false during the constructor's refresh(), when the
    // panel is not on screen yet, and the line would go uncounted.
    const qreal footerHeight = m_footer->sizeHint().height() + (m_error->isVisibleTo(this) ? m_error->sizeHint().height() : 0);
    const qreal limit = SelectionMovePresentation::bodyMaxHeight(m_availableHeight, headerHeight, footerHeight);
    // The body takes its ideal height up to the limit.
    m_bodyLayout->activate();
    // Wrapped text grows taller as the width shrinks, so the plain size hint can be too small. The
    // larger of the hint and the height at the dialog's fixed width is taken: a hint of 180
    // against 240 at that width gives 240.
    const int ideal = std::max(m_bodyLayout->totalSizeHint().height(),
                               m_bodyLayout->hasHeightForWidth() ? m_bodyLayout->totalHeightForWidth(dialogWidth) : 0);
    m_scroll->setFixedHeight(int(std::min<qreal>(limit, ideal)));
    // Tells the parent layout that the size hint has changed; callers that want the panel itself
    // resized follow with adjustSize().
    updateGeometry();
}

void SelectionMoveView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

// Passes m_refreshPending along so that several changes can share one rebuild. refresh() clears
// the flag itself, so a direct call resets it too.
void SelectionMoveView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

// Marks the shown error as dealt with. Hiding the label alone would not last, because the next
// refresh() sets its visibility again; the flag keeps it hidden until the audit reports a change
// of its error field.
void SelectionMoveView::acted()
{
    m_errorDismissed = true;
    m_error->hide();
}

// Asks the audit object to close the dock; the widget does not hide itself here. It shares its
// name with QWidget::close(), which is not virtual, so a call through a QWidget pointer takes the
// Qt version and skips this one.
void SelectionMoveView::close()
{
    acted();
    m_space.audit().closeAuditDock();
}

void SelectionMoveView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    // Other keys go to the base class, which ignores them so that they can travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

// Paints the rounded panel behind the child widgets. Colours are resolved on each paint and not
// stored, so a repaint picks up the current appearance.
void SelectionMoveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the outline inside the widget, as a pen is centred on its path. A
    // panel 300 wide gets a path from 0.5 to 299.5; without the inset the outer half of the line
    // would be clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, DesignTokens::Colors::panelBackground().resolved());
    painter.setPen(QPen(DesignTokens::Colors::hairline().resolved(), 0.5));
    painter.drawPath(path);
}

// The one route by which this view's controls change the move. The callback edits a copy, and the
// audit object receives the finished result in a single update, so a half-made edit is never
// visible to others. With no current move the callback is not run, though the error is still
// dismissed.
void SelectionMoveView::editMove(const std::function<void(SelectionMove &)> &edit)
{
    acted();
    const std::optional<SelectionMove> &current = m_space.audit().selectionMove();
    if (!current)
        return;
    SelectionMove copy = *current;
    edit(copy);
    m_space.audit().updateSelectionMove(copy);
}

// Asks for a folder and stores it in the move. A target names one destination; an empty target
// means the common folder. The current directory is where the chooser starts.
void SelectionMoveView::chooseDirectory(const std::optional<QString> &current,
                                        const std::optional<SelectionMove::Target> &target)
{
    acted();
    FolderRequest request;
    request.startDirectory = current;
    request.message = moveText(MoveKey::ChooseFolder);
    if (target) {
        // The choice to remember a folder is offered as the matching destination allows. The
        // common folder has no target, so it skips this lookup and is not remembered below either.
        if (const auto &move = m_space.audit().selectionMove()) {
            for (const SelectionMove::Destination &destination : move->destinations) {
                if (destination.id == *target) {
                    request.offerRemember = destination.canRemember;
                    break;
                }
            }
        }
    }
    const std::optional<FolderChoice> choice = m_services.chooseFolder(window(), request);
    // Cancelling, or coming back with an empty path, leaves the move and any remembered folder as
    // they were.
    if (!choice || choice->path.isEmpty())
        return;
    // The model of this moment, not the one from when the chooser opened.
    editMove([&](SelectionMove &move) {
        if (!target) {
            move.commonDirectory = choice->path;
            return;
        }
        // Matched by id, since positions may have shifted while the chooser was open. If the
        // destination is gone by then, no directory is written.
        for (SelectionMove::Destination &destination : move.destinations) {
            if (destination.id == *target) {
                destination.directory = choice->path;
                break;
            }
        }
    });
    // Remembering needs all three: a single destination, the user's tick, and a destination for
    // which the tick was offered. Checking the offer again keeps a chooser that returns the tick
    // unasked from storing a folder.
    if (target && choice->remember && request.offerRemember)
        m_space.audit().rememberSelectionMoveDestination(*target, choice->path);
}

// Rebuilds the panel from the audit state. A result wins over a review, and a review over the
// choosing step, so leftover move data cannot bring the setup rows back once a result exists. With
// none of the three, the body stays empty.
void SelectionMoveView::refresh()
{
    // Cleared first, so that a change arriving during the rebuild can schedule another one.
    m_refreshPending = false;
    const Audit &audit = m_space.audit();
    const bool hasResult = audit.applyResultSummary().has_value();
    // Loading counts as reviewing, so the title and step indicator move on before the draft has
    // arrived.
    const bool reviewing = audit.preflightDraft().has_value() || audit.preflightLoading();
    m_title->setText(moveText(SelectionMovePresentation::title(hasResult, reviewing)));
    m_steps->setVisible(!hasResult);
    // The two step colours are always opposite: the current step has the accent and the other is
    // muted. The result view hides the whole row instead.
    setAuditLabelColor(m_stepChoose, reviewing ? DesignTokens::Colors::textTertiary() : DesignTokens::Colors::accent());
    setAuditLabelColor(m_stepConfirm, reviewing ? DesignTokens::Colors::accent() : DesignTokens::Colors::textTertiary());

    clearAuditLayout(m_bodyLayout);
    if (hasResult)
        buildResult(m_bodyLayout, *audit.applyResultSummary());
    else if (reviewing)
        buildReview(m_bodyLayout);
    else if (const auto &move = audit.selectionMove())
        buildSetup(m_bodyLayout, *move);
    // The stretch takes up spare height, keeping the sections at their natural size at the top.
    m_bodyLayout->addStretch(1);

    const std::optional<ReportedError> &error = audit.auditError();
    m_error->setText(error ? error->message : QString());
    // The text is set even for a dismissed error; only visibility depends on the flag. This must
    // come before updateBodyHeight(), which reads that visibility.
    m_error->setVisible(error.has_value() && !m_errorDismissed);
    clearAuditLayout(m_footerLayout);
    buildFooter(m_footerLayout);
    m_body->adjustSize();
    updateBodyHeight();
    adjustSize();
    // New rows know their wrapped heights once laid out: measured again on the next turn.
    QTimer::singleShot(0, this, [this] {
        updateBodyHeight();
        adjustSize();
    });
}

// The choosing step ----------------------------------------------------------------------------------------------

void SelectionMoveView::buildSetup(QVBoxLayout *body, const SelectionMove &move)
{
    QWidget *parent = body->parentWidget();
    // One list of cards, already narrowed by the stage filter's scope, serves the file count, the
    // file list and the empty notice below, so the three cannot disagree on which cards are meant.
    const std::vector<CardRecord> scoped = move.scopedCards();

    // Scope.
    auto *scope = new QWidget(parent);
    scope->setObjectName(QStringLiteral("inspector.move.scopeSection"));
    auto *scopeColumn = new QVBoxLayout(scope);
    scopeColumn->setContentsMargins(0, 0, 0, 0);
    scopeColumn->setSpacing(8);
    scopeColumn->addWidget(moveSection(MoveKey::Scope, scope));
    QLabel *what = makeAuditLabel(SelectionMovePresentation::scopeTitle(move), DesignTokens::Fonts::bodyEmphasis(),
                                  DesignTokens::Colors::textPrimary(), scope, true);
    what->setObjectName(QStringLiteral("inspector.move.selected"));
    scopeColumn->addWidget(what);
    QLabel *count = makeAuditLabel(AuditViewsLocalization::format(MoveKey::FileCount, {qint64(scoped.size())}),
                                   DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), scope);
    count->setObjectName(QStringLiteral("inspector.move.fileCount"));
    scopeColumn->addWidget(count);
    // The stage picker appears only when the move comes down to a single flow, as the stages
    // listed belong to that one group.
    if (const std::optional<GroupRecord> flow = move.singleFlow()) {
        auto *picker = new QComboBox(scope);
        picker->setObjectName(QStringLiteral("inspector.move.scope"));
        picker->setAccessibleName(moveText(MoveKey::ScopePicker));
        picker->setFont(DesignTokens::Fonts::caption());
        // Here "all" is a marker for the picker only. In the move, the whole block is an absent
        // stageFilter, so the marker is swapped for nullopt on the way back and put in again when
        // reading the current filter.
        picker->addItem(moveText(MoveKey::WholeBlock), QStringLiteral("all"));
        picker->addItem(moveText(MoveKey::Unstaged), QString(""));
        if (flow->blockConfig) {
            for (const BlockConfig::Stage &stage : flow->blockConfig->stages)
                picker->addItem(stage.name, stage.id);
        }
        const QString current = move.stageFilter.value_or(QStringLiteral("all"));
        // The fixed entries take rows 0 and 1, so the second stage is at row 3. A filter that
        // matches no row makes findData() return -1, which max() turns into row 0.
        picker->setCurrentIndex(std::max(0, picker->findData(current)));
        // activated is sent for user choices only, so setting the index during a rebuild does not
        // write back to the move as currentIndexChanged could.
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const QString value = picker->itemData(index).toString();
            editMove([&](SelectionMove &edited) {
                edited.stageFilter = value == QStringLiteral("all") ? std::nullopt : std::optional<QString>(value);
            });
        });
        scopeColumn->addWidget(picker);
    }
    if (move.duplicateCount >= 1)
        scopeColumn->addWidget(moveCaption(moveText(MoveKey::DuplicatesMerged), scope));
    auto *disclosure = new QToolButton(scope);
    disclosure->setObjectName(QStringLiteral("inspector.move.showFiles"));
    disclosure->setText(moveText(MoveKey::ShowFiles));
    disclosure->setFont(DesignTokens::Fonts::caption());
    disclosure->setAutoRaise(true);
    disclosure->setCheckable(true);
    // Set before the connection below, as setChecked(true) emits toggled; connected first, each
    // rebuild with the list open would schedule yet another.
    disclosure->setChecked(m_showsScope);
    disclosure->setArrowType(m_showsScope ? Qt::DownArrow : Qt::RightArrow);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(disclosure, &QToolButton::toggled, this, [this](bool on) {
        // The button is replaced on every rebuild, so its open state is kept in the view.
        m_showsScope = on;
        scheduleRefresh();
    });
    scopeColumn->addWidget(disclosure);
    if (m_showsScope) {
        const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
        auto *files = new QWidget(scope);
        files->setObjectName(QStringLiteral("inspector.move.files"));
        auto *filesColumn = new QVBoxLayout(files);
        filesColumn->setContentsMargins(0, 8, 0, 0);
        filesColumn->setSpacing(8);
        for (const CardRecord &card : scoped) {
            // A card whose file reference is not in the snapshot is left out, so this list can be
            // shorter than the count above: 5 cards with one unknown reference show 5 in the count
            // and 4 names.
            const auto ref = snapshot.refsById.constFind(card.fileRefId);
            if (ref == snapshot.refsById.constEnd())
                continue;
            filesColumn->addWidget(makeAuditLabel(QFileInfo(ref->currentPath).fileName(), DesignTokens::Fonts::caption(),
                                                  DesignTokens::Colors::textPrimary(), files, true));
        }
        scopeColumn->addWidget(files);
    }
    body->addWidget(scope);

    // Destinations.
    auto *where = new QWidget(parent);
    where->setObjectName(QStringLiteral("inspector.move.destinations"));
    auto *whereColumn = new QVBoxLayout(where);
    whereColumn->setContentsMargins(0, 0, 0, 0);
    whereColumn->setSpacing(12);
    whereColumn->addWidget(moveSection(MoveKey::WhereTo, where));
    auto *modes = new QWidget(where);
    auto *modesRow = new QHBoxLayout(modes);
    modesRow->setContentsMargins(4, 4, 4, 4);
    modesRow->setSpacing(4);
    const struct
    {
        MoveKey title;
        SelectionMove::Mode mode;
        const char *name;
    } modeButtons[] = {{MoveKey::ModeIndividual, SelectionMove::Mode::Individual, "individual"},
                       {MoveKey::ModeCommon, SelectionMove::Mode::Common, "common"}};
    for (const auto &spec : modeButtons) {
        const bool selected = move.mode == spec.mode;
        auto *button = new PlainRowButton(modes);
        button->setObjectName(QStringLiteral("inspector.move.mode.") + QString::fromLatin1(spec.name));
        button->setCheckable(true);
        button->setChecked(selected);
        button->row()->setContentsMargins(8, 8, 8, 8);
        button->row()->addWidget(new SymbolGlyph(selected ? QStringLiteral("largecircle.fill.circle")
                                                          : QStringLiteral("circle"),
                                                 11, selected ? DesignTokens::Colors::accent()
                                                              : DesignTokens::Colors::textTertiary(),
                                                 QSize(12, 12), button));
        QLabel *label = makeAuditLabel(moveText(spec.title), DesignTokens::Fonts::caption(),
                                       DesignTokens::Colors::textPrimary(), button, true);
        // Mouse events pass through the label to the button under it; otherwise a click on the
        // text might not count as a click on the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->row()->addWidget(label, 1);
        button->setFill(selected ? std::optional<DynamicColor>(DesignTokens::Colors::stateFill()) : std::nullopt, 6);
        // The mode is captured by value because the spec table is local to this function and is
        // gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this,
                [this, mode = spec.mode] { editMove([&](SelectionMove &edited) { edited.mode = mode; }); });
        modesRow->addWidget(button, 1);
    }
    whereColumn->addWidget(modes);

    if (move.mode == SelectionMove::Mode::Common) {
        // The empty target tells chooseDirectory() to write commonDirectory and not one of the
        // destinations.
        QWidget *common = destinationButton(move.commonDirectory, std::nullopt, where);
        common->setObjectName(QStringLiteral("inspector.move.destination.common"));
        whereColumn->addWidget(common);
        // Keeping group folders has a meaning only if whole groups were selected, so without root
        // groups the box is not shown.
        if (!move.rootGroupIds.isEmpty()) {
            auto *keep = new QCheckBox(moveText(MoveKey::KeepGroupFolders), where);
            keep->setObjectName(QStringLiteral("inspector.move.keepGroupFolders"));
            keep->setFont(DesignTokens::Fonts::caption());
            keep->setChecked(move.keepGroupFolders);
            connect(keep, &QCheckBox::toggled, this, [this](bool on) {
                editMove([&](SelectionMove &edited) { edited.keepGroupFolders = on; });
            });
            whereColumn->addWidget(keep);
        }
        whereColumn->addWidget(moveCaption(moveText(MoveKey::CommonNote), where));
    } else {
        const std::vector<SelectionMove::Destination> visible = move.visibleDestinations();
        // The index serves only to name the widgets. It can change with the visible set, so the
        // actions below identify a destination by its id.
        for (size_t i = 0; i < visible.size(); ++i) {
            const SelectionMove::Destination &destination = visible[i];
            auto *row = new QWidget(where);
            row->setObjectName(QStringLiteral("inspector.move.row.") + QString::number(i));
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(8);
            auto *top = new QHBoxLayout;
            auto *names = new QVBoxLayout;
            names->setSpacing(4);
            QLabel *name = makeAuditLabel(SelectionMovePresentation::destinationName(destination),
                                          DesignTokens::Fonts::bodyEmphasis(), DesignTokens::Colors::textPrimary(), row,
                                          true);
            name->setObjectName(QStringLiteral("name"));
            names->addWidget(name);
            // Stage names can repeat across blocks, so with more than one root group a stage row
            // also carries its group's name. With a single root group, or for other kinds of
            // target, the line is left out.
            if (move.rootGroupIds.size() > 1 && destination.id.kind == SelectionMove::Target::Kind::Stage) {
                for (const GroupRecord &group : move.groups) {
                    if (group.id == destination.id.id) {
                        QLabel *block = makeAuditLabel(group.name, DesignTokens::Fonts::caption(),
                                                       DesignTokens::Colors::textSecondary(), row);
                        block->setObjectName(QStringLiteral("block"));
                        names->addWidget(block);
                        break;
                    }
                }
            }
            top->addLayout(names, 1);
            top->addWidget(makeAuditLabel(AuditViewsLocalization::format(MoveKey::FileCount,
                                                                         {qint64(destination.fileCount)}),
                                          DesignTokens::Fonts::caption(), DesignTokens::Colors::textTertiary(), row),
                           0, Qt::AlignTop);
            rowColumn->addLayout(top);
            QWidget *button = destinationButton(destination.directory, destination.id, row);
            button->setObjectName(QStringLiteral("inspector.move.destination.") + QString::number(i));
            rowColumn->addWidget(button);
            // A destination without a directory is one to be skipped, so each row has either a way
            // to skip or the note that it is not chosen, not both.
            if (destination.directory) {
                QAbstractButton *skip = makeTextButton(moveText(MoveKey::SkipThisTime), DesignTokens::Fonts::caption(),
                                                       DesignTokens::Colors::textSecondary(), row);
                skip->setObjectName(QStringLiteral("inspector.move.skip.") + QString::number(i));
                // The id is copied into the handler, as the destination belongs to a local list.
                // Resetting the directory keeps the destination in the move, so a folder can be
                // chosen for it again later.
                connect(skip, &QAbstractButton::clicked, this, [this, target = destination.id] {
                    editMove([&](SelectionMove &edited) {
                        for (SelectionMove::Destination &d : edited.destinations) {
                            if (d.id == target) {
                                d.directory.reset();
                                break;
                            }
                        }
                    });
                });
                rowColumn->addWidget(skip, 0, Qt::AlignLeft);
            } else {
                QLabel *none = moveCaption(moveText(MoveKey::NotChosenSkipped), row);
                none->setObjectName(QStringLiteral("notChosen"));
                rowColumn->addWidget(none);
            }
            whereColumn->addWidget(row);
        }
        whereColumn->addWidget(moveCaption(moveText(MoveKey::IndividualNote), where));
    }
    // Applies to both modes and is shown in addition to the destination controls, for instance
    // when the chosen stage holds no cards.
    if (scoped.empty()) {
        QLabel *empty = moveCaption(moveText(MoveKey::EmptyScope), where);
        empty->setObjectName(QStringLiteral("inspector.move.emptyScope"));
        whereColumn->addWidget(empty);
    }
    body->addWidget(where);
}

// Makes the clickable folder row used by both modes. With a directory it shows a short title and
// the full path beneath; without one, only the prompt to choose. The caller sets the object name
// and places the row in a layout.
QWidget *SelectionMoveView::destinationButton(const std::optional<QString> &directory,
                                              const std::optional<SelectionMove::Target> &target, QWidget *parent)
{
    auto *button = new PlainRowButton(parent);
    button->row()->setContentsMargins(12, 12, 12, 12);
    button->row()->setAlignment(Qt::AlignTop);
    button->setFill(DesignTokens::Colors::regionFill(), 9);
    button->row()->addWidget(new SymbolGlyph(QStringLiteral("folder"), 12, DesignTokens::Colors::accent(),
                                             QSize(14, 14), button),
                             0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString title = directory ? AuditDockPresentation::lastComponent(*directory)
                                    : moveText(MoveKey::ChooseFolderEllipsis);
    QLabel *titleLabel = makeAuditLabel(title, DesignTokens::Fonts::body(), DesignTokens::Colors::accent(), button, true);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (directory) {
        QLabel *path = makeAuditLabel(*directory, DesignTokens::Fonts::caption(), DesignTokens::Colors::accent(), button,
                                      true);
        path->setObjectName(QStringLiteral("path"));
        path->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(path);
    }
    button->row()->addLayout(texts, 1);
    button->row()->addWidget(new SymbolGlyph(QStringLiteral("chevron.right"), 9, DesignTokens::Colors::accent(),
                                             QSize(10, 14), button),
                             0, Qt::AlignTop);
    // Both values are captured by copy. The parameters are references, and the optionals they
    // refer to, including the temporary passed for the common folder, do not outlive the build.
    connect(button, &QAbstractButton::clicked, this, [this, directory, target] { chooseDirectory(directory, target); });
    return button;
}

} // namespace zelvo
