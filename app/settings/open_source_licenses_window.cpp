/*
 * Shows the bundled licence notices in a two-pane window and keeps one shared instance of it for
 * the process. A change of the list's current row drives everything: the entry's notice is read,
 * name and version are set, and the text goes to the pane either at once or as a document built on
 * a worker thread. A generation number ties each worker result to the selection that asked for it,
 * so a late one is dropped on the GUI thread. Without usable entries most widgets are never made,
 * and their pointers in the shared parts struct stay null. Colours are applied at the end of
 * construction and again on each appearance change.
 */
#include "app/settings/open_source_licenses_window.h"

#include "kit/base/named_pools.h"
#include "kit/notices/open_source_license_copy.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

namespace zelvo {
namespace {

// These stay in the source language here; the static text functions look them up through the
// current text context on each call, so the literal is the lookup key and must match the
// translation entry.
constexpr const char *licensesTitleText = QT_TRANSLATE_NOOP("Kit", "开源许可");
constexpr const char *licensesFailureText = QT_TRANSLATE_NOOP("Kit", "无法读取此许可文本。请重新安装 Zelvo Rozidedor。");
constexpr const char *licensesFooterText = QT_TRANSLATE_NOOP("Kit", "许可原文随应用附带，可离线查看。");
constexpr const char *licensesThanksText = QT_TRANSLATE_NOOP("Kit", "感谢这些开源项目。");

// Item data slots: `select` finds a row by the id, and the delegate reads the version for its
// second line.
constexpr int licensesIdRole = Qt::UserRole;
constexpr int licensesVersionRole = Qt::UserRole + 1;
constexpr int licensesRowPadding = 8;
constexpr int licensesRowSpacing = 4;
/// Up to this many characters a notice goes into the text pane at once; a longer one is made into a document on a
/// worker, because splitting it into blocks would hold the GUI thread for more than a frame.
constexpr qsizetype licensesInlineTextLimit = 32 * 1024;

// The pool is made on first use and shared by all windows. Queued jobs are not cancelled when the
// selection moves on; an outdated document is still built in full and then discarded in
// `adoptDocument`.
QThreadPool &licensesDocumentPool()
{
    // One thread: a newer selection's document simply follows an older one.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("license-documents"), QThread::NormalPriority, 1);
    return pool;
}

/// The document of a notice as the text pane shows it, made on the calling thread and handed to `target`.
QTextDocument *licensesMakeDocument(const QString &text, const QFont &font, QThread *target)
{
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    auto *document = new QTextDocument();
    document->setUndoRedoEnabled(false);
    // `QPlainTextEdit` accepts only documents whose layout is a `QPlainTextDocumentLayout`, so it
    // is installed here, before the text is set. Font and zero margin match the pane's own
    // document, so long and short notices look alike.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    document->setPlainText(text);
    // This must come last: it has to be called from the thread that owns the document, and
    // afterwards the worker may no longer touch it. The caller gets the pointer and has to delete
    // it or give it an owner.
    document->moveToThread(target);
    return document;
}

/// A row of the list: the name in the body font over the version in the caption font; the selected row in the
/// accent colour on a soft accent rounded rectangle.
class LicenseRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class's painting is not called, so the highlight and the two texts drawn here are
    // all the delegate paints. The appearance is read on each paint, so `refreshColors` has no
    // colours to hand over.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        namespace C = DesignTokens::Colors;
        const Appearance appearance = currentAppearance();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // Half of the spacing is left free above and below, so neighbouring highlights stand 4
        // pixels apart, 2 from each row.
        const QRectF box = QRectF(option.rect).adjusted(0, licensesRowSpacing / 2.0, 0, -licensesRowSpacing / 2.0);
        // The view uses the same painter for other rows, so hint, font and pen are put back by the
        // restore at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            painter->fillPath(path, C::accentSoft().resolve(appearance));
        }
        const QRectF text = box.adjusted(licensesRowPadding, licensesRowPadding, -licensesRowPadding, -licensesRowPadding);
        const QFont &nameFont = DesignTokens::Fonts::body();
        const QFont &versionFont = DesignTokens::Fonts::caption();
        const int nameHeight = QFontMetrics(nameFont).height();
        painter->setFont(nameFont);
        painter->setPen(selected ? C::accent().resolve(appearance) : C::textPrimary().resolve(appearance));
        const QString name = QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                               int(text.width()));
        painter->drawText(QRectF(text.left(), text.top(), text.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          name);
        painter->setFont(versionFont);
        painter->setPen(selected ? C::accent().resolve(appearance) : C::textSecondary().resolve(appearance));
        const QString version = QFontMetrics(versionFont).elidedText(index.data(licensesVersionRole).toString(),
                                                                     Qt::ElideRight, int(text.width()));
        painter->drawText(QRectF(text.left(), text.top() + nameHeight + licensesRowSpacing, text.width(),
                                 QFontMetrics(versionFont).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, version);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Must agree with the geometry in `paint`. With fonts 17 and 13 high this gives 16 + 17 +
        // 4 + 13 + 4 = 54; painting takes off 4 for the gap and 16 for the padding, leaving 34,
        // which is exactly 17 + 4 + 13.
        const int height = 2 * licensesRowPadding + QFontMetrics(DesignTokens::Fonts::body()).height()
                           + licensesRowSpacing + QFontMetrics(DesignTokens::Fonts::caption()).height()
                           + licensesRowSpacing;
        return {option.rect.width(), height};
    }
};

