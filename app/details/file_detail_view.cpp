/*
 * Shows one file in a column of sections and lets the user edit its summary, note and tags. The
 * widgets are made once in the constructor; setRef puts a file into them and ends in
 * followCoordinator, which also runs when the space reports a change. Slow reads are coroutines
 * that carry a ticket or key, and an answer whose ticket or key has been replaced meanwhile is
 * dropped. Typed text goes to m_drafts, which writes it to the space and hands loaded text back
 * through showDrafts. Refreshes compare with what is on screen and rebuild rows only when
 * something differs, so they can run often.
 */
#include "app/details/file_detail_view.h"

#include "app/audit/audit_widgets.h"
#include "app/details/detail_preview_box.h"
#include "app/details/detail_rows.h"
#include "app/details/detail_small_views.h"
#include "app/details/details_localization.h"
#include "app/details/hover_fade.h"
#include "app/details/related_files_section.h"
#include "app/preview/file_info_date_formatter.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/coordinator/core/command_gate_error.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/file_notes/file_notes.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/plan/pending_semantics.h"
#include "kit/understanding/understanding_activity_center.h"
#include "kit/understanding/understanding_error_presentation.h"
#include "kit/vocabulary/card_reference_queries.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/base/pooled_run.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <cmath>

namespace zelvo {

Q_LOGGING_CATEGORY(lcFileDetailUnderstanding, "ai.zelvo.app.details")

namespace {

namespace Colors = DesignTokens::Colors;
/// Marks the labels of the file information's rows, which share one width.
constexpr const char *infoLabelProperty = "inspectorInfoLabel";
namespace Fonts = DesignTokens::Fonts;

// The lookup happens at run time, so callers wrap the literal in QT_TRANSLATE_NOOP; without that
// the translation tools would not find the phrase.
QString detailPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

// The parameters are taken by value because a coroutine keeps them in its own frame while it is
// suspended; references could dangle by the time the write continues. An empty optional is passed
// on as it is.
QCoro::Task<bool> writeDetailText(std::weak_ptr<SessionCoordinator> weak, DetailDrafts::Kind kind, QString refId,
                                  std::optional<QString> text)
{
    const SpaceParts space(weak.lock());
    if (!space)
        co_return false;
    if (kind == DetailDrafts::Kind::Note)
        co_return co_await space.fileNotes().setNote(std::move(refId), std::move(text));
    co_return co_await space.fileNotes().setSummary(std::move(refId), std::move(text));
}

QCoro::Task<bool> writeDetailTags(std::weak_ptr<SessionCoordinator> weak, QString refId, QStringList tags)
{
    const SpaceParts space(weak.lock());
    if (!space)
        co_return false;
    co_return co_await space.fileNotes().setTags(std::move(refId), std::move(tags));
}

/// The drafts write through the coordinator while it lives; a write after it went counts as failed.
DetailDrafts::Writer detailWriter(const std::weak_ptr<SessionCoordinator> &weak)
{
    DetailDrafts::Writer writer;
    // These lambdas are plain functions that pass copies to a coroutine. Were they coroutines
    // themselves, a suspended write would still read their captures after the writer had been
    // destroyed.
    writer.note = [weak](QString refId, std::optional<QString> text) {
        return writeDetailText(weak, DetailDrafts::Kind::Note, std::move(refId), std::move(text));
    };
    writer.summary = [weak](QString refId, std::optional<QString> text) {
        return writeDetailText(weak, DetailDrafts::Kind::Summary, std::move(refId), std::move(text));
    };
    writer.tags = [weak](QString refId, QStringList tags) {
        return writeDetailTags(weak, std::move(refId), std::move(tags));
    };
    return writer;
}

} // namespace

// Needs a coordinator and a clock. The file stays unset until setRef, so the view starts with
// disabled editors. The build functions create members that the refresh functions use without a
// null check, which is why the calls to refresh stand at the end.
FileDetailView::FileDetailView(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<Clock> clock,
                               InspectorFileInfoModel::Read readDates, std::shared_ptr<ThumbnailCache> thumbnails,
                               QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_clock(std::move(clock))
{
    Q_ASSERT(m_space && m_clock);
    setObjectName(QStringLiteral("inspector.detail"));
    m_fileInfo = new InspectorFileInfoModel(std::move(readDates), this);
    connect(m_fileInfo, &InspectorFileInfoModel::changed, this, &FileDetailView::refreshFileInfo);
    const std::weak_ptr<SessionCoordinator> weak = m_space.coordinator();
    m_drafts = new DetailDrafts(detailWriter(weak), m_clock, this);
    connect(m_drafts, &DetailDrafts::draftsReplaced, this, &FileDetailView::showDrafts);
    connect(m_drafts, &DetailDrafts::tagsChanged, this, &FileDetailView::showTags);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(12);
    const InspectorSectionExpansionStore store;
    DetailPreviewBox::Island island;
    // The preview box gets callbacks with a weak pointer, so it does not keep the space alive.
    // Each call locks anew; once the space is gone the island counts as neither available nor
    // visible, and toggling does nothing.
    island.available = [weak] {
        const auto live = weak.lock();
        return live && SpaceParts(live).viewRequests().previewIslandAvailable();
    };
    island.visible = [weak] {
        const auto live = weak.lock();
        return live && SpaceParts(live).viewRequests().previewIslandVisible();
    };
    island.toggle = [weak] {
        if (const auto live = weak.lock())
            SpaceParts(live).viewRequests().togglePreviewIsland();
    };
    m_preview = new DetailPreviewBox(std::move(thumbnails), std::move(island));
    column->addWidget(new InspectorCollapsibleSection(InspectorDetailSection::Preview, store, m_preview, this));
    column->addWidget(
        new InspectorCollapsibleSection(InspectorDetailSection::Metadata, store, buildMetadata(), this));

    auto *relatedContent = new QWidget();
    m_relatedHost = new QVBoxLayout(relatedContent);
    m_relatedHost->setContentsMargins(0, 0, 0, 0);
    m_relatedHeader = new InspectorCollapsibleSection(InspectorDetailSection::RelatedFiles, store, relatedContent, this);
    column->addWidget(m_relatedHeader);
    // Hidden until syncRelatedSection has related files to show, so a file without any leaves no
    // empty heading behind.
    m_relatedHeader->hide();

    m_summaryEditor = buildEditor("inspector.detail.summaryEditor");
    // The signal also fires when showDrafts sets the text. The flag keeps that from coming back as
    // an edit, which would turn loaded text into something the user typed.
    connect(m_summaryEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingDrafts)
            m_drafts->editSummary(m_summaryEditor->toPlainText());
    });
    auto *summary = new InspectorCollapsibleSection(InspectorDetailSection::Summary, store, m_summaryEditor, this);
    // The AI badge: a sparkle, and while the pointer rests on it, what editing the summary does.
    m_summaryBadge = new QWidget(this);
    m_summaryBadge->setObjectName(QStringLiteral("inspector.detail.summaryBadge"));
    m_summaryBadge->setToolTip(detailPhrase(QT_TRANSLATE_NOOP("Kit", "AI 生成 · 改过就不再自动更新")));
    // Without this attribute Qt sends the widget no hover events, and eventFilter would have only
    // enter and leave to go by.
    m_summaryBadge->setAttribute(Qt::WA_Hover);
    m_summaryBadge->installEventFilter(this);
    auto *badgeRow = new QHBoxLayout(m_summaryBadge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(3);
    badgeRow->addWidget(makeAuditLabel(QStringLiteral("✦"), Fonts::caption(), Colors::textTertiary(), m_summaryBadge));
    m_summaryBadgeText = makeAuditLabel(detailPhrase(QT_TRANSLATE_NOOP("Kit", "改过就不再自动更新")), Fonts::caption(),
                                        Colors::textTertiary(), m_summaryBadge);
    m_summaryBadgeText->setObjectName(QStringLiteral("inspector.detail.summaryBadgeText"));
    badgeRow->addWidget(m_summaryBadgeText);
    m_summaryBadgeFade = HoverFade::forWidget(m_summaryBadgeText, summaryBadgeFadeSeconds);
    m_summaryBadge->hide();
    summary->setAccessory(m_summaryBadge);
    column->addWidget(summary);

    m_noteEditor = buildEditor("inspector.detail.noteEditor");
    connect(m_noteEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingDrafts)
            m_drafts->editNote(m_noteEditor->toPlainText());
    });
    column->addWidget(new InspectorCollapsibleSection(InspectorDetailSection::Notes, store, m_noteEditor, this));
    column->addWidget(new InspectorCollapsibleSection(InspectorDetailSection::Tags, store, buildTags(), this));
    column->addWidget(buildReferences());
    column->addStretch(1);

    // Connected after the sections exist, because followCoordinator reaches into the editors, the
    // reference rows and the information grid.
    m_space.onChanged(this, [this] { followCoordinator(); });
    connect(&UnderstandingActivityCenter::shared(), &UnderstandingActivityCenter::activityChanged, this,
            &FileDetailView::understandingActivityChanged);
    refreshEditability();
    alignInfoLabels();
}

