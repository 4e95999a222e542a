/*
 * Shows and edits the settings of one space and stores each change at once through the callbacks
 * in its inputs. Colour and folder edits share one path: call the store, wait, stop if the panel
 * is gone, update the panel's own copy, refresh the view and emit actionFinished(). Name and
 * description live in a shared draft, whose changed signal feeds the fields and the failure
 * banner. setInputs() brings in the stored state later. The lower sections are rebuilt as a whole,
 * in batches, and a generation number stops batches of an older build.
 */
#include "app/workspace/workspace_edit_panel.h"

#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "app/window/space_editor_draft.h"
#include "app/window/workspace_presentation_localization.h"
#include "app/workspace/color_palette_row.h"
#include "app/workspace/source_file_types_picker.h"
#include "app/workspace/workspace_draft_commits.h"
#include "app/workspace/workspace_ignored_path_list.h"
#include "app/workspace/workspace_section_disclosure.h"
#include "kit/vocabulary/design_tokens.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace PanelColors = DesignTokens::Colors;
namespace PanelFonts = DesignTokens::Fonts;
using PanelTexts = WorkspacePresentationLocalization;
using PanelKey = WorkspacePresentationLocalization::Key;
using PanelPhrase = WorkspacePresentationLocalization::Phrase;

// Uses the lookup's default context, which reads neither the time zone nor the hour cycle; that
// fits labels that show no time.
QString panelText(PanelKey key)
{
    return PanelTexts::text(key);
}

QWidget *panelSeparator(QWidget *parent)
{
    return makeHairline(PanelColors::hairline(), parent);
}

/// A borderless symbol button: "xmark" of the header, the rows and the ignored lists.
QAbstractButton *panelSymbolButton(const QString &symbol, qreal glyph, const DynamicColor &color, int box,
                                   const QString &help, QWidget *parent)
{
    auto *button = new PlainRowButton(parent);
    button->setFixedSize(box, box);
    button->row()->addWidget(new SymbolGlyph(symbol, glyph, color, QSize(box, box), button));
    // Tool tips show text that looks like markup as rich text, so the help is escaped there. The
    // accessible name is plain text and takes it as it is.
    button->setToolTip(help.toHtmlEscaped());
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The returned chooser does not block: open() returns at once and the answer comes later from the
// finished signal. A caller must therefore expect to be gone by then.
WorkspaceFolderChooser fileDialogWorkspaceFolderChooser()
{
    return [](QWidget *parent, const WorkspaceFolderRequest &request,
              std::function<void(const std::optional<QString> &)> answer) {
        auto *dialog = new QFileDialog(parent, QString(), request.startDirectory.value_or(QString()));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        // Read-only mode takes away the dialog's means of making folders, so it is the reverse of
        // the request's permission.
        dialog->setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
        dialog->setWindowModality(Qt::WindowModal);
        // Answered once, whichever way the dialog ends.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, answered](int result) {
            if (*answered)
                return;
            *answered = true;
            const QStringList chosen = dialog->selectedFiles();
            // Cancelling, an empty selection and an empty path all become the one answer none, so
            // callers have a single case to test.
            if (result != QDialog::Accepted || chosen.isEmpty() || chosen.constFirst().isEmpty())
                answer(std::nullopt);
            else
                answer(chosen.constFirst());
        });
        dialog->open();
    };
}

