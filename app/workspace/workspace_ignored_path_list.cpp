/*
 * Shows ignored paths as rows of one fixed height and asks its owner, through a signal, to release
 * one. The constructor copies the paths into a private model, and a private delegate paints each
 * row from it. A click on the mark or a delete key reads the full path back from the model's
 * UserRole and emits releaseRequested; the row itself stays, since nothing here changes the model
 * after construction. The mark's square is computed both in the delegate's paint and in
 * releaseRect, and the two must agree or clicks miss what is drawn.
 */
#include "app/workspace/workspace_ignored_path_list.h"

#include "app/window/workspace_presentation_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace zelvo {
namespace {

/// The paths as rows: shown with "~", the full path as help.
class IgnoredPathModel final : public QAbstractListModel
{
public:
    IgnoredPathModel(QStringList paths, QObject *parent) : QAbstractListModel(parent), m_paths(std::move(paths)) {}

    // A flat list: rows have no children, so a valid parent has zero rows.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_paths.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_paths.size())
            return {};
        const QString &path = m_paths.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return WorkspacePresentationLocalization::abbreviatingHome(path);
        // UserRole feeds the release signal, which needs the untouched path and not the "~" form
        // on show.
        if (role == Qt::ToolTipRole || role == Qt::UserRole)
            return path;
        return {};
    }

private:
    QStringList m_paths;
};

/// A row: the path elided in the middle, then the release mark at the end.
class IgnoredPathDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        namespace Colors = DesignTokens::Colors;
        painter->save();
        // Leaves 22 points for the mark: in a row 200 wide the text gets x 0 to 177 and the mark
        // takes 184 to 197.
        const QRect text = option.rect.adjusted(0, 0, -(16 + 6), 0);
        painter->setFont(DesignTokens::Fonts::caption());
        painter->setPen(Colors::textSecondary().resolved());
        const QString shown = index.data(Qt::DisplayRole).toString();
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(DesignTokens::Fonts::caption()).elidedText(shown, Qt::ElideMiddle, text.width()));
        const QRect mark(option.rect.right() - 15, option.rect.center().y() - 7, 14, 14);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage glyph = SymbolIcons::render(QStringLiteral("xmark"), 9, Colors::textTertiary().resolved(), ratio);
        // Makes drawImage treat 18 pixels at ratio 2 as 9 points, the size the centring below
        // works out.
        glyph.setDevicePixelRatio(ratio);
        const QSizeF size = QSizeF(glyph.size()) / ratio;
        painter->drawImage(QPointF(mark.center()) - QPointF(size.width() / 2, size.height() / 2), glyph);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(100, WorkspaceIgnoredPathList::rowHeight);
    }
};

} // namespace

WorkspaceIgnoredPathList::WorkspaceIgnoredPathList(const QStringList &paths, const QString &releaseHelp,
                                                   QWidget *parent)
    : QListView(parent), m_paths(paths), m_releaseHelp(releaseHelp)
{
    // A view does not own its model or delegate, so both get it as their parent.
    setModel(new IgnoredPathModel(paths, this));
    setItemDelegate(new IgnoredPathDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrolls() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Six paths give 6 * 20 = 120 points and no scroll bar; seven give 132, with the seventh cut
    // off. No paths give height 0.
    setFixedHeight(scrolls() ? scrollingHeight : int(paths.size()) * rowHeight);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setAccessibleDescription(releaseHelp);
}

WorkspaceIgnoredPathList::~WorkspaceIgnoredPathList() = default;

QRect WorkspaceIgnoredPathList::releaseRect(int row) const
{
    // visualRect follows the scroll position, so the result holds only until the list scrolls.
    const QRect rowRect = visualRect(model()->index(row, 0));
    return QRect(rowRect.right() - 15, rowRect.center().y() - 7, 14, 14);
}

void WorkspaceIgnoredPathList::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The target is the mark grown by 3 on each side, 20 by 20. The row comes from indexAt first,
    // so a point in the next row is tested against that row's own mark.
    if (index.isValid() && event->button() == Qt::LeftButton
        && releaseRect(index.row()).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
        Q_EMIT releaseRequested(index.data(Qt::UserRole).toString());
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void WorkspaceIgnoredPathList::keyPressEvent(QKeyEvent *event)
{
    // The keyboard's way to the release mark.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && currentIndex().isValid()) {
        Q_EMIT releaseRequested(currentIndex().data(Qt::UserRole).toString());
        event->accept();
        return;
    }
    // Other keys, and the delete keys without a current row, keep their usual meaning, such as
    // moving the current row.
    QListView::keyPressEvent(event);
}

bool WorkspaceIgnoredPathList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        // Valid rows are answered here, before the base class would ask the delegate; empty space
        // falls through to it.
        if (index.isValid()) {
            // Over the mark: what releasing does; over the path: the full path.
            const QString tip = releaseRect(index.row()).contains(help->pos()) ? m_releaseHelp
                                                                                : index.data(Qt::UserRole).toString();
            QToolTip::showText(help->globalPos(), tip.toHtmlEscaped(), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

} // namespace zelvo