// Builds the file information: name, path, two dates, the grid of value rows and the error line.
// The values stay empty here; setRef fills the name and path, refreshFileInfo the dates, and
// refreshInfoRows the grid and the error line.
QWidget *FileDetailView::buildMetadata()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The whole name, over as many lines as it needs.
    auto *name = new WrappingLabel(content);
    name->setLineSpacing(4);
    m_name = name;
    m_name->setObjectName(QStringLiteral("inspector.fileName"));
    m_name->setFont(Fonts::bodyEmphasis());
    setAuditLabelColor(m_name, Colors::textPrimary());
    column->addWidget(m_name);
    column->addSpacing(4);
    m_pathLabel = makeAuditLabel(QString(), Fonts::caption(), Colors::textTertiary(), content);
    column->addWidget(m_pathLabel);
    m_path = makeAuditLabel(QString(), Fonts::body(), Colors::textSecondary(), content, true);
    m_path->setObjectName(QStringLiteral("inspector.filePath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_path->setWordWrap(true);
    column->addWidget(m_path);
    auto *dates = new QGridLayout();
    dates->setHorizontalSpacing(8);
    dates->setVerticalSpacing(8);
    dates->setContentsMargins(0, 6, 0, 0);
    // The label goes through makeInfoLabel, so alignInfoLabels gives the date rows the same label
    // width as the rows of the separate grid below them.
    const auto dateRow = [this, content, dates](int row, const QString &label, const char *identifier) {
        dates->addWidget(makeInfoLabel(label, content), row, 0, Qt::AlignLeft | Qt::AlignTop);
        QLabel *value = makeAuditLabel(QString(), Fonts::digits(), Colors::textTertiary(), content, true);
        value->setObjectName(QString::fromLatin1(identifier));
        dates->addWidget(value, row, 1);
        return value;
    };
    m_created = dateRow(0, detailPhrase(QT_TRANSLATE_NOOP("Kit", "创建时间")), "inspector.fileCreated");
    m_modified = dateRow(1, detailPhrase(QT_TRANSLATE_NOOP("Kit", "修改时间")), "inspector.fileModified");
    m_created->setWordWrap(true);
    m_modified->setWordWrap(true);
    dates->setColumnStretch(1, 1);
    column->addLayout(dates);
    m_infoRows = new QWidget(content);
    m_infoRows->setObjectName(QStringLiteral("inspector.detail.infoRows"));
    // rebuildInfoRows casts this layout to a grid without checking, so another kind of layout here
    // has to be changed there too.
    auto *rows = new QGridLayout(m_infoRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(7);
    column->addWidget(m_infoRows);
    // The stored error of the last understanding, with the offer to try again.
    m_errorRow = new QWidget(content);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    QLabel *warning = makeAuditLabel(QStringLiteral("⚠"), Fonts::caption(), Colors::warn(), m_errorRow);
    errorLine->addWidget(warning, 0, Qt::AlignTop);
    m_errorText = makeAuditLabel(QString(), Fonts::caption(), Colors::textSecondary(), m_errorRow, true);
    m_errorText->setObjectName(QStringLiteral("inspector.detail.understandingError"));
    m_errorText->setWordWrap(true);
    errorLine->addWidget(m_errorText, 1, Qt::AlignTop);
    m_retryButton = makeTextButton(detailPhrase(QT_TRANSLATE_NOOP("Kit", "重试")), Fonts::caption(), Colors::accent(),
                                   m_errorRow);
    m_retryButton->setObjectName(QStringLiteral("inspector.detail.understandingRetry"));
    // The button has its own visibility inside the row: an error can be shown while a new try is
    // not on offer.
    m_retryButton->hide();
    // Passes true for a retry; the start button in the value rows passes false. The two lead to
    // different calls in runUnderstanding.
    connect(m_retryButton, &QAbstractButton::clicked, this, [this] { startUnderstanding(true); });
    errorLine->addWidget(m_retryButton, 0, Qt::AlignTop);
    m_errorRow->hide();
    column->addWidget(m_errorRow);
    return content;
}

QPlainTextEdit *FileDetailView::buildEditor(const char *identifier)
{
    auto *editor = new QPlainTextEdit();
    editor->setObjectName(QString::fromLatin1(identifier));
    editor->setFont(Fonts::body());
    editor->setFrameShape(QFrame::NoFrame);
    editor->setMinimumHeight(44);
    editor->setMaximumHeight(88);
    // Tab moves on to the next field instead of typing a tab character, so the panel can be walked
    // through by keyboard.
    editor->setTabChangesFocus(true);
    editor->document()->setDocumentMargin(4);
    // HexArgb keeps the colour's alpha in the style sheet; the default form of the name would drop
    // it and make a translucent fill opaque.
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 6px; padding: 2px 4px; }")
                              .arg(Colors::regionFill().resolved().name(QColor::HexArgb)));
    return editor;
}

