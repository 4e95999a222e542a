/*
 * Shows a list of files with check boxes in a dialog and hands what the user does to a
 * FilePreservationSheetModel, which holds the rows, the selection, the outcome texts and the busy
 * flag. Clicks and the space key go through toggleRow to the sheet, and the sheet's signals come
 * back either to the list model, for single rows, or to refreshState, for the widgets around the
 * list. The list model keeps no copy of the rows: it and the delegate translate a view row into a
 * candidate index and read the sheet each time. Loading begins as the last step of the dialog's
 * constructor, when the widgets and connections exist.
 */
#include "app/settings/file_preservation_view.h"

#include "app/window/design_button.h"
#include "kit/import/external_import_localization.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {
namespace {

using PreservationText = ExternalImportLocalization::Key;

constexpr int preservationInset = 16;
// Used between the parts of the dialog and also as the padding of a list row, where half of it
// lies above the text and half below.
constexpr int preservationSpacing = 12;
constexpr int preservationLineSpacing = 4;
constexpr int preservationToggleGap = 8;
constexpr qreal preservationDisabledOpacity = 0.45;

QString preservationText(PreservationText key)
{
    return ExternalImportLocalization::text(key);
}

/// The lines of one candidate's row, top to bottom.
QStringList preservationRowLines(const FilePreservationSheetModel &sheet, int candidateIndex)
{
    const FilePreservationSheetModel::Candidate &candidate = sheet.candidateAt(candidateIndex);
    const QString &path = candidate.reference.currentPath;
    // Name and path are there for every row, so a row has at least two lines. The list model
    // counts on this when it takes 2 as the line count of a row it has not recorded.
    QStringList lines{QFileInfo(path).fileName(), path};
    // Not exclusive with the outcome line below: an unreadable file that also has a message gets
    // four lines, with the missing line third.
    if (!candidate.isReadable)
        lines.append(preservationText(PreservationText::Missing));
    if (const std::optional<QString> message = sheet.message(candidate.id()))
        lines.append(*message);
    return lines;
}

} // namespace

/// The shown rows of the sheet, as a list model whose rows the delegate draws from the sheet itself.
class FilePreservationListModel final : public QAbstractListModel
{
public:
    FilePreservationListModel(FilePreservationSheetModel &sheet, QObject *parent) : QAbstractListModel(parent), m_sheet(sheet)
    {
        connect(&sheet, &FilePreservationSheetModel::rowsReset, this, [this] {
            // The sheet has already replaced its rows when the signal arrives, and nothing is
            // stored here, so the reset has no work between begin and end. It makes the view drop
            // its indexes and ask for the rows again.
            beginResetModel();
            endResetModel();
        });
        connect(&sheet, &FilePreservationSheetModel::rowChanged, this, [this](int candidateIndex) {
            // The signal carries an index into the candidates, while the view counts shown rows. A
            // candidate hidden by the filter gives -1 and needs no repaint.
            const int row = visibleRowOf(candidateIndex);
            if (row < 0)
                return;
            // An outcome line makes the row taller: the list lays its rows out again.
            const int lines = int(preservationRowLines(m_sheet, candidateIndex).size());
            // Example: a readable file starts with 2 lines, so ticking it only repaints. A failure
            // text makes it 3, which is recorded and causes a new layout; the next change with 3
            // lines only repaints again. An unreadable file has 3 lines from the start and takes
            // the layout path once, at its first change.
            if (lines != m_lineCounts.value(candidateIndex, 2)) {
                m_lineCounts.insert(candidateIndex, lines);
                // Only heights change, not the order or number of rows, so no persistent index has
                // to be moved between the two signals.
                Q_EMIT layoutAboutToBeChanged();
                Q_EMIT layoutChanged();
            } else {
                // The height is the same, so repainting this one row is enough and the layout is
                // left alone.
                Q_EMIT dataChanged(index(row), index(row));
            }
        });
    }