// The order of steps matters. The panel's copies are filled first because buildFrame() reads
// m_color for the palette; syncFromDraft() needs the fields and the banner that buildFrame()
// makes; rebuildSections() needs its layout.
WorkspaceEditPanel::WorkspaceEditPanel(WorkspaceEditPanelInputs inputs, WorkspaceFolderChooser chooseFolder,
                                       QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_chooseFolder(std::move(chooseFolder))
{
    Q_ASSERT(m_inputs.draft);
    if (!m_chooseFolder)
        m_chooseFolder = fileDialogWorkspaceFolderChooser();
    setObjectName(QString::fromLatin1(identifier));
    // A click on an empty part of the panel takes the focus away from a text field, which commits
    // that field through eventFilter().
    setFocusPolicy(Qt::ClickFocus);
    // The first monitored folder starts open, with its file-type picker showing; the others start
    // collapsed.
    if (!m_inputs.initialSourcePaths.isEmpty())
        m_expandedSources.insert(m_inputs.initialSourcePaths.constFirst());
    m_color = m_inputs.initialColor;
    m_baseDir = m_inputs.initialBaseDir;
    m_sourcePaths = m_inputs.initialSourcePaths;
    m_sourceFileTypes = m_inputs.initialSourceFileTypes;
    m_ignoredDirectories = m_inputs.initialIgnoredDirectories;
    m_ignoredFiles = m_inputs.initialIgnoredFiles;
    buildFrame();
    connect(m_inputs.draft.get(), &WorkspaceEditorDraft::changed, this, &WorkspaceEditPanel::syncFromDraft);
    syncFromDraft();
    rebuildSections();
}

WorkspaceEditPanel::~WorkspaceEditPanel()
{
    // The panel going away commits both texts; the commits finish on the draft alone.
    const WorkspaceDraftCommits pending = commits();
    // QCoro tasks start running when called and carry on after the returned task is dropped. A
    // commit reads what it needs from this local value before its first wait. The two are not
    // awaited in turn here, so they may overlap, unlike in commitForClose().
    pending.commitName();
    pending.commitDescription();
}

WorkspaceDraftCommits WorkspaceEditPanel::commits() const
{
    // Filled by position, so the order must follow the fields of WorkspaceDraftCommits. The value
    // is made afresh for each commit and so carries the inputs in force at that moment.
    return {m_inputs.draft,         m_inputs.initialName,  m_inputs.initialDescription,
            m_inputs.canEdit,       m_inputs.onCommitName, m_inputs.onCommitDescription};
}

void WorkspaceEditPanel::buildFrame()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the title and the close button.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 14, 14, 14);
    headerRow->addWidget(makeAuditLabel(panelText(PanelKey::editSpace), PanelFonts::panelTitle(),
                                        PanelColors::textPrimary(), header));
    headerRow->addStretch(1);
    auto *close = panelSymbolButton(QStringLiteral("xmark"), 12, PanelColors::textSecondary(), 28,
                                    panelText(PanelKey::close), header);
    close->setObjectName(QStringLiteral("workspaceEditPanel.close"));
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(panelSeparator(this));

    // The scroll area: the sections, disabled as a whole while edits wait.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("workspaceEditPanel.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills its background, so the colour painted by
    // paintEvent() shows through.
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(scroll);
    m_content->setAutoFillBackground(false);
    // Only the scrolled content is disabled. The header, the banner and the footer lie outside it,
    // so closing and discarding still work while editing is not possible.
    m_content->setEnabled(m_inputs.canEdit);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(14, 0, 14, 14);
    content->setSpacing(14);
    m_unavailable = makeAuditLabel(m_inputs.editUnavailableReason.value_or(QString()), PanelFonts::caption(),
                                   PanelColors::textSecondary(), m_content, true);
    m_unavailable->setObjectName(QStringLiteral("workspaceEditPanel.unavailable"));
    // Needs both a panel that may not edit and a reason to show; without a reason the content is
    // just disabled.
    m_unavailable->setVisible(!m_inputs.canEdit && m_inputs.editUnavailableReason);
    content->addSpacing(14);
    content->addWidget(m_unavailable);
    content->addWidget(makeIdentitySection(m_content));
    // The changing sections have a layout of their own, which rebuildSections() empties. The
    // identity section stays outside it, so a rebuild does not replace a field in which the user
    // is typing.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(14);
    content->addLayout(m_sections);
    content->addStretch(1);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);
    column->addWidget(panelSeparator(this));

    // The banner of a failed store, with its way out.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("workspaceEditPanel.banner"));
    auto *banner = new QVBoxLayout(m_banner);
    banner->setContentsMargins(14, 8, 14, 0);
    banner->setSpacing(8);
    auto *failure = makeAuditLabel(panelText(PanelKey::settingsSaveFailed), PanelFonts::caption(), PanelColors::danger(),
                                   m_banner, true);
    failure->setObjectName(QStringLiteral("workspaceEditPanel.banner.text"));
    banner->addWidget(failure);
    auto *discard = new QPushButton(panelText(PanelKey::discardUnsavedChanges), m_banner);
    discard->setObjectName(QStringLiteral("workspaceEditPanel.discard"));
    discard->setFont(PanelFonts::caption());
    connect(discard, &QAbstractButton::clicked, this, &WorkspaceEditPanel::discardUnsavedText);
    banner->addWidget(discard, 0, Qt::AlignLeft);
    column->addWidget(m_banner);

    // Footer.
    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 14, 14, 14);
    footerRow->addWidget(makeAuditLabel(panelText(PanelKey::changesApplyImmediately), PanelFonts::caption(),
                                        PanelColors::textTertiary(), footer));
    footerRow->addStretch(1);
    auto *done = new DesignButton(DesignButton::Kind::Primary, panelText(PanelKey::done), 30, footer);
    done->setObjectName(QStringLiteral("workspaceEditPanel.done"));
    // The footer button, the header's close button and Escape all lead to requestClose(), so the
    // texts are committed whichever way is taken.
    connect(done, &QAbstractButton::clicked, this, [this] { requestClose(); });
    footerRow->addWidget(done);
    column->addWidget(footer);
}

QWidget *WorkspaceEditPanel::makeIdentitySection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("workspaceEditPanel.identity"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeAuditLabel(panelText(PanelKey::basicsSection), PanelFonts::bodyEmphasis(),
                                     PanelColors::textPrimary(), section));
    auto *groups = new QVBoxLayout;
    groups->setSpacing(12);
    const auto addGroup = [&](PanelKey label, QWidget *editor) {
        auto *group = new QVBoxLayout;
        group->setSpacing(4);
        group->addWidget(makeAuditLabel(panelText(label), PanelFonts::body(), PanelColors::textSecondary(), section));
        group->addWidget(editor);
        groups->addLayout(group);
    };
    const auto makeField = [&](const char *name, PanelKey label, PanelKey placeholder) {
        auto *field = new QLineEdit(section);
        field->setObjectName(QString::fromLatin1(name));
        field->setFont(PanelFonts::body());
        field->setPlaceholderText(panelText(placeholder));
        field->setAccessibleName(panelText(label));
        // The filter lets the panel see the field lose focus, which is when eventFilter() commits
        // it.
        field->installEventFilter(this);
        return field;
    };
    m_nameField = makeField("workspaceEditPanel.name", PanelKey::name, PanelKey::spaceName);
    m_descriptionField =
        makeField("workspaceEditPanel.description", PanelKey::description, PanelKey::optionalDescription);
    // textEdited comes from the user's typing and not from setText(), so the text that
    // syncFromDraft() writes into a field is not sent back to the draft.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString &text) { m_inputs.draft->setName(text); });
    connect(m_descriptionField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_inputs.draft->setDescription(text); });
    // Return stores the text and leaves the panel open. Once that has succeeded, the commit on
    // leaving the field finds the text equal to the base and stores nothing more.
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { commitName(); });
    connect(m_descriptionField, &QLineEdit::returnPressed, this, [this] { commitDescription(); });
    addGroup(PanelKey::name, m_nameField);
    addGroup(PanelKey::description, m_descriptionField);
    // The palette just reports a click. The ring moves in pickColor() after the colour is stored.
    m_palette = new ColorPaletteRow(m_color, [this](const std::optional<QString> &value) { pickColor(value); }, section);
    addGroup(PanelKey::color, m_palette);
    column->addLayout(groups);
    return section;
}