// Chips and field sit in one widget, so refreshEditability can disable both together. Neither
// changes the tags itself: removing and adding go to m_drafts, and the chips are set again from
// there by showTags.
QWidget *FileDetailView::buildTags()
{
    m_tagsEditor = new QWidget();
    auto *column = new QVBoxLayout(m_tagsEditor);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(6);
    m_tagChips = new WrapTags([this](const QString &tag) { m_drafts->removeTag(tag); }, m_tagsEditor);
    m_tagChips->hide();
    column->addWidget(m_tagChips);
    m_tagField = new QLineEdit(m_tagsEditor);
    m_tagField->setObjectName(QStringLiteral("inspector.detail.tagField"));
    m_tagField->setPlaceholderText(detailPhrase(QT_TRANSLATE_NOOP("Kit", "加标签，逗号隔开，回车")));
    m_tagField->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 0.5px solid %2; border-radius: 6px; padding: 3px 6px; }")
            .arg(Colors::regionFill().resolved().name(QColor::HexArgb),
                 Colors::hairline().resolved().name(QColor::HexArgb)));
    connect(m_tagField, &QLineEdit::returnPressed, this, [this] {
        // The text is taken before the field is cleared, as clearing would leave nothing to add.
        // The splitting of several tags is left to the drafts.
        const QString typed = m_tagField->text();
        m_tagField->clear();
        m_drafts->addTags(typed);
    });
    column->addWidget(m_tagField);
    return m_tagsEditor;
}

QWidget *FileDetailView::buildReferences()
{
    m_references = new QWidget(this);
    m_references->setObjectName(QStringLiteral("inspector.detail.references"));
    auto *column = new QVBoxLayout(m_references);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeAuditLabel(detailPhrase(QT_TRANSLATE_NOOP("Kit", "所在位置")), Fonts::sectionLabel(),
                                     Colors::textTertiary(), m_references));
    m_referenceRows = new QVBoxLayout();
    m_referenceRows->setContentsMargins(0, 0, 0, 0);
    m_referenceRows->setSpacing(8);
    column->addLayout(m_referenceRows);
    m_references->hide();
    return m_references;
}

QStringList FileDetailView::referenceCardIds() const
{
    QStringList ids;
    // Asks whether the block would show if this view did, so the answer is also right while the
    // view or one of its parents is hidden.
    if (!m_references->isVisibleTo(this))
        return ids;
    for (const auto &[cardId, location, current] : m_shownReferences)
        ids.append(cardId);
    return ids;
}

// Works in two stages. The places of the file's cards are kept until the publication, the file or
// the text bundle changes. Which card is selected is read on each call and laid over them, so a
// mere change of selection does not look for the cards again.
void FileDetailView::refreshReferences()
{
    const SnapshotPublisher &publisher = m_space.publisher();
    std::shared_ptr<const void> texts = KitLocalization::bundle();
    // The text bundle is part of the key because the places are worded in the current language;
    // the same snapshot gives other texts after the bundle was replaced.
    if (!m_referencePlaces || m_referencePlaces->publication != publisher.publicationCount()
        || m_referencePlaces->refId != m_ref.id || m_referencePlaces->texts != texts) {
        const CanvasSnapshot &snapshot = publisher.snapshot();
        ReferencePlaces places{publisher.publicationCount(), m_ref.id, std::move(texts), {}};
        // The file's own cards, found once for both the rows and the places.
        const QList<CardRecord> cards = m_ref.id.isEmpty()
                                            ? QList<CardRecord>()
                                            : CardReferenceQueries::references(ownCards().cards, m_ref.id);
        // A file with a single card gets no places, so the block stays hidden; with two or more
        // cards each gets a row.
        if (cards.size() >= 2) {
            for (const CardRecord &card : cards)
                places.cardPlaces.append(
                    {card.id, CardReferenceQueries::location(card, snapshot.groups, &CalendarTitles::dateTitle)});
        }
        m_referencePlaces = std::move(places);
    }
    QList<std::tuple<QString, QString, bool>> shown;
    const QSet<QString> &selected = m_space.selection().selectedCardIds();
    for (const auto &[cardId, location] : std::as_const(m_referencePlaces->cardPlaces))
        shown.append({cardId, location, selected.contains(cardId)});
    const bool editable = m_space.editGate().orderChangeAvailability().isAvailable();
    // Whether the space may be edited is not part of the comparison. When the rows are the same,
    // the remove buttons still have to follow the gate, and that is done without a rebuild.
    if (shown == m_shownReferences) {
        for (QAbstractButton *remove : m_references->findChildren<QAbstractButton *>(QStringLiteral("remove")))
            remove->setEnabled(editable);
        return;
    }
    m_shownReferences = shown;
    while (QLayoutItem *item = m_referenceRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A click on a row's own button can change the space and lead back here, so the widget
            // must outlive its signal: it is hidden at once and deleted later from the event loop.
            // The layout item belongs to nobody after takeAt and is deleted directly.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto &[cardId, location, current] : shown) {
        auto *row = new QWidget(m_references);
        row->setObjectName(QStringLiteral("inspector.detail.reference.") + cardId);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // The place, over two lines at most; a click shows that card on the canvas.
        auto *place = new PlainRowButton(row);
        place->setObjectName(QStringLiteral("location"));
        // Qt takes a tooltip that looks like markup for rich text. Escaping makes a group name
        // such as <b>x</b> appear as it was typed.
        place->setToolTip(location.toHtmlEscaped());
        QLabel *text = makeAuditLabel(location, Fonts::body(), Colors::textPrimary(), place, true);
        // With a line spacing of 18 the label may be 36 high at most; the tooltip holds the whole
        // place.
        text->setMaximumHeight(2 * text->fontMetrics().lineSpacing());
        // The label covers the button, so it lets mouse events through; a click on the text would
        // not reach the button otherwise.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        place->row()->addWidget(text, 1);
        // The handlers run long after this loop, when the list it reads is gone, so they capture a
        // copy of the id.
        const QString id = cardId;
        connect(place, &QAbstractButton::clicked, this,
                [this, id] { runSpaceCommand("revealCard", nlohmann::json{{"card", id.toStdString()}}); });
        line->addWidget(place, 1);
        if (current) {
            QLabel *mark = makeAuditLabel(detailPhrase(QT_TRANSLATE_NOOP("Kit", "当前")), Fonts::caption(),
                                          Colors::textSecondary(), row);
            mark->setObjectName(QStringLiteral("current"));
            line->addWidget(mark);
        }
        auto *remove = new PlainRowButton(row);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setFixedSize(18, 18);
        remove->row()->addWidget(
            new SymbolGlyph(QStringLiteral("xmark"), 9, Colors::textTertiary(), QSize(18, 18), remove));
        const QString removeText =
            KitTextContext::current().format(QT_TRANSLATE_NOOP("Kit", "移除此处引用：%@"), {KitTextArgument(location)});
        remove->setToolTip(removeText.toHtmlEscaped());
        remove->setAccessibleName(removeText);
        remove->setEnabled(editable);
        connect(remove, &QAbstractButton::clicked, this,
                [this, id] { runSpaceCommand("removeCard", nlohmann::json{{"card", id.toStdString()}}); });
        line->addWidget(remove);
        m_referenceRows->addWidget(row);
    }
    m_references->setVisible(!shown.isEmpty());
}