QFrame *licensesDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    // A plain frame line is drawn in the palette's `WindowText` colour, which is how
    // `refreshColors` tints the dividers.
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("licenses.divider"));
    return line;
}

QLabel *licensesLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Names and versions come from the catalog, so they are shown literally and never interpreted
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The widget pointers do not own anything; the widgets belong to their Qt parents. `list`, `pane`,
// `name`, `versionLine`, `thanks` and `text` are set only when there are entries, so code that can
// run without them must check for null. `failure` and `footer` are set in both cases.
struct OpenSourceLicensesWindow::Parts
{
    std::optional<OpenSourceLicenseCatalog> catalog;
    QString licenseText;
    QListWidget *list = nullptr;
    QWidget *pane = nullptr;
    QLabel *name = nullptr;
    QLabel *versionLine = nullptr;
    QLabel *thanks = nullptr;
    QPlainTextEdit *text = nullptr;
    QLabel *failure = nullptr;
    QLabel *footer = nullptr;
    QList<QFrame *> dividers;
    /// The selection whose text the pane shows or waits for; a document made for an older one is dropped.
    quint64 textGeneration = 0;
    // True from the moment a long notice is handed to the worker until its document is adopted or
    // a short notice replaces it.
    bool textPending = false;
    /// The document installed in the text pane by `adoptDocument`, owned here.
    QPointer<QTextDocument> adopted;

    // Rows are appended in catalog order and never sorted, so the row number is also the index
    // into `entries`. The pointer leads into `catalog`, which is not changed after construction.
    const OpenSourceLicenseCatalog::Entry *selected() const
    {
        if (!catalog || !list || list->currentRow() < 0)
            return nullptr;
        return &catalog->entries.at(list->currentRow());
    }
};