// Runs at construction, on each change of the draft and when setInputs() brings another draft. The
// banner follows the draft's failure mark, so a failed colour or folder change shows it as well as
// a failed text.
void WorkspaceEditPanel::syncFromDraft()
{
    const WorkspaceEditorDraft &draft = *m_inputs.draft;
    // Writing only a differing text matters while typing: setText() puts the cursor at the end, so
    // an edit in the middle of the name would throw the cursor out of place at each key.
    if (m_nameField->text() != draft.name())
        m_nameField->setText(draft.name());
    if (m_descriptionField->text() != draft.description())
        m_descriptionField->setText(draft.description());
    m_banner->setVisible(draft.saveFailed());
}

// Compares the new inputs mostly with the previous ones and not with the panel's own state. Say a
// colour was just stored as "#E5736A" while the inputs still carry none: a refresh that again says
// none equals the previous inputs, so the newer "#E5736A" stays.
void WorkspaceEditPanel::setInputs(const WorkspaceEditPanelInputs &inputs)
{
    const WorkspaceEditPanelInputs previous = m_inputs;
    m_inputs = inputs;
    // Raised on each call, even with equal inputs. A folder change that is waiting for the store
    // compares this number before and after to learn whether a refresh came in between.
    ++m_inputsGeneration;
    if (inputs.draft != previous.draft) {
        // Cuts the old draft's signals to this panel; otherwise its changes would still trigger a
        // sync.
        disconnect(previous.draft.get(), nullptr, this, nullptr);
        connect(m_inputs.draft.get(), &WorkspaceEditorDraft::changed, this, &WorkspaceEditPanel::syncFromDraft);
        syncFromDraft();
    }
    if (inputs.initialSourceFileTypes != previous.initialSourceFileTypes)
        m_sourceFileTypes = inputs.initialSourceFileTypes;
    // The list follows the store after every change, also when the stored list did not change: a folder the
    // store took as one it already had (the same folder by another path) never keeps a row of its own.
    if (inputs.initialSourcePaths != previous.initialSourcePaths || inputs.initialSourcePaths != m_sourcePaths) {
        m_sourcePaths = inputs.initialSourcePaths;
        // Keeps the open state of folders that are still listed and forgets the rest. With /a and
        // /b open and a new list of /b and /c, only /b stays open.
        QSet<QString> kept;
        for (const QString &path : std::as_const(m_expandedSources)) {
            if (m_sourcePaths.contains(path))
                kept.insert(path);
        }
        m_expandedSources = kept;
    }
    if (inputs.initialColor != previous.initialColor) {
        m_color = inputs.initialColor;
        // The palette belongs to the identity section, which no rebuild touches, so it is updated
        // directly.
        m_palette->setSelected(m_color);
    }
    if (inputs.initialBaseDir != previous.initialBaseDir)
        m_baseDir = inputs.initialBaseDir;
    if (inputs.initialIgnoredDirectories != previous.initialIgnoredDirectories)
        m_ignoredDirectories = inputs.initialIgnoredDirectories;
    if (inputs.initialIgnoredFiles != previous.initialIgnoredFiles)
        m_ignoredFiles = inputs.initialIgnoredFiles;
    m_content->setEnabled(m_inputs.canEdit);
    m_unavailable->setText(m_inputs.editUnavailableReason.value_or(QString()));
    m_unavailable->setVisible(!m_inputs.canEdit && m_inputs.editUnavailableReason);
    // Scheduled whatever has changed, because the sections also read values straight from
    // m_inputs, such as the default folder and the load failures.
    scheduleSections();
}

// Texts and closing ---------------------------------------------------------------------------------------------

QCoro::Task<bool> WorkspaceEditPanel::commitName()
{
    // The temporary from commits() ends with this statement. The commit has copied or read what it
    // needs from it by then, since it does so before its first wait.
    return commits().commitName();
}

QCoro::Task<bool> WorkspaceEditPanel::commitDescription()
{
    return commits().commitDescription();
}

// Commits both texts, then closes only if both are settled. After a failure the panel stays open
// and the draft's mark shows the banner.
QCoro::Task<void> WorkspaceEditPanel::requestClose()
{
    const QPointer<WorkspaceEditPanel> self(this);
    // Copied before the wait, because the panel and its inputs may be gone or replaced when the
    // commits finish.
    const std::function<void()> close = m_inputs.onClose;
    QCoro::Task<bool> committing = commits().commitForClose();
    const bool committed = co_await committing;
    if (self)
        Q_EMIT self->actionFinished();
    // Tested again, since a slot connected to actionFinished() may have deleted the panel.
    if (committed && self && close)
        close();
}

// Closes without waiting for any store. The draft is put back to the initial texts first, so that
// the commits in the destructor do not store the discarded ones.
void WorkspaceEditPanel::discardUnsavedText()
{
    commits().discard();
    if (m_inputs.onClose)
        m_inputs.onClose();
}

bool WorkspaceEditPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a field commits it.
    if (event->type() == QEvent::FocusOut) {
        // A commit may come here often: a text equal to its base ends it at once, without a call
        // to the store.
        if (watched == m_nameField)
            commitName();
        else if (watched == m_descriptionField)
            commitDescription();
    }
    // The event is passed on, so the field still does its own work on losing focus.
    return QWidget::eventFilter(watched, event);
}

void WorkspaceEditPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        // Accepting the key keeps Escape from going on to the parent widgets, which could act on
        // it too.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WorkspaceEditPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelColors::panelBackground().resolved());
}

// Colour and folders --------------------------------------------------------------------------------------------

QCoro::Task<void> WorkspaceEditPanel::pickColor(std::optional<QString> color)
{
    // The steps from here recur in the other edits: the guarded pointer turns null if the panel is
    // deleted during the wait, and the shared draft is held separately so that a failure can be
    // recorded even then. The argument is taken by value, because a reference could end before the
    // coroutine does.
    const QPointer<WorkspaceEditPanel> self(this);
    const std::shared_ptr<WorkspaceEditorDraft> draft = m_inputs.draft;
    QCoro::Task<bool> storing = m_inputs.onPickColor(color);
    const bool stored = co_await storing;
    draft->setSaveFailed(!stored);
    if (!self)
        co_return;
    // After a failure the ring stays on the old colour, which is still the stored one.
    if (stored) {
        m_color = color;
        m_palette->setSelected(color);
    }
    Q_EMIT actionFinished();
}

// Keeps the folder in use before a change of the monitored folders. Without a chosen folder it
// takes the stored choice, else the default: with no choice and the default /a, m_baseDir becomes
// /a and the section offers to restore the default. With neither it stays none. This sets the
// panel's copy and calls no store.
void WorkspaceEditPanel::fixBaseDirFromInitial()
{
    if (!m_baseDir)
        m_baseDir = m_inputs.initialBaseDir ? m_inputs.initialBaseDir : m_inputs.initialDefaultBaseDir;
}

void WorkspaceEditPanel::addSourcePath()
{
    const QPointer<WorkspaceEditPanel> self(this);
    WorkspaceFolderRequest request;
    request.acceptLabel = PanelTexts::text(PanelPhrase::addToMonitoring);
    m_chooseFolder(window(), request, [self](const std::optional<QString> &path) {
        // Both tests are needed: the dialog can answer after the panel is gone, and a cancelled
        // dialog answers none.
        if (self && path)
            self->addChosenSourcePath(*path);
    });
}

QCoro::Task<void> WorkspaceEditPanel::addChosenSourcePath(QString path)
{
    // Tidies the text of the path, so "/a/b/../c/" becomes "/a/c". It does not follow links, so
    // two paths to the same folder can still differ here.
    const QString standardized = QDir::cleanPath(path);
    // A folder already listed ends here, without a store call and without actionFinished().
    if (m_sourcePaths.contains(standardized))
        co_return;
    const QPointer<WorkspaceEditPanel> self(this);
    const std::shared_ptr<WorkspaceEditorDraft> draft = m_inputs.draft;
    // Noted before the store is called, so that a refresh arriving during the wait is noticed
    // below.
    const qint64 inputsBefore = m_inputsGeneration;
    QCoro::Task<bool> storing = m_inputs.onAddSourcePath(standardized);
    const bool stored = co_await storing;
    draft->setSaveFailed(!stored);
    if (!self)
        co_return;
    if (stored) {
        fixBaseDirFromInitial();
        // The new folder is opened so that its file-type picker shows at once.
        m_expandedSources.insert(standardized);
        // Once the refreshed summary is in, its list is the truth: the store may have taken the folder as one it
        // had already (the same folder by another path).
        if (m_inputsGeneration == inputsBefore && !m_sourcePaths.contains(standardized))
            m_sourcePaths.append(standardized);
        scheduleSections();
    }
    Q_EMIT actionFinished();
}

// Removes a folder from monitoring and then drops what the panel holds about it: its open state,
// its row and its file types. After a failure all three stay as they were.
QCoro::Task<void> WorkspaceEditPanel::removeSourcePath(QString path)
{
    const QPointer<WorkspaceEditPanel> self(this);
    const std::shared_ptr<WorkspaceEditorDraft> draft = m_inputs.draft;
    const qint64 inputsBefore = m_inputsGeneration;
    QCoro::Task<bool> storing = m_inputs.onRemoveSourcePath(path);
    const bool stored = co_await storing;
    draft->setSaveFailed(!stored);
    if (!self)
        co_return;
    if (stored) {
        // Once a refresh has arrived, the initial values describe the state after the removal, and
        // their default may be another folder than the one in use before. They are then not used
        // to fix the folder.
        if (m_inputsGeneration == inputsBefore)
            fixBaseDirFromInitial();
        m_expandedSources.remove(path);
        m_sourcePaths.removeAll(path);
        m_sourceFileTypes.remove(path);
        scheduleSections();
    }
    Q_EMIT actionFinished();
}

QCoro::Task<void> WorkspaceEditPanel::selectSourceFileTypes(QString path, QSet<FileType> types)
{
    // Tested here besides the disabled content, since the picker's callback leads straight to this
    // method.
    if (!m_inputs.canEdit)
        co_return;
    const QPointer<WorkspaceEditPanel> self(this);
    QCoro::Task<bool> storing = m_inputs.onSetSourceFileTypes(path, types);
    const bool stored = co_await storing;
    if (!self)
        co_return;
    // This failure has a flag of its own and leaves the draft's mark alone: the message appears in
    // the monitored section, not in the banner, and the next success clears it.
    m_sourceFileTypesSaveFailed = !stored;
    if (stored) {
        // A full set is kept as no entry, because the picker and the summary take a missing entry
        // as every kind. {Doc} is kept as it is.
        if (types.size() == allFileTypes().size())
            m_sourceFileTypes.remove(path);
        else
            m_sourceFileTypes.insert(path, types);
    }
    // Scheduled after a failure too: the clicked segment or box has already changed on screen, and
    // a new picker shows the stored selection again.
    scheduleSections();
    Q_EMIT actionFinished();
}