// Runs a registered command by its id for the reference rows. Without a space or a matching
// command nothing happens in a release build, while an unknown id stops a debug build. No
// exception leaves this function, which matters because it is called from Qt slots.
void FileDetailView::runSpaceCommand(const char *commandId, const nlohmann::json &arguments)
{
    const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(commandId));
    Q_ASSERT_X(command, "FileDetailView::runSpaceCommand", "the reference rows name registered commands");
    if (!command || !m_space)
        return;
    CommandSpace target(*m_space.coordinator());
    try {
        // A command that is unavailable is an expected outcome and is logged with its reason as
        // information; other exceptions go to the general log of caught exceptions.
        CommandRegistry::run(*command, target, arguments);
    } catch (const CommandUnavailableError &refused) {
        qCInfo(lcFileDetailUnderstanding).noquote() << "[Inspector]" << commandId << "refused:" << refused.reason();
    } catch (...) {
        logCaughtException(lcFileDetailUnderstanding(), "Inspector", QString::fromLatin1(commandId));
    }
}

// Fades the badge text in and out with the pointer. It listens to the hover and the plain enter
// and leave events, and passes the event on so that the tooltip still works.
bool FileDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_summaryBadge) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter)
            m_summaryBadgeFade->setShown(true);
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
            m_summaryBadgeFade->setShown(false);
    }
    return QWidget::eventFilter(watched, event);
}

// The flag is shared with the running load, which may outlast the view; setting it tells that load
// that its result is no longer wanted.
FileDetailView::~FileDetailView()
{
    if (m_requestCancelled)
        m_requestCancelled->store(true);
}

// Relies on the object names of the sections beginning with this prefix; a value that names no
// section gives null.
InspectorCollapsibleSection *FileDetailView::section(const QString &rawValue) const
{
    return findChild<InspectorCollapsibleSection *>(QStringLiteral("inspector.detail.section.") + rawValue);
}

void FileDetailView::hideEvent(QHideEvent *event)
{
    // Out of sight, nothing the user typed waits for a pause.
    m_drafts->flush();
    QWidget::hideEvent(event);
}

// Drafts -----------------------------------------------------------------------------------------------------------

QCoro::Task<void> FileDetailView::loadUnderstanding(QPointer<FileDetailView> self,
                                                    std::shared_ptr<SessionCoordinator> coordinator, QString refId,
                                                    quint64 ticket, bool initial)
{
    const SpaceParts space(coordinator);
    const FileUnderstandingRead read = co_await space.fileNotes().read(refId);
    // Two things may have happened during the read: the view was deleted, which empties the
    // pointer, or a newer read began. If this read holds ticket 4 and setRef has since raised the
    // counter to 5, its answer belongs to the past and is dropped.
    if (!self || self->m_understandingTicket != ticket)
        co_return;
    // Set before the drafts take the load, because draftsReplaced leads through showDrafts to
    // refreshInfoRows, which reads this error.
    self->m_understandingError = read.error;
    self->m_drafts->applyLoad(refId, read.metadata, initial);
}

QCoro::Task<void> FileDetailView::loadNativeMeta(QPointer<FileDetailView> self,
                                                 std::shared_ptr<SessionCoordinator> coordinator, QString refId,
                                                 QString key)
{
    const SpaceParts space(coordinator);
    const std::optional<NativeMeta> meta = co_await space.watching().nativeMeta(refId);
    // The key stands in for a ticket here. It holds the file, its modification time and its stored
    // metadata, so an answer for an earlier state of the same file is dropped as well.
    if (!self || self->m_nativeMetaKey != key)
        co_return;
    self->m_nativeMeta = meta;
    self->refreshInfoRows();
}

QList<QPair<QString, QString>> FileDetailView::infoRows() const
{
    QList<QPair<QString, QString>> rows;
    if (!m_infoRows->isVisibleTo(this))
        return rows;
    for (const DetailRows::ValueRow &row : m_shownRows)
        rows.append({row.label, row.value});
    return rows;
}

// Returns the file's cards and those of them a move waits for, in one of three ways: the kept
// result for the same snapshot, the kept result carried over to a newer snapshot that did not
// touch it, or a new pass over the cards. The reference points into the member, which a later call
// may replace.
const FileDetailView::OwnCards &FileDetailView::ownCards()
{
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    // A published snapshot never changes: the file's cards in it are found once. (One never published has no serial
    // and is read every time.)
    if (m_ownCards && snapshot.serial != 0 && m_ownCards->refId == m_ref.id) {
        if (m_ownCards->serial == snapshot.serial)
            return *m_ownCards;
        if (ownCardsStand(snapshot)) {
            // Moving the serial and both lists forward makes this snapshot the base for the next
            // comparison. With the old serial, the next change record would no longer describe the
            // step from the kept state to the new one.
            m_ownCards->serial = snapshot.serial;
            m_ownCards->spaceCards = snapshot.cards;
            m_ownCards->groups = snapshot.groups;
            return *m_ownCards;
        }
    }
    OwnCards own{snapshot.serial, m_ref.id, {}, {}, snapshot.cards, snapshot.groups};
    for (const CardRecord &card : snapshot.cards) {
        if (card.fileRefId == m_ref.id)
            own.cards.append(card);
    }
    // Only the file's own cards are asked whether a move waits for them.
    if (!own.cards.isEmpty())
        own.pending = PendingSemantics::pendingCardIds(own.cards, snapshot.groups, snapshot.refsById);
    m_ownCards = std::move(own);
    return *m_ownCards;
}

// Tells whether the kept cards still hold in a newer snapshot, going by the record of changes
// instead of all the cards. In doubt the answer is no, which costs a new pass but cannot leave
// stale cards.
bool FileDetailView::ownCardsStand(const CanvasSnapshot &snapshot) const
{
    Q_ASSERT(m_ownCards);
    // The record is usable only when it describes the step from the kept serial to this snapshot;
    // a snapshot without one, or with one from another base, is read in full.
    const CanvasRecordChanges *changes = snapshot.recordChanges.get();
    if (!changes || !changes->describes(snapshot, m_ownCards->serial))
        return false;
    // What a move waits for reads the groups and the file's record.
    if (!snapshot.groups.isSharedWith(m_ownCards->groups) && snapshot.groups != m_ownCards->groups)
        return false;
    const QString &refId = m_ownCards->refId;
    if (changes->addedRefIds.contains(refId) || changes->removedRefIds.contains(refId)
        || changes->changedRefIds.contains(refId))
        return false;
    // Cards that moved against one another may list the file's cards in another order.
    if (changes->cardsRealigned && m_ownCards->cards.size() >= 2)
        return false;
    // A card that came, went or changed is the file's now or was before.
    return changes->cardsUntouched(m_ownCards->spaceCards, snapshot.cards,
                                   [&refId](const CardRecord *now, const CardRecord *was) {
                                       return (now && now->fileRefId == refId) || (was && was->fileRefId == refId);
                                   });
}