OpenSourceLicensesWindow::OpenSourceLicensesWindow(std::optional<OpenSourceLicenseCatalog> catalog, QWidget *parent)
    : QWidget(parent, Qt::Window), m_parts(std::make_unique<Parts>())
{
    Parts &parts = *m_parts;
    parts.catalog = std::move(catalog);
    setWindowTitle(title());
    setObjectName(QStringLiteral("licenses.window"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *main = new QStackedWidget(this);
    column->addWidget(main, 1);

    parts.failure = licensesLabel(DesignTokens::Fonts::body(), main);
    parts.failure->setObjectName(QStringLiteral("licenses.failure"));
    parts.failure->setText(failureText());
    parts.failure->setAlignment(Qt::AlignCenter);
    parts.failure->setContentsMargins(16, 16, 16, 16);

    // A missing catalog and an empty one are treated alike: no list or pane is built, and the
    // failure label becomes the only page.
    if (parts.catalog && !parts.catalog->entries.isEmpty()) {
        auto *split = new QWidget(main);
        auto *row = new QHBoxLayout(split);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        parts.list = new QListWidget(split);
        parts.list->setObjectName(QStringLiteral("licenses.list"));
        parts.list->setFixedWidth(listWidth);
        parts.list->setFrameShape(QFrame::NoFrame);
        parts.list->setItemDelegate(new LicenseRowDelegate(parts.list));
        parts.list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        parts.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        parts.list->setSelectionMode(QAbstractItemView::SingleSelection);
        parts.list->setAttribute(Qt::WA_MacShowFocusRect, false);
        parts.list->setContentsMargins(12, 12, 12, 12);
        for (const auto &entry : parts.catalog->entries) {
            auto *item = new QListWidgetItem(entry.name, parts.list);
            item->setData(licensesIdRole, entry.id);
            item->setData(licensesVersionRole, entry.version);
            item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("licenses.dependency.") + entry.id);
            item->setToolTip(entry.name.toHtmlEscaped());
        }
        row->addWidget(parts.list);
        parts.dividers.append(licensesDivider(Qt::Vertical, split));
        row->addWidget(parts.dividers.last());

        parts.pane = new QWidget(split);
        auto *pane = new QVBoxLayout(parts.pane);
        pane->setContentsMargins(16, 16, 16, 16);
        pane->setSpacing(12);
        parts.name = licensesLabel(DesignTokens::Fonts::panelTitle(), parts.pane);
        parts.name->setObjectName(QStringLiteral("licenses.name"));
        parts.versionLine = licensesLabel(DesignTokens::Fonts::caption(), parts.pane);
        parts.versionLine->setObjectName(QStringLiteral("licenses.versionLine"));
        parts.thanks = licensesLabel(DesignTokens::Fonts::caption(), parts.pane);
        parts.thanks->setText(thanksText());
        parts.text = new QPlainTextEdit(parts.pane);
        parts.text->setObjectName(QStringLiteral("licenses.originalText"));
        parts.text->setReadOnly(true);
        // Set after `setReadOnly`, which replaces the interaction flags; in the other order,
        // selecting by keyboard would be lost.
        parts.text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        parts.text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The notice wraps at the pane's width; the width a layout may have counted before it knew the pane's (when a
        // prepared document is installed) must not offer a sideways scroll.
        parts.text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        parts.text->setFrameShape(QFrame::NoFrame);
        parts.text->setFont(DesignTokens::Fonts::body());
        parts.text->document()->setDocumentMargin(0);
        pane->addWidget(parts.name);
        pane->addWidget(parts.versionLine);
        pane->addWidget(parts.thanks);
        pane->addWidget(parts.text, 1);
        row->addWidget(parts.pane, 1);
        main->addWidget(split);

        // Connected before the first row is chosen, so that choosing it already loads its notice.
        // `reloadText` uses the pane, the labels and the text widget, so they all have to exist by
        // now.
        connect(parts.list, &QListWidget::currentRowChanged, this, [this] { reloadText(); });
        parts.list->setCurrentRow(0);
    } else {
        // Keeps `licenseText()` in step with the label on screen when no entry can be read.
        parts.licenseText = failureText();
    }
    main->addWidget(parts.failure);
    // With entries, the split view was added first and is page 0, with the failure label behind
    // it; otherwise the label is looked up by its own index.
    main->setCurrentIndex(parts.list ? 0 : main->indexOf(parts.failure));

    parts.dividers.append(licensesDivider(Qt::Horizontal, this));
    column->addWidget(parts.dividers.last());
    parts.footer = licensesLabel(DesignTokens::Fonts::caption(), this);
    parts.footer->setObjectName(QStringLiteral("licenses.footer"));
    parts.footer->setText(footerText());
    parts.footer->setContentsMargins(12, 12, 12, 12);
    column->addWidget(parts.footer);

    setMinimumSize(600, 440);
    resize(720, 560);
    // Uses the size set just above, so `resize` has to come first. On an available area of 1440 by
    // 900 at the origin, the centres are (719, 449) and (359, 279), which puts the window at (360,
    // 170).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Without a monitor, the colours set in the next step simply stay. The window is the
    // connection's context, so the connection ends with it.
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] { refreshColors(); });
    // Runs after all labels and dividers exist, since it colours those it finds in the parts
    // struct.
    refreshColors();
}

// Defined here because the header only declares `Parts`, and `unique_ptr` needs the complete type
// to delete it.
OpenSourceLicensesWindow::~OpenSourceLicensesWindow() = default;

std::optional<QString> OpenSourceLicensesWindow::selection() const
{
    if (const auto *entry = m_parts->selected())
        return entry->id;
    return std::nullopt;
}