// The chosen folder wins over the default; none when there is neither. The dialog's start and the
// section's display both ask here, so they agree.
std::optional<QString> WorkspaceEditPanel::folderInUse() const
{
    return m_baseDir ? m_baseDir : m_inputs.initialDefaultBaseDir;
}

// Starts the dialog at the folder in use and allows a new folder to be made. A cancelled dialog
// changes nothing.
void WorkspaceEditPanel::pickBaseDir()
{
    const QPointer<WorkspaceEditPanel> self(this);
    WorkspaceFolderRequest request;
    request.acceptLabel = PanelTexts::text(PanelPhrase::setAsDefaultFolder);
    request.startDirectory = folderInUse();
    request.canCreateDirectories = true;
    m_chooseFolder(window(), request, [self](const std::optional<QString> &path) {
        if (self && path)
            self->setBaseDir(*path);
    });
}

QCoro::Task<void> WorkspaceEditPanel::setBaseDir(std::optional<QString> path)
{
    // A path sets the default folder, and none goes back to the automatic one. The panel's copy
    // changes only after the store has agreed, so a failure leaves the old folder on display.
    const QPointer<WorkspaceEditPanel> self(this);
    const std::shared_ptr<WorkspaceEditorDraft> draft = m_inputs.draft;
    QCoro::Task<bool> storing = m_inputs.onSetBaseDir(path);
    const bool stored = co_await storing;
    draft->setSaveFailed(!stored);
    if (!self)
        co_return;
    if (stored) {
        m_baseDir = path;
        scheduleSections();
    }
    Q_EMIT actionFinished();
}

QCoro::Task<void> WorkspaceEditPanel::removeIgnoredDirectory(QString path)
{
    const QPointer<WorkspaceEditPanel> self(this);
    QCoro::Task<bool> storing = m_inputs.onRemoveIgnoredDirectory(path);
    const bool stored = co_await storing;
    if (!self)
        co_return;
    // Folders and files have a failure flag each, so that the warning stands with the list it
    // concerns. A later success of the same kind clears it.
    m_ignoredDirectoryRemovalFailed = !stored;
    // The row goes without waiting for refreshed inputs. The counts are made from the same list
    // and follow in the next rebuild.
    if (stored)
        m_ignoredDirectories.removeAll(path);
    scheduleSections();
    Q_EMIT actionFinished();
}

QCoro::Task<void> WorkspaceEditPanel::removeIgnoredFile(QString path)
{
    const QPointer<WorkspaceEditPanel> self(this);
    QCoro::Task<bool> storing = m_inputs.onRemoveIgnoredFile(path);
    const bool stored = co_await storing;
    if (!self)
        co_return;
    m_ignoredFileRemovalFailed = !stored;
    if (stored)
        m_ignoredFiles.removeAll(path);
    scheduleSections();
    Q_EMIT actionFinished();
}

void WorkspaceEditPanel::toggleSourceExpanded(const QString &path)
{
    // remove() tells whether the path was there, so one call both tests and collapses; a path that
    // was not open is opened instead.
    if (!m_expandedSources.remove(path))
        m_expandedSources.insert(path);
    scheduleSections();
}

void WorkspaceEditPanel::setMonitoredExpanded(bool expanded)
{
    // The open state is kept in the panel because a rebuild replaces the header that was clicked.
    m_monitoredExpanded = expanded;
    scheduleSections();
}

void WorkspaceEditPanel::setBaseExpanded(bool expanded)
{
    m_baseExpanded = expanded;
    scheduleSections();
}

void WorkspaceEditPanel::setIgnoredExpanded(bool expanded)
{
    m_ignoredExpanded = expanded;
    scheduleSections();
}

// Sections ------------------------------------------------------------------------------------------------------

void WorkspaceEditPanel::scheduleSections()
{
    // Later: a button of a section may be the one whose click changed the state.
    scheduleCoalescedRefresh(this, m_sectionsPending, [this] { rebuildSections(); });
}

// Builds everything within this call, for callers that cannot wait for the event loop. The timer
// that rebuildSections() may have started then finds nothing left to do and returns.
void WorkspaceEditPanel::refreshSectionsNow()
{
    rebuildSections();
    completeSections();
}

void WorkspaceEditPanel::rebuildSections()
{
    // Cleared at the start, so that a change made from now on can schedule another rebuild.
    m_sectionsPending = false;
    // Each rebuild gets a new number. A timer left from an earlier one carries the old number and
    // is ignored in continueSections().
    const qint64 generation = ++m_sectionsGeneration;
    m_sourceRowsToBuild.clear();
    // These pointers refer to widgets and a layout that clearAuditLayout() is about to remove.
    // They are set again by makeMonitoredSection() when that section is open.
    m_sourceRows = nullptr;
    m_sourceRowsParent = nullptr;
    m_addSource = nullptr;
    m_tailSectionsPending = true;
    clearAuditLayout(m_sections);
    m_sections->addWidget(panelSeparator(m_content));
    // A screenful of folder rows now; what lies below them follows on later turns, so that opening the panel of a
    // space with many folders fits in one frame.
    m_sections->addWidget(makeMonitoredSection(m_content));
    // The queue was filled, if at all, by makeMonitoredSection() just above. It is empty when the
    // section is collapsed or its folders fit in the first batch, and the sections below then
    // follow at once.
    if (m_sourceRowsToBuild.isEmpty()) {
        addTailSections();
        return;
    }
    // With the panel as its context the timer is dropped when the panel is deleted.
    QTimer::singleShot(0, this, [this, generation] { continueSections(generation); });
}