// Gathers the value rows, the reason, the start offer and the stored error from the current state,
// then rebuilds the grid only if it would look different. It is called on changes of the space, of
// the drafts, of running analyses and of the model's availability.
void FileDetailView::refreshInfoRows()
{
    QList<DetailRows::ValueRow> rows;
    const OwnCards &own = ownCards();
    const std::optional<CardStatusPresentation> status = DetailRows::cardStatus(m_ref, own.cards, own.pending);
    if (status)
        rows.append({detailPhrase(QT_TRANSLATE_NOOP("Kit", "状态")), cardStatusLabel(*status),
                     DetailRows::ValueRow::Tone::Primary});
    // Kept beside the rows because rebuildInfoRows takes the dot's colour from it and treats the
    // first row as the status row when it is set.
    m_status = status;
    rows += DetailRows::nativeMetaRows(m_nativeMeta);
    const std::optional<FileUnderstandingMetadata> &metadata = m_drafts->metadata();
    const DetailRows::UnderstandingState state = DetailRows::understandingState(
        understandingIsActive(), metadata ? metadata->purpose : std::nullopt, m_understandingError);
    // Until the drafts are loaded nothing is known about the understanding, so its rows, the
    // reason and the error stay away instead of briefly claiming that there is no result.
    const bool loaded = !m_drafts->isLoading();
    if (loaded)
        rows += DetailRows::understandingRows(state, metadata);
    const DetailRows::UnderstandingOffer offer = understandingOffer();
    // Under "尚未解读": why nothing was understood (a refused start, or what stopped the space's last batch), and
    // the offer to start.
    std::optional<QString> reason;
    DetailRows::UnderstandingStart start;
    const bool withoutResult = state == DetailRows::UnderstandingState::NotUnderstood
                               || state == DetailRows::UnderstandingState::Failed;
    if (loaded && withoutResult) {
        // A refusal of the user's own attempt comes before the reason that stopped the batch, and
        // it is used after a failure too. The batch's reason is considered only for a file that is
        // not understood.
        if (const auto refusal = m_runRefusals.constFind(m_ref.id); refusal != m_runRefusals.cend())
            reason = DetailRows::reasonText(*refusal);
        else if (state == DetailRows::UnderstandingState::NotUnderstood) {
            if (const std::optional<ModelProviderError> stop =
                    m_space.understanding().understandingBatchStopReason(m_ref.id))
                reason = DetailRows::reasonText(ReportingProvider::describe(*stop));
        }
        // A failed file gets no start button; its way to a new attempt is the retry button in the
        // error row.
        if (state == DetailRows::UnderstandingState::NotUnderstood && m_understandingServices.isOffered())
            start = DetailRows::understandingStart(offer);
    }
    // The stored error of the last analysis, unless a run is under way.
    const bool showsError = loaded && m_understandingError && !m_understandingError->trimmed().isEmpty()
                            && state != DetailRows::UnderstandingState::InProgress;
    m_errorText->setText(showsError ? UnderstandingErrorPresentation::localized(*m_understandingError) : QString());
    m_errorText->setToolTip(m_errorText->text().toHtmlEscaped());
    // Three conditions meet here: an error is on screen, the services offer understanding, and the
    // offer allows a retry for this file.
    m_retryButton->setVisible(showsError && m_understandingServices.isOffered()
                              && DetailRows::showsUnderstandingRetry(offer));
    m_errorRow->setVisible(showsError);
    // Most changes of the space leave the rows as they are: nothing is rebuilt then.
    const bool showsGrid = !rows.isEmpty() || reason || start.shown;
    // Visibility is compared too: with no rows before and none now the contents are equal, yet a
    // grid that still shows has to be hidden.
    if (rows != m_shownRows || reason != m_shownReason || start.shown != m_shownStart || m_status != m_shownStatus
        || m_infoRows->isVisibleTo(this) != showsGrid)
        rebuildInfoRows(rows, reason, start.shown);
    // Whether the button is enabled and what its tooltip says can change while the rows stay the
    // same, so both are set on each pass, also right after a rebuild.
    if (m_startButton) {
        m_startButton->setEnabled(start.enabled);
        m_startButton->setToolTip(start.tooltip.toHtmlEscaped());
    }
}

// Replaces the grid's contents and notes what is shown now, which refreshInfoRows compares with
// next time. The shown values are stored first, so the comparison refers to this call's input.
void FileDetailView::rebuildInfoRows(const QList<DetailRows::ValueRow> &rows, const std::optional<QString> &reason,
                                     bool showsStart)
{
    m_shownRows = rows;
    m_shownStatus = m_status;
    m_shownReason = reason;
    m_shownStart = showsStart;
    auto *grid = static_cast<QGridLayout *>(m_infoRows->layout());
    while (QLayoutItem *item = grid->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const DetailRows::ValueRow &row : rows) {
        grid->addWidget(makeInfoLabel(row.label, m_infoRows), index, 0, Qt::AlignLeft | Qt::AlignTop);
        // The status is the first row because refreshInfoRows appends it before the others; that
        // order has to stay as long as the index decides here.
        if (index == 0 && m_status) {
            // The status row: a dot in the badge's colour before the badge's text.
            auto *badge = new QWidget(m_infoRows);
            auto *line = new QHBoxLayout(badge);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(5);
            auto *dot = new QLabel(badge);
            dot->setObjectName(QStringLiteral("inspector.detail.statusDot"));
            // Only a pending move gets the warning colour; the other states share the one for
            // missing files.
            const QColor color = (*m_status == CardStatusPresentation::PendingMove ? Colors::warn()
                                                                                     : Colors::statusMissing())
                                     .resolved();
            dot->setProperty("dotColor", color);
            dot->setFixedSize(7, 7);
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(color.name(QColor::HexArgb)));
            line->addWidget(dot, 0, Qt::AlignVCenter);
            line->addWidget(makeAuditLabel(row.value, Fonts::body(), Colors::textPrimary(), badge), 1);
            grid->addWidget(badge, index, 1);
            ++index;
            continue;
        }
        auto *value = new ElidedLabel(row.value, Qt::ElideMiddle, m_infoRows);
        // The label may shorten its text in the middle, so the whole value is also kept as a
        // property and in the tooltip.
        value->setProperty("fullText", row.value);
        value->setFont(Fonts::body());
        value->setToolTip(row.value.toHtmlEscaped());
        setAuditLabelColor(value, row.tone == DetailRows::ValueRow::Tone::Primary     ? Colors::textPrimary()
                                  : row.tone == DetailRows::ValueRow::Tone::Secondary ? Colors::textSecondary()
                                                                                       : Colors::textTertiary());
        grid->addWidget(value, index, 1);
        ++index;
    }
    // The reason and the start button stand in the value column.
    m_reasonLabel = nullptr;
    if (reason) {
        m_reasonLabel = makeAuditLabel(*reason, Fonts::caption(), Colors::textTertiary(), m_infoRows, true);
        m_reasonLabel->setObjectName(QStringLiteral("inspector.detail.understandingReason"));
        m_reasonLabel->setWordWrap(true);
        m_reasonLabel->setToolTip(reason->toHtmlEscaped());
        grid->addWidget(m_reasonLabel, index++, 1);
    }
    // The old button is on its way to deletion. Clearing the pointer matters because
    // refreshInfoRows uses it as the sign that a button is there.
    m_startButton = nullptr;
    if (showsStart) {
        m_startButton = makeTextButton(detailPhrase(QT_TRANSLATE_NOOP("Kit", "开始解读")), Fonts::caption(),
                                       Colors::accent(), m_infoRows);
        m_startButton->setObjectName(QStringLiteral("inspector.detail.understandingStart"));
        connect(m_startButton, &QAbstractButton::clicked, this, [this] { startUnderstanding(false); });
        grid->addWidget(m_startButton, index++, 1, Qt::AlignLeft);
    }
    grid->setColumnStretch(1, 1);
    // Under the rows the reason and the start button stand in the value column, also without a row above them.
    grid->setColumnMinimumWidth(0, int(std::ceil(std::max<qreal>(36, m_infoLabelWidth.value_or(36)))));
    // The index counts the lines placed, so the grid is also shown when it holds only a reason or
    // the start button.
    m_infoRows->setVisible(index > 0);
    // The new labels have their natural width until this runs, and a longer label may widen the
    // column for the dates as well.
    alignInfoLabels();
}

