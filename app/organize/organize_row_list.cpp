/*
 * Keeps an organize list's row widgets in step with its data and with the scroll area around it.
 * Setting rows resets a small model that holds just a count and a text callback, and does so
 * inside the base list's row replacement. Scrolling, and a resize or show of the viewport, then
 * ask the list to realize its visible rows.
 */
#include "app/organize/organize_row_list.h"

#include <QScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

namespace zelvo {
namespace {

/// Builds a list's rows again when the scroll area's viewport it sits in changes size: a page that grows shows more.
class OrganizeScrollFollower final : public QObject
{
public:
    OrganizeScrollFollower(LazyRowList *list, QWidget *viewport) : QObject(list), m_list(list)
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Deferred to the next event loop turn, after the viewport has handled the event; with the
        // list as context, the call is dropped if the list is destroyed first.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            QTimer::singleShot(0, m_list, &LazyRowList::realizeVisibleRows);
        return QObject::eventFilter(watched, event);
    }

private:
    LazyRowList *m_list;
};

} // namespace

void OrganizeRowListModel::setRows(int count, Text text)
{
    Q_ASSERT(count >= 0);
    beginResetModel();
    m_count = count;
    m_text = std::move(text);
    endResetModel();
}

int OrganizeRowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant OrganizeRowListModel::data(const QModelIndex &index, int role) const
{
    // An empty callback must be caught here, since calling an empty std::function throws.
    if (!index.isValid() || index.row() >= m_count || !m_text)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_text(index.row());
    return {};
}

Qt::ItemFlags OrganizeRowListModel::flags(const QModelIndex &index) const
{
    // The rows are read, not selected: their controls are the widgets on them.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

OrganizeRowList::OrganizeRowList(RowFactory factory, ShapeKey shapeKey, QWidget *parent)
    : OrganizeRowList(new OrganizeRowListModel, std::move(factory), std::move(shapeKey), parent)
{
}

// The model has to exist before the base constructor runs, so the public constructor creates it
// and passes it in; ownership follows in the body, once the list can be a parent.
OrganizeRowList::OrganizeRowList(OrganizeRowListModel *model, RowFactory factory, ShapeKey shapeKey, QWidget *parent)
    : LazyRowList(model, std::move(factory), std::move(shapeKey), parent), m_model(model)
{
    m_model->setParent(this);
}

OrganizeRowList::~OrganizeRowList() = default;

void OrganizeRowList::setRows(int count, OrganizeRowListModel::Text text)
{
    replaceRows([&] { m_model->setRows(count, std::move(text)); });
}

void followEnclosingScroll(LazyRowList *list)
{
    Q_ASSERT(list);
    for (QWidget *parent = list->parentWidget(); parent; parent = parent->parentWidget()) {
        auto *scroll = qobject_cast<QScrollArea *>(parent);
        if (!scroll)
            continue;
        // Once per scroll area: a list that moved to another one follows that one as well.
        const char *const followed = "zelvoFollowedScroll";
        // Repeated calls for the same scroll area stop here, which avoids duplicate connections
        // and event filters.
        if (list->property(followed).value<QObject *>() == scroll)
            return;
        list->setProperty(followed, QVariant::fromValue<QObject *>(scroll));
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, list,
                         &LazyRowList::realizeVisibleRows);
        new OrganizeScrollFollower(list, scroll->viewport());
        QTimer::singleShot(0, list, &LazyRowList::realizeVisibleRows);
        return;
    }
}

} // namespace zelvo
