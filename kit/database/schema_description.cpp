#include "kit/database/schema_description.h"

#include "kit/database/database.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace zelvo {

namespace {

// SQLite reports a NULL parent column when a foreign key names only its parent table.
QString optionalText(const SqlValue &value)
{
    return value.isNull() ? QStringLiteral("NULL") : value.toText();
}

/// Keeps one statement on one line; a line break inside it shows as "\n".
QString oneLine(QString sql)
{
    // Backslashes are doubled first, so the ones added for line breaks stay single: a real line
    // break becomes \n, while a backslash and an n already in the statement become \\n.
    sql.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    sql.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return sql;
}

void describeTable(Database &db, const QString &table, QStringList &lines)
{
    lines.append(QStringLiteral("table ") + table);

    for (const ColumnInfo &column : db.columns(table)) {
        QString line = QStringLiteral("  column ") + column.name + QLatin1Char(' ')
            + (column.declaredType.isEmpty() ? QStringLiteral("(none)") : column.declaredType);
        if (column.notNull)
            line += QStringLiteral(" NOT NULL");
        if (column.defaultValue)
            line += QStringLiteral(" DEFAULT ") + *column.defaultValue;
        // The index is the column's place in the key, counted from 1, and 0 outside it: in
        // "relation_members", "group_id" shows 1 and "ref_id" 2.
        if (column.primaryKeyIndex > 0)
            line += QStringLiteral(" PRIMARY KEY(%1)").arg(column.primaryKeyIndex);
        lines.append(line);
    }

    // One line per foreign key, columns in key order; sorted, because SQLite numbers them in reverse.
    QStringList foreignKeys;
    const auto keyRows = db.fetchAll(QStringLiteral("SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete\n"
                                                    "FROM pragma_foreign_key_list(?) ORDER BY id, seq"),
                                     {table});
    // The header has no increment: the inner loop moves `i` past every row of one key, at least
    // one, so a key over two columns takes two rows and gives one line.
    for (size_t i = 0; i < keyRows.size();) {
        const qint64 id = keyRows[i].int64(u"id");
        QStringList from;
        QStringList to;
        const Row &first = keyRows[i];
        for (; i < keyRows.size() && keyRows[i].int64(u"id") == id; ++i) {
            from.append(keyRows[i].value(u"from").toText());
            to.append(optionalText(keyRows[i].value(u"to")));
        }
        foreignKeys.append(QStringLiteral("  foreign key (%1) references %2(%3) on delete %4 on update %5")
                               .arg(from.join(QStringLiteral(", ")), first.value(u"table").toText(),
                                    to.join(QStringLiteral(", ")), first.value(u"on_delete").toText(),
                                    first.value(u"on_update").toText()));
    }
    foreignKeys.sort();
    lines.append(foreignKeys);

    QStringList uniques;
    // Origin "u" marks the index behind a UNIQUE constraint. Primary keys already show on their
    // columns, and indexes from CREATE INDEX are listed by `describeSchema`.
    for (const IndexInfo &index : db.indexes(table)) {
        if (index.origin == QLatin1String("u"))
            uniques.append(QStringLiteral("  unique (%1)").arg(index.columns.join(QStringLiteral(", "))));
    }
    uniques.sort();
    lines.append(uniques);
}

} // namespace

QString describeSchema(Database &db)
{
    QStringList lines;
    const QStringList tables =
        db.fetchTexts(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QString &table : tables)
        describeTable(db, table, lines);

    // ESCAPE makes the underscores in the pattern literal; plain LIKE would let each match any
    // character.
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master\n"
                                                     "WHERE type = 'index' AND sql IS NOT NULL\n"
                                                     "  AND name NOT LIKE 'sqlite\\_autoindex\\_%' ESCAPE '\\'\n"
                                                     "ORDER BY name"))) {
        lines.append(QStringLiteral("index %1 on %2").arg(row[0].toText(), row[1].toText()));
        lines.append(QStringLiteral("  ") + oneLine(row[2].toText()));
    }

    for (const Row &row : db.fetchAll(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master\n"
                                                     "WHERE type IN ('trigger', 'view') ORDER BY type, name"))) {
        lines.append(QStringLiteral("%1 %2 on %3").arg(row[0].toText(), row[1].toText(), row[2].toText()));
    }

    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace zelvo