QLabel *FileDetailView::makeInfoLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeAuditLabel(text, Fonts::caption(), Colors::textTertiary(), parent);
    label->setProperty(infoLabelProperty, true);
    return label;
}

// Collects the labels by the property set in makeInfoLabel, wherever they sit in the view, so the
// dates' grid and the value grid are treated as one.
QList<QLabel *> FileDetailView::infoLabels() const
{
    QList<QLabel *> labels;
    for (QLabel *label : findChildren<QLabel *>()) {
        // Rows on their way out were hidden on purpose; new ones are shown by their layout a moment later.
        const bool takenAway = label->isHidden() && label->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (label->property(infoLabelProperty).toBool() && !takenAway)
            labels.append(label);
    }
    return labels;
}

void FileDetailView::alignInfoLabels()
{
    // Every label of the file information reports its natural width; all take the widest, and never less than 36,
    // so that the values line up in one column.
    qreal widest = InfoLabelWidthKey::defaultValue;
    const QList<QLabel *> labels = infoLabels();
    for (const QLabel *label : labels)
        widest = InfoLabelWidthKey::reduce(widest, label->fontMetrics().horizontalAdvance(label->text()));
    // Labels of 30, 48 and 41 all become 48 wide; if the widest were 30, all would take 36. The
    // measure is kept for rebuildInfoRows, which sets the column's minimum before the labels are
    // aligned.
    m_infoLabelWidth = widest;
    const int width = int(std::ceil(std::max<qreal>(36, widest)));
    for (QLabel *label : labels)
        label->setFixedWidth(width);
    if (auto *grid = qobject_cast<QGridLayout *>(m_infoRows->layout()))
        grid->setColumnMinimumWidth(0, width);
}

QString FileDetailView::understandingReason() const
{
    return m_reasonLabel ? m_reasonLabel->text() : QString();
}

QString FileDetailView::understandingErrorText() const
{
    return m_errorRow->isVisibleTo(this) ? m_errorText->text() : QString();
}

// Understanding on the user's word --------------------------------------------------------------------------------

void FileDetailView::setUnderstandingServices(DetailUnderstandingServices services)
{
    // The old status center has to be disconnected while its pointer is still at hand; after the
    // assignment it could go on calling refreshInfoRows for services no longer in use.
    if (m_understandingServices.aiStatus)
        disconnect(m_understandingServices.aiStatus, nullptr, this, nullptr);
    m_understandingServices = std::move(services);
    // A model configured or gone meanwhile changes what the offer says.
    if (m_understandingServices.aiStatus)
        connect(m_understandingServices.aiStatus, &AIStatusCenter::textAvailableChanged, this,
                &FileDetailView::refreshInfoRows);
    refreshInfoRows();
}

// Collects what decides about a start or a retry: the file's status, the edit gate, the archive
// state and whether a text model is available. Without a status center the model counts as
// unavailable.
DetailRows::UnderstandingOffer FileDetailView::understandingOffer() const
{
    DetailRows::UnderstandingOffer offer;
    offer.status = m_ref.status;
    offer.gate = m_space.editGate().orderChangeAvailability();
    offer.isArchived = m_space.editGate().isArchived();
    offer.textAvailable = m_understandingServices.aiStatus && m_understandingServices.aiStatus->textAvailable();
    return offer;
}

// A run may be known in three places: the shared activity center, the runs this view started, and
// the space's retries. The view's own set covers the time in which the models are still being
// chosen.
bool FileDetailView::understandingIsActive() const
{
    return !m_ref.id.isEmpty()
           && (UnderstandingActivityCenter::shared().isActive(m_ref.id) || m_runsStarted.contains(m_ref.id)
               || m_space.understanding().retryingUnderstandingRefIds().contains(m_ref.id));
}

void FileDetailView::understandingActivityChanged(const QString &refId)
{
    if (refId != m_ref.id)
        return;
    const bool active = understandingIsActive();
    // A run of the file ended: what it stored is read again, leaving the note and tags being typed alone.
    if (m_wasActive && !active)
        loadUnderstanding(QPointer<FileDetailView>(this), m_space.coordinator(), m_ref.id, ++m_understandingTicket, false);
    m_wasActive = active;
    refreshInfoRows();
}

// Starts a run for the shown file unless one is active, so a second click does nothing. The last
// refusal is forgotten first, which takes its reason off the screen while the new attempt runs.
void FileDetailView::startUnderstanding(bool retry)
{
    if (m_ref.id.isEmpty() || !m_understandingServices.isOffered() || understandingIsActive())
        return;
    const QString refId = m_ref.id;
    m_runRefusals.remove(refId);
    // Has to precede the notification: the file then counts as active at once, the rows show
    // progress, and m_wasActive becomes true so that the end of the run is noticed.
    m_runsStarted.insert(refId);
    understandingActivityChanged(refId);
    runUnderstanding(QPointer<FileDetailView>(this), m_space.coordinator(), m_understandingServices, refId, retry);
}