    int rowCount(const QModelIndex &parent) const override
    {
        // A flat list: a row has no children, so a valid parent answers 0.
        return parent.isValid() ? 0 : int(m_sheet.visibleRows().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        const int candidateIndex = m_sheet.visibleRows()[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return QFileInfo(m_sheet.candidateAt(candidateIndex).reference.currentPath).fileName();
        if (role == Qt::ToolTipRole)
            return m_sheet.candidateAt(candidateIndex).reference.currentPath.toHtmlEscaped();
        // For readers of the model only. The delegate paints its box from the sheet, and flags()
        // offers no user-checkable item, so a tick changes through FilePreservationView::toggleRow
        // and not through setData.
        if (role == Qt::CheckStateRole)
            return m_sheet.isSelected(m_sheet.candidateAt(candidateIndex).id()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const int candidateIndex = m_sheet.visibleRows()[size_t(index.row())];
        // Enabled is computed on each call because it depends on the sheet's busy state as well as
        // on the row itself.
        return m_sheet.isRowEnabled(candidateIndex) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsSelectable;
    }

    // The row is not checked: it must lie within the sheet's current visible rows.
    int candidateIndexAt(int row) const { return m_sheet.visibleRows()[size_t(row)]; }

private:
    int visibleRowOf(int candidateIndex) const
    {
        const std::vector<int> &rows = m_sheet.visibleRows();
        // The binary search needs ascending rows, which holds because they are candidate indexes
        // in the store's order. With rows 1, 4, 7, candidate 4 gives row 1; candidate 5 stops at
        // 7, which is not equal, and gives -1.
        const auto found = std::lower_bound(rows.cbegin(), rows.cend(), candidateIndex);
        return found != rows.cend() && *found == candidateIndex ? int(found - rows.cbegin()) : -1;
    }

    FilePreservationSheetModel &m_sheet;
    // The line count last laid out, by candidate index. An entry is written when a count differs
    // from the one known; a missing entry stands for 2.
    QHash<int, int> m_lineCounts;
};

namespace {

/// One row: a check box at the top left, then the file name in the body font, the path, and the missing and
/// outcome lines in the caption font; a disabled row is drawn faded.
class PreservationRowDelegate final : public QStyledItemDelegate
{
public:
    PreservationRowDelegate(const FilePreservationSheetModel &sheet, const FilePreservationListModel &rows,
                            QObject *parent)
        : QStyledItemDelegate(parent), m_sheet(sheet), m_rows(rows)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        namespace C = DesignTokens::Colors;
        const int candidateIndex = m_rows.candidateIndexAt(index.row());
        const QStringList lines = preservationRowLines(m_sheet, candidateIndex);
        const bool enabled = m_sheet.isRowEnabled(candidateIndex);
        const Appearance appearance = currentAppearance();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();

        // The view paints its rows with one painter. Without save and restore, the opacity, font
        // and pen of this row would carry over to the next, and one disabled row would fade those
        // after it.
        painter->save();
        if (!enabled)
            painter->setOpacity(preservationDisabledOpacity);
        // Half the spacing at the top and half at the bottom, 6 and 6 pixels, so the text of
        // neighbouring rows is 12 apart. sizeHint adds the same 12.
        const QRect box = option.rect.adjusted(0, preservationSpacing / 2, 0, -preservationSpacing / 2);
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
        const int indicatorHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
        const QFontMetrics nameMetrics(DesignTokens::Fonts::body());
        QStyleOptionButton check;
        check.rect = QRect(box.left(), box.top() + (nameMetrics.height() - indicatorHeight) / 2, indicator,
                           indicatorHeight);
        check.state = (m_sheet.isSelected(m_sheet.candidateAt(candidateIndex).id()) ? QStyle::State_On
                                                                                      : QStyle::State_Off)
                      | (enabled ? QStyle::State_Enabled : QStyle::State_None);
        check.palette = option.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);

        const int left = box.left() + indicator + preservationToggleGap;
        // A very narrow row would make this negative, so it stops at 0.
        const int width = std::max(0, box.right() - left);
        int top = box.top();
        for (int line = 0; line < lines.size(); ++line) {
            const QFont &font = line == 0 ? DesignTokens::Fonts::body() : DesignTokens::Fonts::caption();
            const QFontMetrics metrics(font);
            painter->setFont(font);
            painter->setPen(C::textPrimary().resolve(appearance));
            // The path loses its middle, so that both its beginning and the file name at its end
            // stay readable; the other lines are cut at their end.
            const Qt::TextElideMode elide = line == 1 ? Qt::ElideMiddle : Qt::ElideRight;
            painter->drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(lines[line], elide, width));
            top += metrics.height() + preservationLineSpacing;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Must add up to what paint() draws. With a body line of 20 and caption lines of 16, three
        // lines need 20 + 2 * (16 + 4) + 12 = 72. A change to the fonts or gaps in one of the two
        // methods has to be made in the other, or text is cut off.
        const int lines = int(preservationRowLines(m_sheet, m_rows.candidateIndexAt(index.row())).size());
        const int body = QFontMetrics(DesignTokens::Fonts::body()).height();
        const int caption = QFontMetrics(DesignTokens::Fonts::caption()).height();
        const int height = body + (lines - 1) * (caption + preservationLineSpacing) + preservationSpacing;
        return {option.rect.width(), height};
    }

private:
    const FilePreservationSheetModel &m_sheet;
    const FilePreservationListModel &m_rows;
};

QLabel *makePreservationLabel(const QString &text, const QFont &font, QWidget *parent, bool selectable = false)
{
    auto *label = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and a path or error text that looks like markup would
    // be rendered instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Plain pointers to objects that belong to the dialog through their Qt parents; nothing here is
// deleted by hand. The constructor fills them before the first refresh reads them.
struct FilePreservationView::Parts
{
    FilePreservationSheetModel *sheet = nullptr;
    FilePreservationListModel *rows = nullptr;
    QLabel *title = nullptr;
    QLabel *hint = nullptr;
    QLabel *destination = nullptr;
    QCheckBox *onlyRisk = nullptr;
    QLabel *empty = nullptr;
    QListView *list = nullptr;
    QLabel *error = nullptr;
    QFrame *divider = nullptr;
    QPushButton *dismiss = nullptr;
    QProgressBar *busy = nullptr;
    DesignButton *save = nullptr;
};

FilePreservationView::FilePreservationView(FilePreservationInputs inputs, QWidget *parent)
    : QDialog(parent), m_parts(std::make_unique<Parts>())
{
    Parts &p = *m_parts;
    setObjectName(QStringLiteral("filePreservation"));
    setWindowTitle(preservationText(PreservationText::ReviewTitle));
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setSizeGripEnabled(false);
    // Copied before the inputs are moved into the sheet on the next line; afterwards they may no
    // longer hold the text.
    const QString destination = inputs.destination;
    p.sheet = new FilePreservationSheetModel(std::move(inputs), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(preservationInset, preservationInset, preservationInset, preservationInset);
    layout->setSpacing(preservationSpacing);

    p.title = makePreservationLabel(preservationText(PreservationText::ReviewTitle), DesignTokens::Fonts::bodyEmphasis(),
                                    this);
    p.hint = makePreservationLabel(preservationText(PreservationText::ReviewHint), DesignTokens::Fonts::caption(), this);
    p.destination = makePreservationLabel(destination, DesignTokens::Fonts::caption(), this, true);
    p.destination->setObjectName(QStringLiteral("settings.general.preservation.destination"));
    p.onlyRisk = new QCheckBox(preservationText(PreservationText::OnlyRisk), this);
    p.onlyRisk->setObjectName(QStringLiteral("settings.general.preservation.onlyRisk"));
    p.onlyRisk->setFont(DesignTokens::Fonts::body());
    // Set before the toggled signal is connected below, so showing the initial filter does not
    // count as a change of it.
    p.onlyRisk->setChecked(p.sheet->onlyRisk());
    // The casts give the braced list one element type, without which the loop would not compile.
    for (QWidget *part : {static_cast<QWidget *>(p.title), static_cast<QWidget *>(p.hint),
                          static_cast<QWidget *>(p.destination), static_cast<QWidget *>(p.onlyRisk)})
        layout->addWidget(part);

    p.empty = makePreservationLabel(preservationText(PreservationText::Empty), DesignTokens::Fonts::caption(), this);
    p.empty->setObjectName(QStringLiteral("settings.general.preservation.empty"));
    p.empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(p.empty);

    p.rows = new FilePreservationListModel(*p.sheet, this);
    p.list = new QListView(this);
    p.list->setObjectName(QStringLiteral("settings.general.preservation.list"));
    p.list->setModel(p.rows);
    // A view does not take ownership of its delegate, so the list is also given as its parent.
    p.list->setItemDelegate(new PreservationRowDelegate(*p.sheet, *p.rows, p.list));
    p.list->setFrameShape(QFrame::NoFrame);
    // The ticked files live in the sheet's own set, so the view's selection is switched off. The
    // current index still exists without it, and the key handling in eventFilter relies on that.
    p.list->setSelectionMode(QAbstractItemView::NoSelection);
    p.list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    p.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows have different heights, depending on their line count, so the view must ask for the
    // size of each one.
    p.list->setUniformItemSizes(false);
    p.list->setMouseTracking(false);
    p.list->viewport()->setAutoFillBackground(false);
    layout->addWidget(p.list, 1);

    p.error = makePreservationLabel(QString(), DesignTokens::Fonts::caption(), this, true);
    p.error->setObjectName(QStringLiteral("settings.general.preservation.error"));
    layout->addWidget(p.error);

    p.divider = new QFrame(this);
    p.divider->setFrameShape(QFrame::HLine);
    // A plain line is drawn in the palette's WindowText colour, which is how refreshColors can
    // tint it.
    p.divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(p.divider);

    auto *footer = new QHBoxLayout;
    p.dismiss = new QPushButton(preservationText(PreservationText::Dismiss), this);
    p.dismiss->setObjectName(QStringLiteral("settings.general.preservation.dismiss"));
    // Push buttons in a QDialog are auto-default, so Return could otherwise press this one and
    // close the sheet.
    p.dismiss->setAutoDefault(false);
    footer->addWidget(p.dismiss);
    footer->addStretch(1);
    p.busy = new QProgressBar(this);
    p.busy->setObjectName(QStringLiteral("settings.general.preservation.busy"));
    // An empty range makes the bar show activity without a percentage.
    p.busy->setRange(0, 0);
    p.busy->setTextVisible(false);
    p.busy->setFixedSize(48, 8);
    footer->addWidget(p.busy);
    p.save = new DesignButton(DesignButton::Kind::Primary, preservationText(PreservationText::Save), 30, this);
    p.save->setObjectName(QStringLiteral("settings.general.preservation.save"));
    p.save->setFullWidth(false);
    // Wide enough for the text as drawn (the plain advance of CJK text can fall short of it).
    p.save->setMinimumWidth(QFontMetrics(p.save->font()).size(Qt::TextSingleLine, p.save->text()).width() + 26);
    footer->addWidget(p.save);
    layout->addLayout(footer);

    connect(p.onlyRisk, &QCheckBox::toggled, p.sheet, &FilePreservationSheetModel::setOnlyRisk);
    // The list has the keyboard focus while the user moves through rows, so its key presses are
    // caught here before it handles them.
    p.list->installEventFilter(this);
    connect(p.list, &QListView::clicked, this, [this](const QModelIndex &index) { toggleRow(index.row()); });
    connect(p.dismiss, &QPushButton::clicked, this, &FilePreservationView::reject);
    connect(p.save, &QAbstractButton::clicked, p.sheet, &FilePreservationSheetModel::save);
    connect(p.sheet, &FilePreservationSheetModel::stateChanged, this, &FilePreservationView::refreshState);
    // Needed besides stateChanged: a load or a change of the filter can switch between the list
    // and the empty text.
    connect(p.sheet, &FilePreservationSheetModel::rowsReset, this, &FilePreservationView::refreshState);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] { refreshColors(); });
    refreshColors();
    refreshState();
    // Last, so that the signals that announce the result find the connections above in place.
    p.sheet->load();
}

// Defined here because the unique_ptr can destroy Parts only where that type is complete.
FilePreservationView::~FilePreservationView() = default;

FilePreservationSheetModel &FilePreservationView::sheet() const
{
    return *m_parts->sheet;
}

QListView *FilePreservationView::list() const
{
    return m_parts->list;
}

QCheckBox *FilePreservationView::onlyRiskToggle() const
{
    return m_parts->onlyRisk;
}

QAbstractButton *FilePreservationView::saveButton() const
{
    return m_parts->save;
}

QAbstractButton *FilePreservationView::dismissButton() const
{
    return m_parts->dismiss;
}

QLabel *FilePreservationView::emptyLabel() const
{
    return m_parts->empty;
}

QLabel *FilePreservationView::errorLabel() const
{
    return m_parts->error;
}

QProgressBar *FilePreservationView::busyIndicator() const
{
    return m_parts->busy;
}

QStringList FilePreservationView::rowLines(int visibleRow) const
{
    const std::vector<int> &rows = m_parts->sheet->visibleRows();
    // Checked in debug builds only; callers pass a row that is shown.
    Q_ASSERT(visibleRow >= 0 && visibleRow < int(rows.size()));
    return preservationRowLines(*m_parts->sheet, rows[size_t(visibleRow)]);
}

bool FilePreservationView::toggleRow(int visibleRow)
{
    FilePreservationSheetModel &sheet = *m_parts->sheet;
    const std::vector<int> &rows = sheet.visibleRows();
    // Unlike rowLines, this accepts a row out of range and answers false.
    if (visibleRow < 0 || visibleRow >= int(rows.size()))
        return false;
    const QString id = sheet.candidateAt(rows[size_t(visibleRow)]).id();
    return sheet.setSelected(id, !sheet.isSelected(id));
}

// Escape and the dismiss button both arrive here, so one check covers them.
void FilePreservationView::reject()
{
    // A running save keeps the sheet open until it is done.
    if (m_parts->sheet->isBusy())
        return;
    QDialog::reject();
}

// Closing through the window frame comes in as an event, so it is refused here in the same way as
// in reject().
void FilePreservationView::closeEvent(QCloseEvent *event)
{
    if (m_parts->sheet->isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool FilePreservationView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_parts->list || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QModelIndex current = m_parts->list->currentIndex();
    // With no current row there is nothing to toggle or copy, and the key takes its usual way.
    if (!current.isValid())
        return QDialog::eventFilter(watched, event);
    // Space toggles the current row as a click does.
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        // The key is consumed even when the sheet refuses the toggle, so the list does not also
        // act on it.
        toggleRow(current.row());
        return true;
    }
    // Copy takes the current row's whole path, for the user to paste elsewhere.
    if (key->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(
            m_parts->sheet->candidateAt(m_parts->rows->candidateIndexAt(current.row())).reference.currentPath);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Derives the state of the widgets from the sheet alone, so it can run after any signal and in any
// order. The list and the empty text take turns: one of them is visible at a time.
void FilePreservationView::refreshState()
{
    Parts &p = *m_parts;
    const FilePreservationSheetModel &sheet = *p.sheet;
    const bool busy = sheet.isBusy();
    const bool empty = sheet.visibleRows().empty();
    p.empty->setVisible(empty);
    p.list->setVisible(!empty);
    p.error->setVisible(sheet.error().has_value());
    p.error->setText(sheet.error().value_or(QString()));
    p.dismiss->setEnabled(!busy);
    p.busy->setVisible(busy);
    p.save->setEnabled(sheet.canSave());
    // Whether a row is enabled depends on busy, so the start or end of a run changes how rows look
    // without their data changing.
    p.list->viewport()->update();
}

void FilePreservationView::refreshColors()
{
    namespace C = DesignTokens::Colors;
    Parts &p = *m_parts;
    const Appearance appearance = currentAppearance();
    // Starts from the dialog's own palette, so only the text colour of the hint differs from its
    // surroundings.
    QPalette quiet = palette();
    quiet.setColor(QPalette::WindowText, C::textSecondary().resolve(appearance));
    p.hint->setPalette(quiet);
    QPalette line = palette();
    line.setColor(QPalette::WindowText, C::hairline().resolve(appearance));
    p.divider->setPalette(line);
    // The delegate resolves its colours while painting, so the rows need only a repaint.
    p.list->viewport()->update();
}

} // namespace zelvo
