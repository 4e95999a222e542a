/*
 * Shows the new files found in one directory as a header with group actions above one row per
 * file. The constructor builds the header and about a screenful of rows; the remaining rows follow
 * in small batches on later turns of the event loop, while a placeholder holds their height so
 * that the group does not grow as they arrive. Button clicks go to the coordinator's watching part
 * or to the ignore callback, and adding or ignoring files is followed by the after-action
 * callback. That callback may destroy this view, so click handlers copy what they still need
 * before acting.
 */
#include "app/organize/directory_group_view.h"

#include "app/details/details_localization.h"
#include "app/organize/review_row.h"
#include "app/organize/review_rules.h"
#include "app/widgets/panel_widgets.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAbstractButton>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zelvo {
namespace {

namespace GroupColors = DesignTokens::Colors;
namespace GroupFonts = DesignTokens::Fonts;

// Looks the phrase up at run time; the literal is marked for translation where it is passed in.
QString groupPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

/// The space between the header and the file rows, and between the rows.
constexpr int directoryRowSpacing = 6;
/// The height a screenful of rows fills when the group has no screen to ask.
constexpr int directoryFallbackScreenHeight = 1080;

} // namespace

DirectoryGroupView::DirectoryGroupView(std::shared_ptr<SessionCoordinator> coordinator, QString dir,
                                       QStringList files, std::function<void()> onIgnoreDirectory,
                                       std::function<void()> onAfterAction, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_dir(std::move(dir)), m_files(std::move(files)),
      m_onIgnoreDirectory(std::move(onIgnoreDirectory)), m_onAfterAction(std::move(onAfterAction))
{
    // The click handlers call both callbacks without testing them, and an empty std::function
    // would throw there.
    Q_ASSERT(m_space && m_onIgnoreDirectory && m_onAfterAction);
    setObjectName(QStringLiteral("inspector.review.directory"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(directoryRowSpacing);
    m_column->addWidget(makeHeader());
    // Read once and kept, so that rows built on later turns carry the same texts and the same
    // refusal as the first ones.
    m_texts = FileRowTexts{m_space.editGate().orderChangeAvailability().reason(),
                           groupPhrase(QT_TRANSLATE_NOOP("Kit", "加入")), groupPhrase(QT_TRANSLATE_NOOP("Kit", "忽略")),
                           groupPhrase(QT_TRANSLATE_NOOP("Kit", "以后不再提示这个文件"))};
    // The first row tells how many fill a screen; those come now, the rest on the turns after.
    buildRows(1);
    if (!allRowsBuilt())
        buildRows(screenfulOfRows() - m_builtRows);
    // The placeholder exists only while rows are outstanding, and buildRows() uses it to decide
    // where a new row goes.
    if (!allRowsBuilt()) {
        m_unbuilt = new QWidget(this);
        m_unbuilt->setObjectName(QStringLiteral("inspector.review.directory.unbuilt"));
        m_column->addWidget(m_unbuilt);
        keepPlaceOfUnbuiltRows();
        // With this view as the timer's context, the pending call is dropped if the view is
        // destroyed first.
        QTimer::singleShot(0, this, &DirectoryGroupView::buildRowsLater);
    }
    // The whole group, header and rows, waits while an ingest cannot begin.
    setEnabled(m_space.watching().canBeginIngest());
}

// Builds up to `count` more rows, stopping at the end of the list. m_builtRows is both the number
// of rows made and the index of the next file, so repeated calls carry on where the last one
// stopped.
void DirectoryGroupView::buildRows(qsizetype count)
{
    const qsizetype end = std::min(m_files.size(), m_builtRows + count);
    for (; m_builtRows < end; ++m_builtRows) {
        auto *indented = new QWidget(this);
        auto *row = new QHBoxLayout(indented);
        row->setContentsMargins(20, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(makeFileRow(m_files.at(m_builtRows), m_texts));
        // Before the place kept for the rest, so that the rows (and the focus chain) keep the files' order.
        m_column->insertWidget(m_unbuilt ? m_column->indexOf(m_unbuilt) : m_column->count(), indented);
        // Measured once, on the first row, and taken to hold for all: a row 30 high gives a pitch
        // of 36. The minimum of 1 keeps the pitch above zero, which marks it as measured and makes
        // it usable as a divisor.
        if (m_rowPitch == 0)
            m_rowPitch = std::max(1, indented->sizeHint().height()) + directoryRowSpacing;
        // Shown with the group when it shows; a row added to a group on screen shows at once.
        if (isVisible())
            indented->show();
    }
}

// Needs the pitch, so at least one row must have been built before.
qsizetype DirectoryGroupView::screenfulOfRows() const
{
    Q_ASSERT(m_rowPitch > 0);
    const QScreen *shownOn = screen();
    const int height = shownOn ? shownOn->availableGeometry().height() : directoryFallbackScreenHeight;
    // Rounds up so that the screen is filled: 1040 at a pitch of 36 gives 29 rows, which cover
    // 1044. A very low screen still gets one later turn's worth.
    return std::max<qsizetype>(rowsPerLaterTurn, (height + m_rowPitch - 1) / m_rowPitch);
}

// Builds one batch per turn and queues the next, so that input and painting get their turn between
// batches.
void DirectoryGroupView::buildRowsLater()
{
    buildRows(rowsPerLaterTurn);
    if (allRowsBuilt()) {
        // The member is cleared along with the widget, since buildRows() would otherwise look up a
        // deleted placeholder in the layout. Deleting at once, not later, also takes its height
        // and spacing out of the column in the same turn as the last rows come in.
        delete std::exchange(m_unbuilt, nullptr);
        return;
    }
    // Shrinks the placeholder by the rows just added, which keeps the group's total height steady.
    keepPlaceOfUnbuiltRows();
    QTimer::singleShot(0, this, &DirectoryGroupView::buildRowsLater);
}

void DirectoryGroupView::keepPlaceOfUnbuiltRows()
{
    Q_ASSERT(m_unbuilt && m_rowPitch > 0);
    // The place stands after the last row built with one spacing before it: the rows to come take the rest.
    const qsizetype left = m_files.size() - m_builtRows;
    // Ten rows left at a pitch of 36 need 10 * 36 - 6 = 354: ten rows of 30 and the nine gaps
    // between them. The column itself adds the gap before the placeholder. The cap is the largest
    // height a widget accepts, which a very long list could pass.
    m_unbuilt->setFixedHeight(int(std::min<qsizetype>(left * m_rowPitch - directoryRowSpacing, QWIDGETSIZE_MAX)));
}

DirectoryGroupView::~DirectoryGroupView() = default;

// The reason why the order cannot be changed comes before the usual help, which names the group
// the files would form. That name is asked for with the directory and the first file, or with no
// file when the list is empty.
QString DirectoryGroupView::mergeAllHelp() const
{
    const std::optional<QString> refusal = m_space.editGate().orderChangeAvailability().reason();
    if (refusal)
        return *refusal;
    const std::optional<QString> first = m_files.isEmpty() ? std::nullopt : std::optional(m_files.first());
    return ReviewRules::mergeAllHelp(std::nullopt, m_space.watching().directoryGroupName(m_dir, first));
}

// Finds the rows through the widget tree, so files whose rows are still to come are not included.
QList<ReviewRow *> DirectoryGroupView::rows() const
{
    return findChildren<ReviewRow *>();
}

// Runs before m_texts is filled, so it asks the edit gate for the refusal itself. The title takes
// the spare width and the actions keep to their own size at the end.
QWidget *DirectoryGroupView::makeHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("inspector.review.directory.header"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);

    const DirectoryLabel label = ReviewRules::directoryLabel(m_dir, QDir::homePath());
    auto *title = new QWidget(m_header);
    title->setObjectName(QStringLiteral("inspector.review.directory.label"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);
    titleRow->addWidget(new SymbolGlyph(QStringLiteral("folder"), 10, GroupColors::textTertiary(), QSize(12, 12), title));
    auto *path = new QHBoxLayout();
    path->setContentsMargins(0, 0, 0, 0);
    path->setSpacing(0);
    // A directory whose label has no prefix gets no prefix widget at all.
    if (!label.prefix.isEmpty()) {
        auto *prefix = new ElidedLabel(label.prefix, Qt::ElideMiddle, title);
        prefix->setObjectName(QStringLiteral("inspector.review.directory.prefix"));
        prefix->setFont(GroupFonts::caption());
        setAuditLabelColor(prefix, GroupColors::textTertiary());
        prefix->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        path->addWidget(prefix, 0);
    }
    auto *name = new QLabel(label.name, title);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("inspector.review.directory.name"));
    QFont nameFont = GroupFonts::caption();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    setAuditLabelColor(name, GroupColors::textSecondary());
    // The name holds its width; the prefix gives way first.
    name->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    path->addWidget(name, 0);
    titleRow->addLayout(path);
    QLabel *count = makeAuditLabel(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "%lld"))
                                       .replace(QStringLiteral("%lld"), QString::number(m_files.size())),
                                   GroupFonts::captionDigits(), GroupColors::textTertiary(), title);
    count->setObjectName(QStringLiteral("inspector.review.directory.count"));
    titleRow->addWidget(count);
    // What the label does not need stays after it: the prefix never stands apart from the name.
    titleRow->addStretch(1);
    // A tooltip may be read as rich text; escaping keeps a "<" in a folder name from being taken
    // as markup.
    title->setToolTip(m_dir.toHtmlEscaped());
    // The accessible name carries the display path and the count together, as the visible title
    // splits them over several labels.
    title->setAccessibleName(InspectorLocalization::text(InspectorLocalization::Key::DirectoryGroupTitle,
                                                         {label.displayPath, qint64(m_files.size())}));
    row->addWidget(title, 1);

    // Used for the ignore button's tooltip below; mergeAllHelp() asks for its own. Both tooltips
    // are set here once and show the state at the time the header was made.
    const std::optional<QString> refusal = m_space.editGate().orderChangeAvailability().reason();
    auto *actions = new QWidget(m_header);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(9);
    m_mergeAll = makeReviewTextButton(groupPhrase(QT_TRANSLATE_NOOP("Kit", "全部加入")), actions);
    m_mergeAll->setObjectName(QStringLiteral("inspector.review.directory.mergeAll"));
    m_mergeAll->setToolTip(mergeAllHelp().toHtmlEscaped());
    connect(m_mergeAll, &QAbstractButton::clicked, this, [this] {
        // The callbacks may end this view's list: keep what they need.
        const std::function<void()> after = m_onAfterAction;
        // Hands over the full list, so files whose rows are not built yet are added as well.
        m_space.watching().mergeNewFilesAsGroup(m_files, m_dir);
        after();
    });
    actionRow->addWidget(m_mergeAll);
    // Only the ignore button fades; the add-all button stays as it is.
    auto *ignoreBox = new QWidget(actions);
    auto *ignoreRow = new QHBoxLayout(ignoreBox);
    ignoreRow->setContentsMargins(0, 0, 0, 0);
    m_ignoreDirectory = makeReviewSymbolButton(QStringLiteral("eye.slash"),
                                               groupPhrase(QT_TRANSLATE_NOOP("Kit", "忽略这个文件夹")), ignoreBox);
    m_ignoreDirectory->setObjectName(QStringLiteral("inspector.review.directory.ignore"));
    m_ignoreDirectory->setToolTip(
        refusal.value_or(groupPhrase(QT_TRANSLATE_NOOP("Kit", "此目录（含新增）不再报告新文件；可在空间设置中恢复")))
            .toHtmlEscaped());
    connect(m_ignoreDirectory, &QAbstractButton::clicked, this, [this] {
        // Copied to the stack because the call may destroy this view, and with it the member that
        // holds the function. The after-action callback is not called here; whatever must follow
        // is up to this one.
        const std::function<void()> ignore = m_onIgnoreDirectory;
        ignore();
    });
    ignoreRow->addWidget(m_ignoreDirectory);
    actionRow->addWidget(ignoreBox);
    m_headerFade = new ReviewActionFade(m_header, ignoreBox);
    // Both buttons are watched, although only the box around the ignore button is given to the
    // fade.
    m_headerFade->watch(m_mergeAll);
    m_headerFade->watch(m_ignoreDirectory);
    row->addWidget(actions, 0);
    return m_header;
}

QWidget *DirectoryGroupView::makeFileRow(const QString &path, const FileRowTexts &texts)
{
    // The part after the last slash: "/a/b.txt" gives "b.txt". Without a slash the search returns
    // -1 and the whole path is the title.
    const QString title = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The row gets a function that makes its buttons under the parent it supplies. Path and texts
    // are captured by value, so it does not matter whether the caller's references still exist
    // when the function runs.
    return new ReviewRow(path, title, std::nullopt, false, [this, path, texts](QWidget *parent) {
        QAbstractButton *add = makeReviewTextButton(texts.add, parent);
        add->setObjectName(QStringLiteral("inspector.review.file.add"));
        // Without a refusal the text is empty and the button has no tooltip, as its label already
        // says what it does.
        add->setToolTip(texts.refusal.value_or(QString()).toHtmlEscaped());
        connect(add, &QAbstractButton::clicked, this, [this, path] {
            // Copied before the merge for the same reason as in the header: this view may be gone
            // by the time the merge returns.
            const std::function<void()> after = m_onAfterAction;
            m_space.watching().mergeNewFiles(QStringList{path});
            after();
        });
        QAbstractButton *ignore = makeReviewSymbolButton(QStringLiteral("eye.slash"), texts.ignore, parent);
        ignore->setObjectName(QStringLiteral("inspector.review.file.ignore"));
        // A refusal takes the place of the usual help here, as it does on the header's buttons.
        ignore->setToolTip(texts.refusal.value_or(texts.ignoreHelp).toHtmlEscaped());
        connect(ignore, &QAbstractButton::clicked, this, [this, path] {
            const std::function<void()> after = m_onAfterAction;
            // Concerns this one file; the header's button is the one for the whole directory.
            m_space.watching().ignoreNewFile(path);
            after();
        });
        return QList<QAbstractButton *>{add, ignore};
    });
}

} // namespace zelvo