void OpenSourceLicensesWindow::select(const QString &id)
{
    // Nothing can be selected when no list was built. An unknown id also leaves the current
    // selection as it is.
    if (!m_parts->list)
        return;
    for (int row = 0; row < m_parts->list->count(); ++row) {
        if (m_parts->list->item(row)->data(licensesIdRole).toString() == id) {
            // Goes through the same signal as a click, so the notice is loaded by `reloadText` and
            // not here.
            m_parts->list->setCurrentRow(row);
            return;
        }
    }
}

QString OpenSourceLicensesWindow::licenseText() const
{
    // Holds the full text as soon as it has been read, even while the pane is still empty and
    // waiting for its document.
    return m_parts->licenseText;
}

QString OpenSourceLicensesWindow::title()
{
    return KitTextContext::current().text(licensesTitleText);
}

QString OpenSourceLicensesWindow::failureText()
{
    return KitTextContext::current().text(licensesFailureText);
}

QString OpenSourceLicensesWindow::footerText()
{
    return KitTextContext::current().text(licensesFooterText);
}

QString OpenSourceLicensesWindow::thanksText()
{
    return KitTextContext::current().text(licensesThanksText);
}

QList<const char *> OpenSourceLicensesWindow::sourceTexts()
{
    // A text added to the constants above has to be added here by hand as well.
    return {licensesTitleText, licensesFailureText, licensesFooterText, licensesThanksText};
}

// Called only from the list's signal, so the pane and its widgets are known to exist.
void OpenSourceLicensesWindow::reloadText()
{
    Parts &parts = *m_parts;
    const OpenSourceLicenseCatalog::Entry *entry = parts.selected();
    parts.pane->setVisible(entry != nullptr);
    if (!entry) {
        parts.licenseText = failureText();
        return;
    }
    // Read afresh on every change: nothing is cached.
    try {
        parts.licenseText = parts.catalog->text(*entry);
    } catch (const OpenSourceLicenseError &) {
        // An unreadable notice does not hide the entry: name and version are still set below, and
        // the failure text takes the notice's place. Other exception types pass through.
        parts.licenseText = failureText();
    }
    parts.name->setText(entry->name);
    parts.versionLine->setText(entry->version + QStringLiteral(" · ") + OpenSourceLicenseCopy::licenseType(entry->license));
    showLicenseText();
    // Brings a row chosen by `select` into view; a row that is already visible does not move.
    parts.list->scrollToItem(parts.list->currentItem(), QAbstractItemView::EnsureVisible);
}

void OpenSourceLicensesWindow::showLicenseText()
{
    Parts &parts = *m_parts;
    // Counted up for short notices too. Say a long notice gets 1 and the user then picks a short
    // one, which gets 2: the long document arrives with 1, does not match, and is deleted instead
    // of replacing the short text.
    const quint64 generation = ++parts.textGeneration;
    // The limit itself is still inline: 32768 characters are set directly, 32769 go to the worker.
    if (parts.licenseText.size() <= licensesInlineTextLimit) {
        parts.textPending = false;
        parts.text->setPlainText(parts.licenseText);
        return;
    }
    // Meanwhile the pane is empty rather than showing the previous entry's notice under this entry's name.
    parts.textPending = true;
    parts.text->setPlainText(QString());
    QPointer<OpenSourceLicensesWindow> self(this);
    QThread *guiThread = thread();
    QThreadPool &pool = licensesDocumentPool();
    // The job gets its own copies of text and font, and the GUI thread's pointer taken beforehand,
    // so the worker never reaches into the window or its parts.
    NamedPools::start(pool, [self, generation, guiThread, text = parts.licenseText, font = parts.text->font()] {
        QTextDocument *document = licensesMakeDocument(text, font, guiThread);
        // The window is looked at only on its own thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, document] {
                // The window may have been destroyed while the job ran, which is why the call is
                // posted to the application object and not to the window. The document already
                // belongs to this thread, so it can be deleted here.
                if (!self) {
                    delete document;
                    return;
                }
                self->adoptDocument(document, generation);
            },
            Qt::QueuedConnection);
    });
}