// Chooses the models on a worker thread, starts the run, waits for it and reports a refusal to the
// view if that still exists. The services are a copy, so replacing them in the view meanwhile does
// not affect this run.
QCoro::Task<void> FileDetailView::runUnderstanding(QPointer<FileDetailView> self, std::weak_ptr<SessionCoordinator> weak,
                                                   DetailUnderstandingServices services, QString refId, bool retry)
{
    const std::function<UnderstandingModels()> select = services.selectModels;
    // Choosing may take time, so it is kept off the interface thread. An exception there is logged
    // and turned into an empty choice, which lets the code below treat it like a missing model.
    const QFuture<UnderstandingModels> choosing = runPooled(NamedPools::userInitiated(), [select] {
        try {
            return select();
        } catch (...) {
            logCaughtException(lcFileDetailUnderstanding(), "Inspector", QStringLiteral("choosing the models"));
            return UnderstandingModels{};
        }
    });
    const UnderstandingModels models = co_await choosing;
    std::optional<QString> refusal;
    QCoro::Task<void> running;
    bool started = false;
    {
        // Held only while the request starts: a space closed during the run is not kept open by it.
        const std::shared_ptr<SessionCoordinator> space = weak.lock();
        // A retry without a text model is refused here with the message for a provider that is not
        // set up. A first start goes on with the same empty choice and leaves the answer to the
        // called function.
        if (space && retry && !models.text) {
            refusal = ReportingProvider::describe(ModelProviderError::of(ModelProviderError::Case::NotConfigured));
        } else if (space) {
            running = retry ? SpaceParts(space).understanding().retryUnderstanding(refId, models)
                            : SpaceParts(space).understanding().understandOnDemand({refId}, models);
            // Tells a real run from the default task, which has nothing to wait for. If the space
            // is gone, nothing is started and no refusal is set.
            started = true;
        }
    }
    if (started) {
        try {
            co_await running;
        } catch (const CommandGateError &error) {
            // A closed gate brings its own message; other exceptions are described by the
            // provider's reporting. What is caught here ends as a text beside the file and does
            // not leave the coroutine.
            refusal = error.message();
        } catch (const std::exception &error) {
            refusal = ReportingProvider::describe(error);
        } catch (...) {
            logCaughtException(lcFileDetailUnderstanding(), "Inspector", QStringLiteral("understanding a file"));
            refusal = ReportingProvider::describe(std::current_exception(), AIStatusLocalization::Context::current());
        }
    }
    // The view may have been deleted during either wait. From here on nothing else suspends, so
    // one check is enough.
    if (!self)
        co_return;
    // Taken out before the notification, as the file would count as active otherwise and the end
    // of the run would pass unnoticed.
    self->m_runsStarted.remove(refId);
    // Stored under the file's id, not the one now on screen. If the user has moved on to another
    // file, the reason appears when this one is selected again.
    if (refusal)
        self->m_runRefusals.insert(refId, *refusal);
    self->understandingActivityChanged(refId);
}

void FileDetailView::showDrafts()
{
    // Replacing the editors' texts is not an edit.
    m_showingDrafts = true;
    // Equal text is left alone because setPlainText would put the cursor at the start and drop the
    // undo history while the user may be typing.
    if (m_summaryEditor->toPlainText() != m_drafts->summaryDraft())
        m_summaryEditor->setPlainText(m_drafts->summaryDraft());
    if (m_noteEditor->toPlainText() != m_drafts->noteDraft())
        m_noteEditor->setPlainText(m_drafts->noteDraft());
    m_showingDrafts = false;
    const std::optional<FileUnderstandingMetadata> &metadata = m_drafts->metadata();
    // The badge belongs to a summary the model wrote; with no metadata or another source it is
    // hidden.
    m_summaryBadge->setVisible(metadata && metadata->summarySource == Source::Ai);
    showTags();
    refreshEditability();
    refreshInfoRows();
}

void FileDetailView::showTags()
{
    m_tagChips->setTags(m_drafts->tags());
}

// Editing needs an open gate, a finished load and a file. The tooltip explains only a closed gate,
// so editors that wait for a load are disabled without a reason.
void FileDetailView::refreshEditability()
{
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    const bool editable = gate.isAvailable() && !m_drafts->isLoading() && !m_ref.id.isEmpty();
    const QString reason = gate.reason().value_or(QString()).toHtmlEscaped();
    for (QWidget *editor : {static_cast<QWidget *>(m_summaryEditor), static_cast<QWidget *>(m_noteEditor),
                            m_tagsEditor}) {
        editor->setEnabled(editable);
        editor->setToolTip(reason);
    }
    // The field has a tooltip of its own, which would hide the one of the surrounding widget; it
    // shows the typing hint or, with the gate closed, the reason.
    m_tagField->setToolTip(gate.isAvailable() ? detailPhrase(QT_TRANSLATE_NOOP("Kit", "加标签，逗号隔开，回车"))
                                              : reason);
}

RelatedFilesSection *FileDetailView::relatedSection() const
{
    return m_related;
}

// Takes a file record, either another file or a newer state of the same one. Name, path and
// preview are set in both cases; drafts, errors, metadata and related files are reset only for
// another file, so a change of the same file does not disturb typing.
void FileDetailView::setRef(const FileRefRecord &ref)
{
    // Has to be worked out before m_ref is overwritten, after which both ids would be the same.
    const bool otherFile = ref.id != m_ref.id;
    m_ref = ref;
    // The last part of the path is the name: "a/b/report.pdf" gives "report.pdf", and a path
    // without a slash gives itself.
    m_name->setText(ref.currentPath.section(u'/', -1));
    const bool gone = ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Trashed;
    m_pathLabel->setText(gone ? detailPhrase(QT_TRANSLATE_NOOP("Kit", "最后已知路径"))
                              : detailPhrase(QT_TRANSLATE_NOOP("Kit", "文件路径")));
    m_path->setText(ref.currentPath);
    m_preview->setRef(ref);
    if (otherFile) {
        // What was typed for the previous file goes to it now; the new file's drafts follow its load.
        m_understandingError.reset();
        m_nativeMeta.reset();
        m_drafts->switchTo(ref.id);
        // Takes over the new file's state without treating it as a change. Left at the previous
        // file's value, it could look as if a run of the new file had just ended.
        m_wasActive = understandingIsActive();
        loadUnderstanding(QPointer<FileDetailView>(this), m_space.coordinator(), ref.id, ++m_understandingTicket, true);
        // Nothing of the previous file stays: its related files go at once, its late answers are dropped.
        m_presentation = RelatedFilesPresentation::empty();
        // An empty key never equals the one followCoordinator computes below, so the related files
        // are loaded for the new file.
        m_relatedKey.reset();
        if (m_related) {
            m_related->hide();
            m_related->deleteLater();
            m_related = nullptr;
        }
        syncRelatedSection();
    }
    followCoordinator();
}

