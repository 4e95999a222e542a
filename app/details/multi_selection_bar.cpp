#include "app/details/multi_selection_bar.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "app/details/details_summary.h"
#include "app/details/type_distribution_label.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/file_type_symbol.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <vector>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;

/// The rows of one list of the bar: a name and a symbol each, replaced whole. Ten thousand rows are two vectors, not
/// ten thousand items.
class MultiSelectionRows final : public QAbstractListModel
{
public:
    struct Row
    {
        QString name;
        QIcon icon;
    };
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        const Row &row = m_rows[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return row.name;
        case Qt::DecorationRole:
            return row.icon;
        case Qt::ToolTipRole:
            return row.name.toHtmlEscaped();
        default:
            return {};
        }
    }

private:
    std::vector<Row> m_rows;
};

MultiSelectionRows *multiSelectionRows(QListView *list)
{
    return static_cast<MultiSelectionRows *>(list->model());
}

QListView *multiSelectionList(const QString &name, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setModel(new MultiSelectionRows(list));
    list->setObjectName(name);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(Fonts::bodyEmphasis());
    list->setIconSize(QSize(16, 16));
    list->setTextElideMode(Qt::ElideMiddle);
    list->setSpacing(2);
    return list;
}

QIcon multiSelectionSymbol(const QString &name, qreal devicePixelRatio)
{
    return QIcon(QPixmap::fromImage(SymbolIcons::render(name, 13, Colors::textSecondary().resolved(), devicePixelRatio)));
}

} // namespace

MultiSelectionBar::MultiSelectionBar(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("inspector.multi"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    m_groupSection = new QWidget(this);
    auto *groups = new QVBoxLayout(m_groupSection);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(6);
    groups->addWidget(makeAuditLabel(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "多选栏·分组")),
                                     Fonts::sectionLabel(), Colors::textSecondary(), m_groupSection));
    m_groups = multiSelectionList(QStringLiteral("inspector.multi.groups"), m_groupSection);
    groups->addWidget(m_groups);
    column->addWidget(m_groupSection);

    m_fileSection = new QWidget(this);
    auto *files = new QVBoxLayout(m_fileSection);
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(6);
    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(makeAuditLabel(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "多选栏·文件")),
                                     Fonts::sectionLabel(), Colors::textSecondary(), m_fileSection));
    auto *types = new TypeDistributionLabel(QStringLiteral("inspector.multi.types"), m_fileSection);
    types->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    types->setFont(Fonts::caption());
    setAuditLabelColor(types, Colors::textTertiary());
    m_types = types;
    header->addWidget(types, 1);
    files->addLayout(header);
    m_files = multiSelectionList(QStringLiteral("inspector.multi.files"), m_fileSection);
    files->addWidget(m_files, 1);
    column->addWidget(m_fileSection, 1);

    // Rows are rebuilt for a new selection or a new snapshot only, not at every change of the space.
    connect(&m_space.publisher(), &SnapshotPublisher::fieldChanged, this,
            [this](SnapshotPublisher::Field field) {
                if (field == SnapshotPublisher::Field::snapshot)
                    m_stale = true;
            });
    m_space.onChanged(this, [this] {
        if (m_stale)
            refresh();
    });
    refresh();
}

void MultiSelectionBar::setSelection(QSet<QString> groupIds, QSet<QString> cardIds)
{
    if (groupIds == m_groupIds && cardIds == m_cardIds)
        return;
    m_groupIds = std::move(groupIds);
    m_cardIds = std::move(cardIds);
    refresh();
}

void MultiSelectionBar::refresh()
{
    m_stale = false;
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    const qreal ratio = devicePixelRatioF();
    m_groupSection->setVisible(!m_groupIds.isEmpty());
    std::vector<MultiSelectionRows::Row> groupRows;
    const QIcon groupIcon = multiSelectionSymbol(QStringLiteral("rectangle.3.group"), ratio);
    for (const GroupRecord &group : snapshot.groups) {
        if (m_groupIds.contains(group.id))
            groupRows.push_back({group.name, groupIcon});
    }
    m_groups->setFixedHeight(std::min(int(groupRows.size()), 6) * (m_groups->fontMetrics().height() + 12) + 4);
    multiSelectionRows(m_groups)->setRows(std::move(groupRows));

    m_fileSection->setVisible(!m_cardIds.isEmpty());
    std::vector<MultiSelectionRows::Row> fileRows;
    if (m_cardIds.isEmpty()) {
        multiSelectionRows(m_files)->setRows({});
        return;
    }
    fileRows.reserve(size_t(m_cardIds.size()));
    QHash<QString, QIcon> icons;
    for (const CardRecord &card : snapshot.cards) {
        if (!m_cardIds.contains(card.id))
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        const QString name = ref == snapshot.refsById.constEnd() ? QStringLiteral("?")
                                                                 : ref->currentPath.section(u'/', -1);
        const QString symbol = ref == snapshot.refsById.constEnd() ? FileTypeSymbol::name(QString(), std::nullopt)
                                                                   : FileTypeSymbol::name(name, ref->fileType);
        auto icon = icons.constFind(symbol);
        if (icon == icons.constEnd())
            icon = icons.insert(symbol, multiSelectionSymbol(symbol, ratio));
        fileRows.push_back({name, *icon});
    }
    multiSelectionRows(m_files)->setRows(std::move(fileRows));
    static_cast<TypeDistributionLabel *>(m_types)->setDistribution(
        InspectorSummary::typeDistribution(m_cardIds, snapshot));
}

} // namespace zelvo
