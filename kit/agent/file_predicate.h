#pragma once

#include "kit/database/file_type.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace zelvo {

/// A test of a text field.
struct StringMatch
{
    enum class Op { Contains, Equals };
    Op op = Op::Contains;
    QString value;

    friend bool operator==(const StringMatch &, const StringMatch &) = default;
};

/// A test of the file type: one type (`Equals`, `types` holds it alone) or a list of them (`In`).
struct TypeMatch
{
    enum class Op { Equals, In };
    Op op = Op::Equals;
    QList<FileType> types;

    friend bool operator==(const TypeMatch &, const TypeMatch &) = default;
};

/// A test of the modification time: instants in nanoseconds since 1970 (UTC), or a count of days back from now.
struct DateMatch
{
    enum class Op { Before, After, InLastDays };
    Op op = Op::Before;
    qint64 value = 0;

    friend bool operator==(const DateMatch &, const DateMatch &) = default;
};

/// Holds when one of the values is contained in one element of a list field.
struct EntitiesMatch
{
    QStringList containsAny;

    friend bool operator==(const EntitiesMatch &, const EntitiesMatch &) = default;
};

/// Where the file's card lies in a block: in a stage of it, or in its unsorted area (`stageId` empty then).
struct SlotMatch
{
    enum class Op { Stage, Unsorted };
    Op op = Op::Unsorted;
    QString blockId;
    QString stageId;

    friend bool operator==(const SlotMatch &, const SlotMatch &) = default;
};

/// A test of one field of a file. The match kind always fits the field: make criteria through the factories.
struct Criterion
{
    enum class Field { Name, DirName, Ext, Type, Mtime, Purpose, Topic, Entities, Tags, Note, Summary, Slot };
    using Match = std::variant<StringMatch, TypeMatch, DateMatch, EntitiesMatch, SlotMatch>;

    Field field = Field::Name;
    Match match;

    static Criterion text(Field field, StringMatch::Op op, QString value);
    static Criterion contains(Field field, QString value) { return text(field, StringMatch::Op::Contains, value); }
    static Criterion equals(Field field, QString value) { return text(field, StringMatch::Op::Equals, value); }
    static Criterion typeEquals(FileType type);
    static Criterion typeIn(QList<FileType> types);
    static Criterion mtime(DateMatch::Op op, qint64 value);
    /// `field` is `Entities` or `Tags`.
    static Criterion containsAny(Field field, QStringList values);
    static Criterion slotStage(QString blockId, QString stageId);
    static Criterion slotUnsorted(QString blockId);

    /// Whether the criterion can stand in the scope of a command: not one that holds for every file (a `contains` of
    /// the empty text, an empty or blank `containsAny`, a day count outside 0…106,751, a slot without ids).
    bool isRouterAdmissible() const;

    friend bool operator==(const Criterion &, const Criterion &) = default;
};

/// The field's name as predicates write it ("name", "dirName", …).
QString criterionFieldName(Criterion::Field field);

/// A boolean expression over criteria: a leaf, or an "and" or "or" of sub-expressions (either list may be empty).
/// There is no negation.
struct FilePredicate
{
    enum class Kind { Leaf, And, Or };

    Kind kind = Kind::And;
    /// Meaningful for a leaf only.
    Criterion criterion;
    /// Meaningful for "and" and "or" only.
    std::vector<FilePredicate> children;

    static FilePredicate leaf(Criterion criterion);
    static FilePredicate allOf(std::vector<FilePredicate> children);
    static FilePredicate anyOf(std::vector<FilePredicate> children);

    /// A leaf whose criterion is admissible, or an "and" or "or" with at least one child, every child admissible.
    /// Consults nothing but the predicate (not whether a block, stage or group exists).
    bool isRouterAdmissible() const;

    friend bool operator==(const FilePredicate &a, const FilePredicate &b);
};

} // namespace zelvo