void WorkspaceEditPanel::continueSections(qint64 generation)
{
    // Ends a turn that belongs to an older build, or one whose work completeSections() has already
    // done.
    if (generation != m_sectionsGeneration || !sectionsIncomplete())
        return;
    Q_ASSERT(m_sourceRows && m_sourceRowsParent && m_addSource);
    // Shown in this turn, not on the next one each by itself, and the panel laid out once for them all.
    const LayoutPassHold hold({m_sourceRowsParent->layout(), m_content->layout()});
    for (int built = 0; built < sourceRowsAtOnce && !m_sourceRowsToBuild.isEmpty(); ++built) {
        const QString path = m_sourceRowsToBuild.takeFirst();
        // Looked up anew for each folder, because every pass pushes the add button two places
        // down. With the button at 5, the separator goes to 5, the row to 6 and the button to 7.
        const int at = m_sourceRows->indexOf(m_addSource);
        QWidget *separator = panelSeparator(m_sourceRowsParent);
        QWidget *row = makeSourceRow(path, m_sourceRowsParent);
        m_sourceRows->insertWidget(at, separator);
        m_sourceRows->insertWidget(at + 1, row);
        separator->show();
        row->show();
    }
    if (!m_sourceRowsToBuild.isEmpty()) {
        // One batch per turn lets the event loop paint and take input in between. With two and a
        // half batches of folders, the first is built in rebuildSections(), the second on the
        // first turn and the rest, followed by the lower sections, on the second.
        QTimer::singleShot(0, this, [this, generation] { continueSections(generation); });
        return;
    }
    addTailSections();
}

void WorkspaceEditPanel::completeSections()
{
    const qint64 generation = m_sectionsGeneration;
    // Ends because each round takes paths from the queue and the round that empties it adds the
    // lower sections. No step in the loop starts a new build, so the number read above stays
    // valid.
    while (sectionsIncomplete())
        continueSections(generation);
}

// Adds what stands below the folder rows. It must come after the last batch, since the widgets are
// appended to the end of the layout.
void WorkspaceEditPanel::addTailSections()
{
    m_tailSectionsPending = false;
    const LayoutPassHold hold({m_content->layout()});
    const auto add = [this](QWidget *widget) {
        m_sections->addWidget(widget);
        widget->show();
    };
    add(panelSeparator(m_content));
    add(makeBaseSection(m_content));
    // The ignored section appears when there is a path to list or a list could not be loaded.
    // Releasing the last ignored path therefore makes the whole section go with the next rebuild.
    if (m_inputs.initialIgnoredDirectoriesLoadFailed || m_inputs.initialIgnoredFilesLoadFailed
        || !m_ignoredDirectories.isEmpty() || !m_ignoredFiles.isEmpty()) {
        add(panelSeparator(m_content));
        add(makeIgnoredSection(m_content));
    }
}

QWidget *WorkspaceEditPanel::folderTitle(const QString &path, QWidget *parent) const
{
    auto *title = new QWidget(parent);
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolGlyph(QStringLiteral("folder"), 20, PanelColors::accent(), QSize(24, 24), title));
    // Shows the last part of the path: "/home/docs" gives "docs". The root "/" has no last part,
    // so the path itself is shown and the title is not blank.
    auto *name = new ElidedLabel(QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(),
                                 Qt::ElideMiddle, title);
    name->setFont(PanelFonts::bodyEmphasis());
    setAuditLabelColor(name, PanelColors::textPrimary());
    row->addWidget(name, 1);
    return title;
}

QWidget *WorkspaceEditPanel::folderPath(const QString &path, QWidget *parent) const
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    // The 32 points are the 24 of the folder symbol plus the spacing of 8 in folderTitle(), so the
    // path lines up under the name.
    row->setContentsMargins(32, 0, 0, 0);
    auto *label = new ElidedLabel(PanelTexts::abbreviatingHome(path), Qt::ElideMiddle, holder);
    label->setObjectName(QStringLiteral("workspaceEditPanel.folderPath"));
    label->setFont(PanelFonts::caption());
    setAuditLabelColor(label, PanelColors::textSecondary());
    // The full path as help, not the abbreviation.
    label->setToolTip(path.toHtmlEscaped());
    row->addWidget(label, 1);
    return holder;
}

