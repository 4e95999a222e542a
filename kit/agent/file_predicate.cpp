/*
 * Builds criteria and the boolean trees over them, gives fields their written names, and compares
 * trees. Each criterion factory sets the field and the matching variant alternative together,
 * which is what lets readers of a criterion infer one from the other. Trees hold their children by
 * value, so copying a node copies everything below it.
 */
#include "kit/agent/file_predicate.h"

#include <QtGlobal>

namespace zelvo {

Criterion Criterion::text(Field field, StringMatch::Op op, QString value)
{
    // The assertion is absent from release builds, so callers must keep to these text fields
    // themselves; another field would silently be paired with a text match.
    Q_ASSERT(field == Field::Name || field == Field::DirName || field == Field::Ext || field == Field::Purpose
             || field == Field::Topic || field == Field::Note || field == Field::Summary);
    return Criterion{field, StringMatch{op, std::move(value)}};
}

Criterion Criterion::typeEquals(FileType type)
{
    // A list of one lets both operators share the same member. The result still differs from
    // typeIn with that single type, because the operator takes part in equality.
    return Criterion{Field::Type, TypeMatch{TypeMatch::Op::Equals, {type}}};
}

Criterion Criterion::typeIn(QList<FileType> types)
{
    return Criterion{Field::Type, TypeMatch{TypeMatch::Op::In, std::move(types)}};
}

Criterion Criterion::mtime(DateMatch::Op op, qint64 value)
{
    // The operator decides the unit: 7 with InLastDays is seven days, but with Before it is an
    // instant seven nanoseconds after the start of 1970.
    return Criterion{Field::Mtime, DateMatch{op, value}};
}

Criterion Criterion::containsAny(Field field, QStringList values)
{
    Q_ASSERT(field == Field::Entities || field == Field::Tags);
    return Criterion{field, EntitiesMatch{std::move(values)}};
}

Criterion Criterion::slotStage(QString blockId, QString stageId)
{
    return Criterion{Field::Slot, SlotMatch{SlotMatch::Op::Stage, std::move(blockId), std::move(stageId)}};
}

Criterion Criterion::slotUnsorted(QString blockId)
{
    return Criterion{Field::Slot, SlotMatch{SlotMatch::Op::Unsorted, std::move(blockId), {}}};
}

QString criterionFieldName(Criterion::Field field)
{
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a new field. A value outside the enum is undefined behaviour at the end of the function.
    switch (field) {
    case Criterion::Field::Name: return QStringLiteral("name");
    case Criterion::Field::DirName: return QStringLiteral("dirName");
    case Criterion::Field::Ext: return QStringLiteral("ext");
    case Criterion::Field::Type: return QStringLiteral("type");
    case Criterion::Field::Mtime: return QStringLiteral("mtime");
    case Criterion::Field::Purpose: return QStringLiteral("purpose");
    case Criterion::Field::Topic: return QStringLiteral("topic");
    case Criterion::Field::Entities: return QStringLiteral("entities");
    case Criterion::Field::Tags: return QStringLiteral("tags");
    case Criterion::Field::Note: return QStringLiteral("note");
    case Criterion::Field::Summary: return QStringLiteral("summary");
    case Criterion::Field::Slot: return QStringLiteral("slot");
    }
    Q_UNREACHABLE();
    return QString();
}

FilePredicate FilePredicate::leaf(Criterion criterion)
{
    FilePredicate predicate;
    // A new predicate starts as an "and", so the kind must be set, or the leaf would read as an
    // "and" without children.
    predicate.kind = Kind::Leaf;
    predicate.criterion = std::move(criterion);
    return predicate;
}

FilePredicate FilePredicate::allOf(std::vector<FilePredicate> children)
{
    FilePredicate predicate;
    predicate.kind = Kind::And;
    predicate.children = std::move(children);
    return predicate;
}

FilePredicate FilePredicate::anyOf(std::vector<FilePredicate> children)
{
    FilePredicate predicate;
    predicate.kind = Kind::Or;
    predicate.children = std::move(children);
    return predicate;
}

bool operator==(const FilePredicate &a, const FilePredicate &b)
{
    // The kind comes first because it tells which member has meaning; the other one is left out of
    // the comparison.
    if (a.kind != b.kind)
        return false;
    if (a.kind == FilePredicate::Kind::Leaf)
        return a.criterion == b.criterion;
    // Comparing the vectors calls this operator again for each pair of children, down the tree.
    // Order counts: "a and b" is not equal to "b and a", though both hit the same files.
    return a.children == b.children;
}

} // namespace zelvo
