#include "app/details/file_detail_view.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "app/details/related_files_section.h"
#include "app/preview/file_info_date_formatter.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/vocabulary/design_tokens.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;

QString detailPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

QLabel *detailSectionTitle(const QString &text, QWidget *parent)
{
    QLabel *label = makeAuditLabel(text, Fonts::sectionLabel(), Colors::textSecondary(), parent);
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}

} // namespace

FileDetailView::FileDetailView(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<Clock> clock,
                               InspectorFileInfoModel::Read readDates, QWidget *parent)
    : QWidget(parent), m_coordinator(std::move(coordinator)), m_clock(std::move(clock))
{
    Q_ASSERT(m_coordinator && m_clock);
    setObjectName(QStringLiteral("inspector.detail"));
    m_fileInfo = new InspectorFileInfoModel(std::move(readDates), this);
    connect(m_fileInfo, &InspectorFileInfoModel::changed, this, &FileDetailView::refreshFileInfo);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(6);
    m_name = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_name->setObjectName(QStringLiteral("inspector.fileName"));
    m_name->setFont(Fonts::bodyEmphasis());
    setAuditLabelColor(m_name, Colors::textPrimary());
    column->addWidget(m_name);

    column->addWidget(detailSectionTitle(detailPhrase(QT_TRANSLATE_NOOP("Kit", "文件信息")), this));
    m_pathLabel = makeAuditLabel(QString(), Fonts::caption(), Colors::textTertiary(), this);
    column->addWidget(m_pathLabel);
    m_path = makeAuditLabel(QString(), Fonts::body(), Colors::textSecondary(), this, true);
    m_path->setObjectName(QStringLiteral("inspector.filePath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_path->setWordWrap(true);
    column->addWidget(m_path);
    auto *dates = new QGridLayout();
    dates->setHorizontalSpacing(8);
    dates->setVerticalSpacing(8);
    dates->setContentsMargins(0, 6, 0, 0);
    const auto dateRow = [this, dates](int row, const QString &label, const char *identifier) {
        dates->addWidget(makeAuditLabel(label, Fonts::caption(), Colors::textTertiary(), this), row, 0,
                         Qt::AlignLeft | Qt::AlignTop);
        QLabel *value = makeAuditLabel(QString(), Fonts::digits(), Colors::textTertiary(), this, true);
        value->setObjectName(QString::fromLatin1(identifier));
        dates->addWidget(value, row, 1);
        return value;
    };
    m_created = dateRow(0, detailPhrase(QT_TRANSLATE_NOOP("Kit", "创建时间")), "inspector.fileCreated");
    m_modified = dateRow(1, detailPhrase(QT_TRANSLATE_NOOP("Kit", "修改时间")), "inspector.fileModified");
    dates->setColumnStretch(1, 1);
    column->addLayout(dates);

    m_relatedHeader = detailSectionTitle(detailPhrase(QT_TRANSLATE_NOOP("Kit", "相关文件")), this);
    m_relatedHeader->setObjectName(QStringLiteral("inspector.detail.relatedTitle"));
    column->addWidget(m_relatedHeader);
    m_relatedHost = new QVBoxLayout();
    m_relatedHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_relatedHost);
    column->addStretch(1);
    m_relatedHeader->hide();

    connect(m_coordinator.get(), &SessionCoordinator::changed, this, &FileDetailView::followCoordinator);
}

FileDetailView::~FileDetailView()
{
    if (m_requestCancelled)
        m_requestCancelled->store(true);
}

RelatedFilesSection *FileDetailView::relatedSection() const
{
    return m_related;
}

void FileDetailView::setRef(const FileRefRecord &ref)
{
    const bool otherFile = ref.id != m_ref.id;
    m_ref = ref;
    m_name->setFullText(ref.currentPath.section(u'/', -1));
    const bool gone = ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Trashed;
    m_pathLabel->setText(gone ? detailPhrase(QT_TRANSLATE_NOOP("Kit", "最后已知路径"))
                              : detailPhrase(QT_TRANSLATE_NOOP("Kit", "文件路径")));
    m_path->setText(ref.currentPath);
    if (otherFile) {
        // Nothing of the previous file stays: its related files go at once, its late answers are dropped.
        m_presentation = RelatedFilesPresentation::empty();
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

void FileDetailView::followCoordinator()
{
    if (m_ref.id.isEmpty())
        return;
    startFileInfoLoad();
    const RelatedKey key = relatedKey();
    if (m_relatedKey != key) {
        m_relatedKey = key;
        loadRelated(QPointer<FileDetailView>(this), m_coordinator, m_ref.id, ++m_relatedTicket);
    }
}

// File information -------------------------------------------------------------------------------------------------

void FileDetailView::startFileInfoLoad()
{
    const InspectorFileInfoRequest request{m_ref, m_coordinator->publisher().fileInfoRevision()};
    if (m_request == request) {
        refreshFileInfo();
        return;
    }
    if (m_requestCancelled)
        m_requestCancelled->store(true);
    m_requestCancelled = std::make_shared<std::atomic<bool>>(false);
    m_request = request;
    m_fileInfo->load(request, m_requestCancelled);
    refreshFileInfo();
}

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
    RelatedKey key{m_ref.id, m_coordinator->publisher().relatedFilesRevision(), {}};
    // The manual associations that touch the file: a new, changed or removed link reloads.
    for (const AssociationRecord &association : m_coordinator->publisher().snapshot().associations) {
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
    const RelatedFilesPresentation presentation = co_await coordinator->related().presentation(refId);
    if (!self || self->m_relatedTicket != ticket)
        co_return;
    self->acceptRelatedFiles(refId, presentation);
}

void FileDetailView::acceptRelatedFiles(const QString &refId, const RelatedFilesPresentation &presentation)
{
    if (refId != m_ref.id)
        return;
    m_presentation = presentation;
    syncRelatedSection();
}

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
    if (m_related && m_related->refId() == m_ref.id) {
        m_related->setPresentation(m_presentation);
        return;
    }
    const QPointer<FileDetailView> self(this);
    m_related = new RelatedFilesSection(m_coordinator, m_ref.id, m_presentation, m_clock,
                                        [self](const QString &refId, const RelatedFilesPresentation &presentation) {
                                            if (self)
                                                self->acceptRelatedFiles(refId, presentation);
                                        },
                                        this);
    m_relatedHost->addWidget(m_related);
}

} // namespace zelvo