QWidget *WorkspaceEditPanel::makeMonitoredSection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("workspaceEditPanel.monitored"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new WorkspaceSectionDisclosure(panelText(PanelKey::monitoredDirectories), m_monitoredExpanded,
                                                  section);
    header->setObjectName(QStringLiteral("workspaceEditPanel.monitored.header"));
    connect(header, &QAbstractButton::clicked, this, [this] { setMonitoredExpanded(!m_monitoredExpanded); });
    column->addWidget(header);
    // The queue of later rows and the three pointers for them are set only while the section is
    // open, so a collapsed section leaves nothing to continue.
    if (m_monitoredExpanded) {
        auto *body = new QVBoxLayout;
        body->setSpacing(12);
        body->addWidget(makeAuditLabel(panelText(PanelKey::monitoredDirectoriesCaption), PanelFonts::caption(),
                                       PanelColors::textSecondary(), section, true));
        if (m_sourcePaths.isEmpty()) {
            auto *none = makeAuditLabel(panelText(PanelKey::noMonitoredDirectories), PanelFonts::body(),
                                        PanelColors::textSecondary(), section);
            none->setObjectName(QStringLiteral("workspaceEditPanel.noSources"));
            body->addWidget(none);
        }
        int rows = 0;
        for (const QString &path : std::as_const(m_sourcePaths)) {
            // Past the first batch the paths are queued in list order, and continueSections()
            // inserts them in that order above the add button.
            if (rows == sourceRowsAtOnce) {
                m_sourceRowsToBuild.append(path); // built on a later turn
                continue;
            }
            ++rows;
            body->addWidget(panelSeparator(section));
            body->addWidget(makeSourceRow(path, section));
        }
        auto *add = new DesignButton(DesignButton::Kind::Secondary,
                                     QStringLiteral("+ ") + panelText(PanelKey::addDirectory), 30, section);
        // Kept for the later batches, which need the layout to insert into, the parent for new
        // rows and the button that marks the place.
        m_sourceRows = body;
        m_sourceRowsParent = section;
        m_addSource = add;
        add->setObjectName(QStringLiteral("workspaceEditPanel.addSource"));
        // A little room over the measured text: the eliding of the face must never cut the title.
        add->setMinimumWidth(add->sizeHint().width() + 6);
        connect(add, &QAbstractButton::clicked, this, &WorkspaceEditPanel::addSourcePath);
        body->addWidget(add, 0, Qt::AlignLeft);
        column->addLayout(body);
    }
    // Stands outside the open part, so a failed change of file types is still visible after the
    // section is collapsed.
    if (m_sourceFileTypesSaveFailed) {
        auto *failed = makeAuditLabel(panelText(PanelKey::sourceFileTypesSaveFailed), PanelFonts::caption(),
                                      PanelColors::danger(), section, true);
        failed->setObjectName(QStringLiteral("workspaceEditPanel.fileTypesFailed"));
        column->addWidget(failed);
    }
    return section;
}

QWidget *WorkspaceEditPanel::makeSourceRow(const QString &path, QWidget *parent)
{
    const bool expanded = m_expandedSources.contains(path);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("workspaceEditPanel.source"));
    row->setProperty("path", path);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *disclosure = new WorkspaceSectionDisclosure(QString(), expanded, row);
    disclosure->setObjectName(QStringLiteral("workspaceEditPanel.source.disclosure"));
    disclosure->setContent(folderTitle(path, disclosure));
    // The path is captured as a copy, because the list it refers to may change while the row is
    // still on screen.
    connect(disclosure, &QAbstractButton::clicked, this, [this, path] { toggleSourceExpanded(path); });
    titles->addWidget(disclosure);
    auto *pathLine = folderPath(path, row);
    // A further 18 points to the right of the usual 32, as the title here sits inside a disclosure
    // button. The summary below uses the same sum, 50.
    pathLine->layout()->setContentsMargins(32 + 18, 0, 0, 0);
    titles->addWidget(pathLine);
    // A folder without an entry monitors every kind, which the summary and the picker expect as
    // none.
    const auto found = m_sourceFileTypes.constFind(path);
    const std::optional<QSet<FileType>> types =
        found == m_sourceFileTypes.constEnd() ? std::nullopt : std::optional<QSet<FileType>>(*found);
    // A collapsed row tells its file types in one line; an open one shows the picker below
    // instead, so the choice is never shown twice.
    if (!expanded) {
        auto *summary = makeAuditLabel(SourceFileTypesPicker::summary(types), PanelFonts::caption(),
                                       PanelColors::textSecondary(), row, true);
        summary->setObjectName(QStringLiteral("workspaceEditPanel.source.summary"));
        summary->setContentsMargins(50, 0, 0, 0);
        titles->addWidget(summary);
    }
    top->addLayout(titles, 1);
    auto *stop = panelSymbolButton(QStringLiteral("xmark"), 12, PanelColors::textSecondary(), 28,
                                   panelText(PanelKey::removeMonitoredDirectoryHelp), row);
    stop->setObjectName(QStringLiteral("workspaceEditPanel.source.remove"));
    // Replaces the accessible name that panelSymbolButton() took from the help; the tool tip keeps
    // the longer text.
    stop->setAccessibleName(panelText(PanelKey::removeMonitoring));
    connect(stop, &QAbstractButton::clicked, this, [this, path] { removeSourcePath(path); });
    top->addWidget(stop, 0, Qt::AlignTop);
    column->addLayout(top);
    if (expanded) {
        // The picker shows a fixed selection. A choice goes to selectSourceFileTypes(), whose
        // rebuild replaces this row with a new picker.
        column->addWidget(new SourceFileTypesPicker(
            types, [this, path](const QSet<FileType> &chosen) { selectSourceFileTypes(path, chosen); }, row));
    }
    return row;
}

