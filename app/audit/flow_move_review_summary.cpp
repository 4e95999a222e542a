/*
 * Builds the card that heads the review of a flow block's move. The constructor reads the
 * resolution once and lays out a title, a name and detail line for each skipped column and, if
 * there is nothing to review, a hint. The static text functions give the wording and do not depend
 * on a widget. Nothing is updated later, so a changed resolution needs a new card.
 */
#include "app/audit/flow_move_review_summary.h"

#include "app/audit/audit_views_localization.h"
#include "app/audit/audit_widgets.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/dynamic_color.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelvo {

QString FlowMoveReviewSummary::title(const GroupDestResolver::FlowMoveResolution &request)
{
    // User data, shown as it is.
    return request.stageName ? request.blockName + QStringLiteral(" / ") + *request.stageName : request.blockName;
}

QString FlowMoveReviewSummary::columnName(const GroupDestResolver::FlowMoveResolution::SkippedColumn &column)
{
    // A column without a name is the one for cards in no stage; an existing name is user data and
    // is not translated.
    return column.name ? *column.name : AuditViewsLocalization::text(AuditViewsLocalization::Key::Unstaged);
}

QString FlowMoveReviewSummary::columnDetail(const GroupDestResolver::FlowMoveResolution::SkippedColumn &column)
{
    const qint64 count = column.fileCount;
    // The count is passed twice, once to pick the plural form and once to fill %lld: 3 gives
    // "未绑定去向 · 3 个文件跳过" in the source language.
    return KitTextContext::current().formatPlural(QT_TRANSLATE_N_NOOP("Kit", "未绑定去向 · %lld 个文件跳过"), count,
                                                  {count});
}

QString FlowMoveReviewSummary::emptyHint()
{
    return KitTextContext::current().text(
        QT_TRANSLATE_NOOP("Kit", "没有可移动的文件。可返回绑定去向目录，或为列加入文件。"));
}

FlowMoveReviewSummary::FlowMoveReviewSummary(const GroupDestResolver::FlowMoveResolution &request,
                                             bool hasReviewItems, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("flowMoveReviewSummary"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    QLabel *heading = makeAuditLabel(title(request), DesignTokens::Fonts::bodyEmphasis(),
                                     DesignTokens::Colors::textPrimary(), this);
    heading->setObjectName(QStringLiteral("flowMoveReviewSummary.title"));
    // Block and stage names come from the user. Left to itself QLabel guesses the format, and a
    // name such as <b>x</b> would appear as a bold x.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    for (const auto &skipped : request.skippedColumns) {
        auto *entry = new QVBoxLayout;
        entry->setSpacing(4);
        // The column's id goes into the object names, so the labels of different columns can be
        // found and told apart.
        const QString identity = skipped.id();
        QLabel *name = makeAuditLabel(columnName(skipped), DesignTokens::Fonts::body(),
                                      DesignTokens::Colors::textPrimary(), this);
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("flowMoveReviewSummary.") + identity + QStringLiteral(".name"));
        QLabel *detail = makeAuditLabel(columnDetail(skipped), DesignTokens::Fonts::caption(),
                                        DesignTokens::Colors::textSecondary(), this);
        detail->setObjectName(QStringLiteral("flowMoveReviewSummary.") + identity + QStringLiteral(".detail"));
        entry->addWidget(name);
        entry->addWidget(detail);
        column->addLayout(entry);
    }
    // Independent of the skipped columns above: they may be listed together with the hint when
    // nothing remains to move.
    if (!hasReviewItems) {
        QLabel *hint = makeAuditLabel(emptyHint(), DesignTokens::Fonts::caption(),
                                      DesignTokens::Colors::textSecondary(), this, true);
        hint->setObjectName(QStringLiteral("flowMoveReviewSummary.hint"));
        column->addWidget(hint);
    }
}

void FlowMoveReviewSummary::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    // The colour is resolved on each paint and not stored, so a repaint after a change of
    // appearance is enough to pick up the new one.
    painter.fillPath(shape, DesignTokens::Colors::regionFill().resolved());
}

} // namespace zelvo
