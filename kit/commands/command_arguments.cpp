/*
 * Reads a command's JSON arguments by name and converts them to Qt values, relying on the schema
 * check that ran before. A reader owns no JSON: it points into the caller's tree, and so do the
 * nested readers it hands out. Single values go through `at`, which asserts that the argument is
 * there, while the list, set and map getters ask `contains` first and answer empty. Nested readers
 * carry a longer path, so a refusal deep inside still names the exact place.
 */
#include "kit/commands/command_arguments.h"

#include "kit/commands/command_argument_error.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace zelvo {

using nlohmann::json;

// Only the address is kept, so a temporary JSON value passed here would leave the reader dangling
// as soon as the statement ends.
CommandArguments::CommandArguments(const json &value, QString path)
    : m_value(&value)
    , m_path(std::move(path))
{
    Q_ASSERT(value.is_object());
}

bool CommandArguments::contains(const char *name) const
{
    return m_value->contains(name);
}

// Test an optional argument with `contains` before coming here. Where asserts are compiled out, a
// missing name would dereference the end iterator.
const json &CommandArguments::at(const char *name) const
{
    const auto found = m_value->find(name);
    Q_ASSERT_X(found != m_value->end(), "CommandArguments", name);
    return *found;
}

// Inside "moves[2]" the name "cardId" gives "moves[2].cardId"; at the top level the path is empty
// and the name stands alone, with no leading dot.
QString CommandArguments::pathOf(const char *name) const
{
    const QString key = QString::fromUtf8(name);
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

QString CommandArguments::text(const char *name) const
{
    return QString::fromStdString(at(name).get<std::string>());
}

std::optional<QString> CommandArguments::optionalText(const char *name) const
{
    // The null test has to come before `text`, because converting null to a string throws.
    if (!contains(name) || at(name).is_null())
        return std::nullopt;
    return text(name);
}

bool CommandArguments::boolean(const char *name, bool fallback) const
{
    // The fallback covers absence only; an explicit null would make the conversion throw.
    return contains(name) ? at(name).get<bool>() : fallback;
}

double CommandArguments::number(const char *name) const
{
    return at(name).get<double>();
}

qint64 CommandArguments::integer(const char *name) const
{
    const json &value = at(name);
    // The schema refused what lies outside qint64, so neither conversion wraps.
    Q_ASSERT(!value.is_number_unsigned() || value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()));
    // The JSON library holds 3.0 as a floating value, so it takes the second branch and comes out
    // as 3. That conversion cuts any fraction off toward zero.
    return value.is_number_integer() ? value.get<qint64>() : qint64(value.get<double>());
}

QSet<QString> CommandArguments::idSet(const char *name) const
{
    QSet<QString> ids;
    if (contains(name)) {
        for (const json &item : at(name))
            ids.insert(QString::fromStdString(item.get<std::string>()));
    }
    return ids;
}

QStringList CommandArguments::idList(const char *name) const
{
    QStringList list = ids(name);
    list.removeDuplicates();
    return list;
}

QStringList CommandArguments::ids(const char *name) const
{
    QStringList list;
    if (contains(name)) {
        for (const json &item : at(name))
            list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

QList<QStringList> CommandArguments::idLists(const char *name) const
{
    QList<QStringList> lists;
    if (contains(name)) {
        for (const json &list : at(name)) {
            // An empty inner list keeps its place: [["a"], []] gives two lists, the second one
            // empty.
            QStringList ids;
            for (const json &item : list)
                ids.append(QString::fromStdString(item.get<std::string>()));
            lists.append(ids);
        }
    }
    return lists;
}

QHash<QString, QString> CommandArguments::idMap(const char *name) const
{
    QHash<QString, QString> map;
    if (contains(name)) {
        for (const auto &[key, value] : at(name).items())
            map.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return map;
}

QPointF CommandArguments::point(const char *name) const
{
    const json &value = at(name);
    // Indexing a constant JSON array does not check bounds, so the schema must already have held
    // the value to two numbers.
    return QPointF(value[0].get<double>(), value[1].get<double>());
}

QRectF CommandArguments::frame(const char *name) const
{
    const json &value = at(name);
    // The order is x, y, width, height, not two corners: [10, 20, 300, 200] ends at x 310 and y
    // 220.
    return QRectF(value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>());
}

CommandArguments CommandArguments::object(const char *name) const
{
    return CommandArguments(at(name), pathOf(name));
}

QList<CommandArguments> CommandArguments::objects(const char *name) const
{
    QList<CommandArguments> list;
    if (contains(name)) {
        // Bound by reference, so each reader points at an element of the original tree and not at
        // a copy that ends with this call.
        const json &items = at(name);
        for (size_t i = 0; i < items.size(); ++i)
            list.append(CommandArguments(items[i], QStringLiteral("%1[%2]").arg(pathOf(name)).arg(i)));
    }
    return list;
}

void CommandArguments::refuse(const char *name, const QString &problem) const
{
    const QString path = pathOf(name);
    // Both placeholders are filled in one `arg` call, so a "%2" inside the path is not mistaken
    // for the second one.
    throw CommandArgumentError(CommandArgumentError::Case::Invalid, path,
                               QStringLiteral("\"%1\" %2").arg(path, problem));
}

} // namespace zelvo