QWidget *WorkspaceEditPanel::makeBaseSection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("workspaceEditPanel.base"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new WorkspaceSectionDisclosure(panelText(PanelKey::baseDirectory), m_baseExpanded, section);
    header->setObjectName(QStringLiteral("workspaceEditPanel.base.header"));
    connect(header, &QAbstractButton::clicked, this, [this] { setBaseExpanded(!m_baseExpanded); });
    column->addWidget(header);
    // Collapsed, the section is the header alone; the folder in use is not looked up.
    if (!m_baseExpanded)
        return section;
    auto *body = new QVBoxLayout;
    body->setSpacing(12);
    body->addWidget(makeAuditLabel(panelText(PanelKey::baseDirectoryCaption), PanelFonts::caption(),
                                   PanelColors::textSecondary(), section, true));
    if (const std::optional<QString> inUse = folderInUse()) {
        auto *folder = new QVBoxLayout;
        folder->setSpacing(2);
        auto *title = folderTitle(*inUse, section);
        title->setObjectName(QStringLiteral("workspaceEditPanel.base.folder"));
        title->setProperty("path", *inUse);
        folder->addWidget(title);
        folder->addWidget(folderPath(*inUse, section));
        body->addLayout(folder);
    } else {
        auto *none = makeAuditLabel(panelText(PanelKey::noSourceDirectory), PanelFonts::body(),
                                    PanelColors::textSecondary(), section);
        none->setObjectName(QStringLiteral("workspaceEditPanel.base.none"));
        body->addWidget(none);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *change = new DesignButton(DesignButton::Kind::Secondary, panelText(PanelKey::change), 30, section);
    change->setObjectName(QStringLiteral("workspaceEditPanel.base.change"));
    connect(change, &QAbstractButton::clicked, this, &WorkspaceEditPanel::pickBaseDir);
    buttons->addWidget(change);
    // Offered only while the panel holds a folder of its own, including one that
    // fixBaseDirFromInitial() has filled in. On the default there is nothing to restore.
    if (m_baseDir) {
        auto *restore = new DesignButton(DesignButton::Kind::Secondary, panelText(PanelKey::restoreDefault), 30, section);
        restore->setObjectName(QStringLiteral("workspaceEditPanel.base.restore"));
        restore->setToolTip(PanelTexts::restoreDefaultHelp(m_inputs.initialDefaultBaseDir).toHtmlEscaped());
        // None asks the store to drop the chosen folder; folderInUse() then falls back to the
        // default.
        connect(restore, &QAbstractButton::clicked, this, [this] { setBaseDir(std::nullopt); });
        buttons->addWidget(restore);
    }
    buttons->addStretch(1);
    body->addLayout(buttons);
    column->addLayout(body);
    return section;
}

QWidget *WorkspaceEditPanel::makeIgnoredSection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("workspaceEditPanel.ignored"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto warning = [&](PanelKey key, const char *name) {
        auto *line = makeAuditLabel(panelText(key), PanelFonts::caption(), PanelColors::warn(), section, true);
        line->setObjectName(QString::fromLatin1(name));
        column->addWidget(line);
    };
    // One unreadable list is enough to leave out the header, the counts and both lists, so that a
    // partial count is not taken for the whole. Each failed list gets its own warning, and both
    // can appear.
    if (m_inputs.initialIgnoredDirectoriesLoadFailed || m_inputs.initialIgnoredFilesLoadFailed) {
        // The rules may still be in force although they cannot be listed.
        column->addWidget(makeAuditLabel(panelText(PanelKey::ignored), PanelFonts::caption(),
                                         PanelColors::textTertiary(), section));
        if (m_inputs.initialIgnoredDirectoriesLoadFailed)
            warning(PanelKey::ignoredDirectoriesLoadFailed, "workspaceEditPanel.ignored.directoriesUnreadable");
        if (m_inputs.initialIgnoredFilesLoadFailed)
            warning(PanelKey::ignoredFilesLoadFailed, "workspaceEditPanel.ignored.filesUnreadable");
        return section;
    }
    auto *header = new WorkspaceSectionDisclosure(panelText(PanelKey::ignored), m_ignoredExpanded, section);
    header->setObjectName(QStringLiteral("workspaceEditPanel.ignored.header"));
    connect(header, &QAbstractButton::clicked, this, [this] { setIgnoredExpanded(!m_ignoredExpanded); });
    column->addWidget(header);
    // Placed before the test for the open state, so the counts show in the collapsed section too.
    auto *counts = makeAuditLabel(PanelTexts::ignoredCounts(m_ignoredDirectories.size(), m_ignoredFiles.size()),
                                  PanelFonts::caption(), PanelColors::textSecondary(), section);
    counts->setObjectName(QStringLiteral("workspaceEditPanel.ignored.counts"));
    column->addWidget(counts);
    if (!m_ignoredExpanded)
        return section;
    column->addSpacing(6);
    const auto subheading = [&](PanelKey key) {
        column->addWidget(makeAuditLabel(panelText(key), PanelFonts::caption(), PanelColors::textTertiary(), section));
    };
    // An empty list has neither a subheading nor a list widget, so a space that ignores only files
    // shows nothing about folders.
    if (!m_ignoredDirectories.isEmpty()) {
        subheading(PanelKey::ignoredDirectories);
        column->addWidget(makeIgnoredList(m_ignoredDirectories, panelText(PanelKey::removeIgnoredDirectoryHelp), true,
                                          section));
    }
    // Follows the folder list and comes before the files, so it is plain which removal failed. It
    // shows only while the section is open.
    if (m_ignoredDirectoryRemovalFailed)
        warning(PanelKey::removeIgnoredDirectoryFailed, "workspaceEditPanel.ignored.directoryReleaseFailed");
    if (!m_ignoredFiles.isEmpty()) {
        subheading(PanelKey::ignoredFiles);
        column->addWidget(makeIgnoredList(m_ignoredFiles, panelText(PanelKey::removeIgnoredFileHelp), false, section));
    }
    if (m_ignoredFileRemovalFailed)
        warning(PanelKey::removeIgnoredFileFailed, "workspaceEditPanel.ignored.fileReleaseFailed");
    return section;
}

QWidget *WorkspaceEditPanel::makeIgnoredList(const QStringList &paths, const QString &help, bool directories,
                                             QWidget *parent)
{
    auto *list = new WorkspaceIgnoredPathList(paths, help, parent);
    list->setObjectName(directories ? QStringLiteral("workspaceEditPanel.ignored.directories")
                                    : QStringLiteral("workspaceEditPanel.ignored.files"));
    // Both kinds share one list widget, and the captured flag sends a release to the matching
    // removal. Those methods take the path by value, so it outlasts the signal and the row that
    // sent it.
    connect(list, &WorkspaceIgnoredPathList::releaseRequested, this, [this, directories](const QString &path) {
        if (directories)
            removeIgnoredDirectory(path);
        else
            removeIgnoredFile(path);
    });
    return list;
}

} // namespace zelvo