// Brings the view in step with the space. Each part decides for itself whether anything it depends
// on has changed, so a change that does not concern this file starts no new load. Without a file
// there is nothing to follow.
void FileDetailView::followCoordinator()
{
    const WatchPhaseTimer timer("file details: follow");
    if (m_ref.id.isEmpty())
        return;
    startFileInfoLoad();
    refreshEditability();
    refreshReferences();
    // The native metadata is read again when the file, its modification time or its stored metadata change.
    const QString nativeKey = m_ref.id + u'|' + QString::number(m_ref.mtime.value_or(-1)) + u'|'
                              + m_ref.nativeMeta.value_or(QString());
    if (nativeKey != m_nativeMetaKey) {
        // The key is stored before the load starts, as loadNativeMeta compares with it when the
        // answer arrives. The old metadata is dropped at once and does not stand in for the new
        // file's.
        m_nativeMetaKey = nativeKey;
        m_nativeMeta.reset();
        loadNativeMeta(QPointer<FileDetailView>(this), m_space.coordinator(), m_ref.id, nativeKey);
    }
    // A retry of the file that ended counts like any other run that ended.
    understandingActivityChanged(m_ref.id);
    const RelatedKey key = relatedKey();
    if (m_relatedKey != key) {
        // Noting the key before the answer is there keeps further changes from starting the same
        // load again while it runs.
        m_relatedKey = key;
        loadRelated(QPointer<FileDetailView>(this), m_space.coordinator(), m_ref.id, ++m_relatedTicket);
    }
}

// File information -------------------------------------------------------------------------------------------------

void FileDetailView::startFileInfoLoad()
{
    const InspectorFileInfoRequest request{m_ref, m_space.publisher().fileInfoRevision()};
    // The request consists of the record and the space's revision of file information. When both
    // are the same the running or finished load still serves, and only the labels are brought up
    // to date.
    if (m_request == request) {
        refreshFileInfo();
        return;
    }
    if (m_requestCancelled)
        m_requestCancelled->store(true);
    // Each load gets its own flag. Resetting the old one to false would revive a load that had
    // just been cancelled.
    m_requestCancelled = std::make_shared<std::atomic<bool>>(false);
    m_request = request;
    m_fileInfo->load(request, m_requestCancelled);
    refreshFileInfo();
}

// Writes both dates from the model's state for the current request. It runs right after a load
// starts and on the model's changed signal, so it shows the waiting text first and the dates
// later.
void FileDetailView::refreshFileInfo()
{
    if (!m_request)
        return;
    const InspectorFileInfoModel::State state = m_fileInfo->state(*m_request);
    const bool loading = std::holds_alternative<InspectorFileInfoModel::Loading>(state);
    std::optional<FileInfoTimestamps> dates;
    if (const auto *loaded = std::get_if<InspectorFileInfoModel::Loaded>(&state))
        dates = loaded->timestamps;
    const auto show = [loading](QLabel *label, const std::optional<QDateTime> &date) {
        if (loading) {
            label->setText(detailPhrase(QT_TRANSLATE_NOOP("Kit", "读取中…")));
            setAuditLabelColor(label, Colors::textTertiary());
        } else if (date && date->isValid()) {
            // The date is given in the system's time zone and the formatter's locale. A missing or
            // invalid date takes the branch below, so one date can be shown while the other cannot
            // be read.
            label->setText(FileInfoDateFormatter::string(*date, FileInfoDateFormatter::locale(),
                                                         QTimeZone::systemTimeZone()));
            setAuditLabelColor(label, Colors::textPrimary());
        } else {
            label->setText(detailPhrase(QT_TRANSLATE_NOOP("Kit", "无法读取")));
            setAuditLabelColor(label, Colors::textTertiary());
        }
    };
    show(m_created, dates ? dates->created : std::nullopt);
    show(m_modified, dates ? std::optional<QDateTime>(dates->modified) : std::nullopt);
}

// Related files ----------------------------------------------------------------------------------------------------

FileDetailView::RelatedKey FileDetailView::relatedKey() const
{
    // Two keys are equal when the file, the revision and the touching links are equal. The links
    // are compared by content, so a change of links between other files does not reload this
    // one's.
    RelatedKey key{m_ref.id, m_space.publisher().relatedFilesRevision(), {}};
    // The manual associations that touch the file: a new, changed or removed link reloads.
    for (const AssociationRecord &association : m_space.publisher().snapshot().associations) {
        // A link counts from either end. A missing label is written as a control character, which
        // keeps a link without a label apart from one with an empty label.
        if (association.fromRefId == m_ref.id || association.toRefId == m_ref.id)
            key.associations.append(association.id + u'|' + association.fromRefId + u'|' + association.toRefId
                                    + u'|' + association.label.value_or(QStringLiteral("\u0001"))
                                    + u'|' + QString::number(int(association.direction)));
    }
    return key;
}

QCoro::Task<void> FileDetailView::loadRelated(QPointer<FileDetailView> self,
                                              std::shared_ptr<SessionCoordinator> coordinator, QString refId,
                                              quint64 ticket)
{
    const SpaceParts space(coordinator);
    const RelatedFilesPresentation presentation = co_await space.related().presentation(refId);
    // The same guard as for the understanding, with a counter of its own: an answer that a later
    // load has overtaken is dropped, even when both were for the same file.
    if (!self || self->m_relatedTicket != ticket)
        co_return;
    self->acceptRelatedFiles(refId, presentation);
}

// Reached from loadRelated and from the section's own callback. The id is checked here because the
// callback of a section made for an earlier file may still arrive after the switch.
void FileDetailView::acceptRelatedFiles(const QString &refId, const RelatedFilesPresentation &presentation)
{
    if (refId != m_ref.id)
        return;
    m_presentation = presentation;
    syncRelatedSection();
}

// Makes the section match m_presentation: removed when that is empty, updated in place when it
// already belongs to the file, and made anew otherwise.
void FileDetailView::syncRelatedSection()
{
    const bool shows = !m_presentation.isEmpty();
    m_relatedHeader->setVisible(shows);
    if (!shows) {
        if (m_related) {
            m_related->hide();
            m_related->deleteLater();
            m_related = nullptr;
        }
        return;
    }
    // Updating keeps the section's widget and whatever state it holds; replacing it on each load
    // would lose that.
    if (m_related && m_related->refId() == m_ref.id) {
        m_related->setPresentation(m_presentation);
        return;
    }
    // The callback may be called after this view is gone, so it holds a guarded pointer and does
    // nothing once that is null.
    const QPointer<FileDetailView> self(this);
    m_related = new RelatedFilesSection(m_space.coordinator(), m_ref.id, m_presentation, m_clock,
                                        [self](const QString &refId, const RelatedFilesPresentation &presentation) {
                                            if (self)
                                                self->acceptRelatedFiles(refId, presentation);
                                        },
                                        this);
    m_relatedHost->addWidget(m_related);
}

} // namespace zelvo
