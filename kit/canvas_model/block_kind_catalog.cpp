/*
 * Each descriptor is filled by hand in its own function, and the list and the lookup by kind only
 * call those functions. Nothing is cached or shared, so calls need no order and every caller owns
 * its copy.
 */
#include "kit/canvas_model/block_kind_catalog.h"

#include "kit/database/block_config.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>

namespace zelvo::BlockKindCatalog {

BlockKindDescriptor flow()
{
    BlockKindDescriptor descriptor;
    descriptor.kind = GroupRecord::Kind::Flow;
    // The macro only marks the literal for extraction into the "Kit" context; the lookup happens
    // in text() at run time.
    descriptor.displayName = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "流程框架"));
    descriptor.shortName = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "流程"));
    descriptor.symbolName = QStringLiteral("rectangle.split.3x1");
    descriptor.makeDefaultConfig = [] { return BlockConfig::defaultFlow(); };
    return descriptor;
}

BlockKindDescriptor calendar()
{
    BlockKindDescriptor descriptor;
    descriptor.kind = GroupRecord::Kind::Calendar;
    descriptor.displayName = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "日历框架"));
    descriptor.shortName = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "日历"));
    descriptor.symbolName = QStringLiteral("calendar");
    // The default is made when the factory runs, so a descriptor kept overnight holds no outdated
    // configuration.
    descriptor.makeDefaultConfig = [] { return BlockConfig::defaultCalendar(); };
    return descriptor;
}

QList<BlockKindDescriptor> shipped()
{
    return {flow(), calendar()};
}

std::optional<BlockKindDescriptor> descriptor(GroupRecord::Kind kind)
{
    // Only the kind's own descriptor is made: a plain group, asked for by every group a view draws, makes none.
    switch (kind) {
    case GroupRecord::Kind::Flow:
        return flow();
    case GroupRecord::Kind::Calendar:
        return calendar();
    // A further block kind would land here unnoticed: it needs its own case as well as an entry in
    // shipped().
    default:
        return std::nullopt;
    }
}

} // namespace zelvo::BlockKindCatalog
