/*
 * Lists the selected groups and files in two sections, with a summary of the file types beside the
 * file heading. A new selection or a new snapshot leads to refresh, which walks the snapshot,
 * picks the selected records in its order and hands them to one list model per section. The models
 * only store what they are given; a row's name and symbol are worked out when the view asks for
 * its data, then kept until the next reset. A snapshot change arrives in two steps: the
 * publisher's signal marks the rows stale, and the space's change callback rebuilds them.
 */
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

#include <algorithm>
#include <optional>
#include <vector>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;

QIcon multiSelectionSymbol(const QString &name, qreal devicePixelRatio)
{
    return QIcon(QPixmap::fromImage(SymbolIcons::render(name, 13, Colors::textSecondary().resolved(), devicePixelRatio)));
}

/// The rows of one list of the bar: a name and a symbol each, replaced whole. Ten thousand rows are a list of
/// positions, not ten thousand items: a file row keeps its card's place in the snapshot's lists (shared, not copied),
/// and its name and symbol are made when the list first asks for them, for the rows it shows.
class MultiSelectionRows final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    /// Rows of fixed names under one symbol (the groups).
    void setNamedRows(QStringList names, const QString &symbol, qreal devicePixelRatio)
    {
        beginResetModel();
        clearRows(devicePixelRatio);
        m_names = std::move(names);
        // A set fixed symbol is what puts the model in named mode; rowCount and made both branch
        // on it.
        m_fixedSymbol = symbol;
        endResetModel();
    }
    /// One row per card at `positions` in `cards`, named after its file in `refs`.
    void setFileRows(QList<CardRecord> cards, QHash<QString, FileRefRecord> refs, std::vector<qsizetype> positions,
                     qreal devicePixelRatio)
    {
        beginResetModel();
        clearRows(devicePixelRatio);
        // Holding its own share of the lists keeps the positions valid when the publisher moves on
        // to another snapshot.
        m_cards = std::move(cards);
        m_refs = std::move(refs);
        m_positions = std::move(positions);
        // One empty slot per row has to exist before the reset ends, because made indexes this
        // vector without resizing it for file rows.
        m_made.assign(m_positions.size(), std::nullopt);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_fixedSymbol ? m_names.size() : qsizetype(m_positions.size()));
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Made &row = made(size_t(index.row()));
        switch (role) {
        case Qt::DisplayRole:
            return row.name;
        case Qt::DecorationRole:
            return icon(row.symbol);
        case Qt::ToolTipRole:
            // Qt may read tooltip text as rich text, so a name with angle brackets is escaped to
            // show as written.
            return row.name.toHtmlEscaped();
        default:
            return {};
        }
    }

private:
    struct Made
    {
        QString name;
        QString symbol;
    };

    // Empties both modes' data, so whichever setter runs next starts clean; call it only inside a
    // model reset. Icons depend on symbol and pixel ratio alone, so they outlive a reset unless
    // the ratio changes.
    void clearRows(qreal devicePixelRatio)
    {
        m_names.clear();
        m_fixedSymbol.reset();
        m_cards.clear();
        m_refs.clear();
        m_positions.clear();
        m_made.clear();
        if (devicePixelRatio != m_devicePixelRatio)
            m_icons.clear();
        m_devicePixelRatio = devicePixelRatio;
    }
    // Returns the row's cached name and symbol, filling the slot on first use. The row must be
    // below rowCount, which data checks, and the reference holds only until the next reset.
    const Made &made(size_t row) const
    {
        if (m_fixedSymbol) {
            // setNamedRows leaves the cache empty, so its slots are created on the first request.
            if (m_made.size() != size_t(m_names.size()))
                m_made.assign(size_t(m_names.size()), std::nullopt);
            if (!m_made[row])
                m_made[row] = Made{m_names.at(qsizetype(row)), *m_fixedSymbol};
            return *m_made[row];
        }
        if (!m_made[row]) {
            const CardRecord &card = m_cards.at(m_positions[row]);
            const auto ref = m_refs.constFind(card.fileRefId);
            // A card whose file record is absent still gets a row, which keeps rows and positions
            // matched one to one.
            if (ref == m_refs.constEnd()) {
                m_made[row] = Made{QStringLiteral("?"), FileTypeSymbol::name(QString(), std::nullopt)};
            } else {
                // Takes the part after the last slash: "docs/2024/plan.pdf" becomes "plan.pdf",
                // and a path without a slash stays whole.
                const QString name = ref->currentPath.section(u'/', -1);
                m_made[row] = Made{name, FileTypeSymbol::name(name, ref->fileType)};
            }
        }
        return *m_made[row];
    }
    // Draws each symbol once and shares it between rows. A later insert may move the entries, so
    // use the reference at once; data copies the icon out.
    const QIcon &icon(const QString &symbol) const
    {
        auto found = m_icons.constFind(symbol);
        if (found == m_icons.constEnd())
            found = m_icons.insert(symbol, multiSelectionSymbol(symbol, m_devicePixelRatio));
        return *found;
    }

    QStringList m_names;
    std::optional<QString> m_fixedSymbol;
    QList<CardRecord> m_cards;
    QHash<QString, FileRefRecord> m_refs;
    // Indexes into m_cards, one per file row: with positions 1 and 3, row 1 shows the card at
    // index 3.
    std::vector<qsizetype> m_positions;
    // An empty slot means the row has not been asked for yet; mutable because the const data call
    // fills it.
    mutable std::vector<std::optional<Made>> m_made;
    /// One picture per symbol, for the device pixel ratio the rows were last set at.
    mutable QHash<QString, QIcon> m_icons;
    qreal m_devicePixelRatio = 1;
};