// Takes over the document in either case: it is deleted when outdated, otherwise the window
// becomes its parent.
void OpenSourceLicensesWindow::adoptDocument(QTextDocument *document, quint64 generation)
{
    Parts &parts = *m_parts;
    if (generation != parts.textGeneration) {
        delete document;
        return;
    }
    document->setParent(this);
    // Remembered before `adopted` is overwritten. `setDocument` does not delete a document owned
    // by the window, so without this each long notice would stay in memory until the window goes.
    QPointer<QTextDocument> previous = parts.adopted;
    parts.text->setDocument(document);
    parts.text->moveCursor(QTextCursor::Start);
    parts.adopted = document;
    parts.textPending = false;
    // Deleted only now that the editor has switched to the new document. For the first long notice
    // the pointer is null and this does nothing.
    delete previous.data();
}

bool OpenSourceLicensesWindow::isTextPending() const
{
    return m_parts->textPending;
}

QString OpenSourceLicensesWindow::shownText() const
{
    // Empty when there is no text pane, and also while a long notice is pending.
    return m_parts->text ? m_parts->text->toPlainText() : QString();
}

void OpenSourceLicensesWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Closing only hides the window, as it is not set to be deleted on close; the selection is
        // still there at the next opening.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpenSourceLicensesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Gives the list the keyboard at each showing, so the arrow keys move through the entries
    // straight away.
    if (m_parts->list)
        m_parts->list->setFocus(Qt::OtherFocusReason);
}

void OpenSourceLicensesWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::Colors::canvasBackground().resolved());
}

void OpenSourceLicensesWindow::refreshColors()
{
    namespace C = DesignTokens::Colors;
    const Appearance appearance = currentAppearance();
    const QColor background = C::canvasBackground().resolve(appearance);
    const QColor primary = C::textPrimary().resolve(appearance);
    const QColor secondary = C::textSecondary().resolve(appearance);
    QPalette palette = this->palette();
    // Set on the window and inherited by its children: `Base` is the background of the list and
    // the text pane, `Window` that of the other widgets.
    for (const auto role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, background);
    for (const auto role : {QPalette::WindowText, QPalette::Text})
        palette.setColor(role, primary);
    palette.setColor(QPalette::Highlight, C::accentSoft().resolve(appearance));
    // Text selected in the notice keeps its normal colour, because the highlight behind it is only
    // the soft accent.
    palette.setColor(QPalette::HighlightedText, primary);
    setPalette(palette);
    // A copy of the finished palette, so the quieter labels differ from the window only in their
    // text colour. Having their own palette, they no longer take that colour from the window and
    // must be set again on each change.
    QPalette quiet = palette;
    quiet.setColor(QPalette::WindowText, secondary);
    for (QLabel *label : {m_parts->versionLine, m_parts->thanks, m_parts->footer}) {
        // `versionLine` and `thanks` are null when the window shows only its failure text.
        if (label)
            label->setPalette(quiet);
    }
    QPalette line = palette;
    line.setColor(QPalette::WindowText, C::hairline().resolve(appearance));
    for (QFrame *divider : m_parts->dividers)
        divider->setPalette(line);
    update();
}

// The first call creates a widget, so it needs a running `QApplication` and the GUI thread. The
// controller is never deleted, so the window is not torn down after the application object at
// exit.
OpenSourceLicensesWindowController &OpenSourceLicensesWindowController::shared()
{
    // Kept for the life of the process (the window is hidden, never destroyed, when closed).
    static auto *const controller
        = new OpenSourceLicensesWindowController(OpenSourceLicenseCatalog::applicationResourceFolder());
    return *controller;
}

OpenSourceLicensesWindowController::OpenSourceLicensesWindowController(const QString &resourceFolder)
{
    std::optional<OpenSourceLicenseCatalog> catalog;
    try {
        catalog = OpenSourceLicenseCatalog::bundled(resourceFolder);
    } catch (const OpenSourceLicenseError &) {
        // The window then shows its failure text; nothing to retry while the process runs.
    }
    // After a caught error the catalog is still empty, and the window is built all the same, so
    // `window()` is not null.
    m_window = std::make_unique<OpenSourceLicensesWindow>(std::move(catalog));
}

OpenSourceLicensesWindowController::~OpenSourceLicensesWindowController() = default;

void OpenSourceLicensesWindowController::showWindow()
{
    // Showing comes first, since a hidden window cannot be activated. When it is already open,
    // `show` changes nothing and the next two calls bring it forward.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

OpenSourceLicensesWindow *OpenSourceLicensesWindowController::window() const
{
    // The controller keeps ownership; callers must not delete the window.
    return m_window.get();
}

} // namespace zelvo
