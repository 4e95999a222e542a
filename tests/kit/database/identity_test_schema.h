#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace zelvo {
class Database;
}

namespace zelvo::test {

/// The tables the identity merge reads and writes, as they stand when the device and volume columns have just
/// been added (cards still unique per space and file unless told otherwise).
void createIdentityTestSchema(Database &db, bool uniqueCardsPerSpace = true);

/// Small inserts for identity fixtures; unspecified columns take harmless values.
struct IdentityRows
{
    Database &db;

    void session(const QString &id, const QDateTime &createdAt);
    /// A live file with a full identity by default; fields can be cleared or changed per test.
    struct Ref
    {
        QString id;
        std::optional<QString> sessionId;
        QString path = QStringLiteral("/data/a.pdf");
        QString status = QStringLiteral("ok");
        std::optional<qint64> inode = 42;
        std::optional<qint64> deviceID = 7;
        std::optional<qint64> sizeBytes = 1000;
        std::optional<qint64> mtime = 1'700'000'000'000'000'000;
    };
    void ref(const Ref &ref);
    void card(const QString &id, const QString &sessionId, const QString &fileRefId);
    void plan(const QString &id, const QString &sessionId, const QString &status);
    void planItem(const QString &id, const QString &planId, const QString &fileRefId, const QString &status);

    struct Understanding
    {
        QString fileRefId;
        std::optional<QString> extractedText;
        std::optional<QString> aiSummary;
        std::optional<QString> renameSuggestion;
        std::optional<bool> renameAccepted;
        std::optional<QByteArray> embedding;
        QString pipelineStage = QStringLiteral("done");
        std::optional<QString> error;
        std::optional<QString> purpose;
        std::optional<QString> topic;
        std::optional<QString> entities;
        std::optional<QString> note;
        std::optional<QString> tags;
        std::optional<QString> summarySource;
    };
    void understanding(const Understanding &row);
};

} // namespace zelvo::test