// The unchecked cast holds only for lists built by multiSelectionList, which installs this model.
MultiSelectionRows *multiSelectionRows(QListView *list)
{
    return static_cast<MultiSelectionRows *>(list->model());
}

QListView *multiSelectionList(const QString &name, QWidget *parent)
{
    auto *list = new QListView(parent);
    // A view does not take ownership of its model, so the list is made its parent and deletes it.
    list->setModel(new MultiSelectionRows(list));
    list->setObjectName(name);
    // Lets the view size all rows from one item; measuring each row would ask for its data and so
    // make every name up front.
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
    // This callback also comes for changes that leave the snapshot alone, and the flag filters
    // those out.
    m_space.onChanged(this, [this] {
        if (m_stale)
            refresh();
    });
    // Nothing is selected yet, so this first pass hides both sections.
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
    // Cleared whoever the caller is, so a refresh from setSelection also covers a snapshot change
    // still waiting for the callback.
    m_stale = false;
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    const qreal ratio = devicePixelRatioF();
    m_groupSection->setVisible(!m_groupIds.isEmpty());
    QStringList groupNames;
    // Rows follow the snapshot's order, not the set's, and a selected id the snapshot lacks gives
    // no row.
    for (const GroupRecord &group : snapshot.groups) {
        if (m_groupIds.contains(group.id))
            groupNames.append(group.name);
    }
    // Room for at most six rows; further ones scroll. With a font height of 16, three groups give
    // 3 * 28 + 4 = 88 and ten give 6 * 28 + 4 = 172. This must come before the names are moved
    // into the model.
    m_groups->setFixedHeight(int(std::min<qsizetype>(groupNames.size(), 6)) * (m_groups->fontMetrics().height() + 12)
                             + 4);
    multiSelectionRows(m_groups)->setNamedRows(std::move(groupNames), QStringLiteral("rectangle.3.group"), ratio);

    m_fileSection->setVisible(!m_cardIds.isEmpty());
    if (m_cardIds.isEmpty()) {
        // Setting empty rows also lets go of the share in the earlier snapshot's lists. The type
        // label keeps its text but is hidden with its section.
        multiSelectionRows(m_files)->setFileRows({}, {}, {}, ratio);
        return;
    }
    // The selected cards in the snapshot's order, counted by type in the same pass; their names are made as their
    // rows show.
    std::vector<qsizetype> positions;
    positions.reserve(size_t(m_cardIds.size()));
    InspectorSummary::TypeCounts counts{};
    for (qsizetype i = 0; i < snapshot.cards.size(); ++i) {
        const CardRecord &card = snapshot.cards.at(i);
        if (!m_cardIds.contains(card.id))
            continue;
        positions.push_back(i);
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // A card without a file record is listed but not counted, so the type counts can add up to
        // less than the number of rows.
        if (ref != snapshot.refsById.constEnd())
            ++counts[size_t(ref->fileType)];
    }
    // The positions were taken from this same card list, so the two must be handed over together.
    multiSelectionRows(m_files)->setFileRows(snapshot.cards, snapshot.refsById, std::move(positions), ratio);
    // The constructor stored a TypeDistributionLabel in m_types, which is what makes this cast
    // valid.
    static_cast<TypeDistributionLabel *>(m_types)->setDistribution(InspectorSummary::typeDistribution(counts));
}

} // namespace zelvo
