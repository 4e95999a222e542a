#pragma once

// The decoded arguments of one command, read by name. The arguments were checked against the command's schema
// first, so a getter asserts the shape rather than reporting it.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelvo {

class CommandArguments
{
public:
    /// Reads `value` (an object), which must outlive this and everything read from it. `path` names it in errors.
    explicit CommandArguments(const nlohmann::json &value, QString path = {});

    /// Whether the argument is given (null counts as given).
    bool contains(const char *name) const;

    QString text(const char *name) const;
    /// None when the argument is absent or null.
    std::optional<QString> optionalText(const char *name) const;
    /// `fallback` when the argument is absent.
    bool boolean(const char *name, bool fallback = false) const;
    double number(const char *name) const;
    qint64 integer(const char *name) const;
    /// Empty when absent.
    QSet<QString> idSet(const char *name) const;
    /// In the given order, each id once; empty when absent.
    QStringList idList(const char *name) const;
    /// As given, repeats kept; empty when absent.
    QStringList ids(const char *name) const;
    /// Each list as given; empty when absent.
    QList<QStringList> idLists(const char *name) const;
    /// Empty when absent.
    QHash<QString, QString> idMap(const char *name) const;
    QPointF point(const char *name) const;
    QRectF frame(const char *name) const;
    CommandArguments object(const char *name) const;
    /// The argument as given; for a `Value` argument, which the command reads itself.
    const nlohmann::json &value(const char *name) const { return at(name); }
    /// Empty when absent.
    QList<CommandArguments> objects(const char *name) const;

    /// Refuses a well-formed value the command cannot take: throws `CommandArgumentError` naming the argument.
    [[noreturn]] void refuse(const char *name, const QString &problem) const;

private:
    /// The argument's value; asserts that it is given.
    const nlohmann::json &at(const char *name) const;
    QString pathOf(const char *name) const;

    const nlohmann::json *m_value;
    QString m_path;
};

} // namespace zelvo
