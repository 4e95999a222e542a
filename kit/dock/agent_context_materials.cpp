/*
 * Prepares the folder and manifest that an agent application is pointed at, and builds the link
 * that opens it. The preparation first resolves the draft's files to verified paths, then renders
 * the manifest in memory, and only then creates the folder and writes to it. From that point on, a
 * failure or a cancellation removes the folder before the error goes on to the caller. The link is
 * built once as a trial during preparation, and can be built again from the finished materials.
 */
#include "kit/dock/agent_context_materials.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/external_import_failure.h"
#include "kit/base/log.h"
#include "kit/database/file_stat.h"
#include "kit/database/volume_identity.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_log.h"
#include "kit/fileref/bookmark_ref.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

constexpr const char *kMaterialsManifestName = "Zelvo Context.json";
constexpr const char *kMaterialsContentPolicy =
    "Original file references. Membership and notes are fixed; file contents may change.";

std::string materialsUtf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

/// Where the reference's file lies now, checked to be the same regular file that was placed on the canvas.
QString materialsResolve(const FileRefRecord &ref)
{
    // Built on demand by each failing step below. It carries the reference's recorded path, not
    // the resolved one, so the error names the file as the draft knows it.
    const auto unavailable = [&ref] {
        return AgentContextFailure(AgentContextFailure::Case::UnavailableFile, ref.currentPath);
    };
    QString path;
    try {
        // A stale bookmark still names the file; the identity checks below decide whether it is the same one.
        path = BookmarkRef::fromData(ref.bookmarkData).resolve().path;
    } catch (const BookmarkError &) {
        throw unavailable();
    }
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // lstat describes the entry itself, where stat would describe a link's target and let the link
    // pass the regular-file test.
    if (::lstat(encoded.constData(), &info) != 0)
        throw unavailable();
    // A link is never followed: what the agent would read is not what was placed.
    if (!S_ISREG(info.st_mode))
        throw AgentContextFailure(AgentContextFailure::Case::UnsupportedFile, ref.currentPath);
    FileStat stat;
    try {
        stat = FileStat::at(path);
    } catch (const FileStatError &) {
        throw unavailable();
    }
    // An inode number is unique only within one volume, so the volume's UUID is compared as well.
    // Either check is skipped when the reference did not record that value.
    if (ref.inode && *ref.inode != stat.inode)
        throw unavailable();
    if (ref.volumeUUID && VolumeIdentity::uuid(path) != ref.volumeUUID)
        throw unavailable();
    // Opening tests that the file can be read; nothing is read from it. O_NOFOLLOW refuses a link
    // at the final path component, and O_NONBLOCK keeps the call from hanging should a pipe now
    // stand under the name.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw unavailable();
    if (::close(fd) != 0)
        throw unavailable();
    return path;
}

void materialsWriteNew(const QString &path, const QByteArray &data)
{
    // Exclusive: an existing file under this name is never replaced.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    if (fd < 0)
        throw AgentMaterialsFileError(path, errno);
    qsizetype written = 0;
    // write may take fewer bytes than offered. With 10000 bytes and a first call that takes 4096,
    // the next starts at offset 4096 with 5904 left.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        // A signal arrived before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in for it. The code is saved before
            // close, which may overwrite errno.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            throw AgentMaterialsFileError(path, code);
        }
        written += n;
    }
    // Asks for the data to reach the disk, so that a delayed write error can show up here, while
    // the preparation can still fail.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        throw AgentMaterialsFileError(path, code);
    }
    if (::close(fd) != 0)
        throw AgentMaterialsFileError(path, errno);
}

// The text is encoded as UTF-8 first, then byte by byte: "a b&c" becomes "a%20b%26c", and "é"
// becomes "%C3%A9".
QString materialsQueryValue(const QString &value)
{
    // Everything but the unreserved characters, so "+", "/", "&" and "=" come back exactly as they were.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// An empty function means that the preparation cannot be cancelled.
void materialsCheckCancelled(const AgentContextMaterials::Cancellation &cancelled)
{
    if (cancelled && cancelled())
        throw AgentContextCancelled();
}

} // namespace

QString AgentContextMaterials::defaultDirectory()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without this fallback an empty location would give a path relative to the working directory.
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    return QDir(documents).filePath(QStringLiteral("Zelvo Materials"));
}

QByteArray AgentContextMaterials::manifestData(const AgentContextDraft &draft, const QList<QString> &resolved)
{
    // The paths are matched to the files by index, so both lists must have the same length and
    // order. The assertion is absent from release builds, which leaves this to the caller.
    Q_ASSERT(resolved.size() == draft.files.size());
    nlohmann::json groups = nlohmann::json::array();
    for (const AgentContextDraft::Group &group : draft.groups) {
        nlohmann::json object{{"id", materialsUtf8(group.id)}, {"name", materialsUtf8(group.name)}};
        if (group.parentID)
            object["parentID"] = materialsUtf8(*group.parentID);
        if (group.note)
            object["note"] = materialsUtf8(*group.note);
        groups.push_back(std::move(object));
    }
    nlohmann::json files = nlohmann::json::array();
    for (qsizetype i = 0; i < draft.files.size(); ++i) {
        const AgentContextDraft::File &file = draft.files.at(i);
        // The name comes from the resolved path, so a file renamed since it was placed appears
        // under its present name.
        nlohmann::json object{{"id", materialsUtf8(file.reference.id)},
                              {"name", materialsUtf8(QFileInfo(resolved.at(i)).fileName())},
                              {"path", materialsUtf8(resolved.at(i))}};
        if (file.groupID)
            object["groupID"] = materialsUtf8(*file.groupID);
        if (file.note)
            object["note"] = materialsUtf8(*file.note);
        files.push_back(std::move(object));
    }
    // The object keeps its keys sorted, and the writer never escapes "/".
    const nlohmann::json manifest{{"formatVersion", 1},
                                  {"spaceName", materialsUtf8(draft.spaceName)},
                                  {"contentPolicy", kMaterialsContentPolicy},
                                  {"groups", std::move(groups)},
                                  {"files", std::move(files)}};
    // Indents by two spaces and leaves non-ASCII characters unescaped. With the replace handler,
    // invalid UTF-8 turns into U+FFFD instead of making dump throw.
    return QByteArray::fromStdString(manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
}

AgentContextMaterials AgentContextMaterials::prepare(const AgentContextDraft &draft, const AgentContextTarget &target,
                                                     const QString &root, const PromptBuilder &promptFor,
                                                     const Cancellation &cancelled)
{
    Q_ASSERT(!root.isEmpty());
    // Refused before any disk access. link makes the same check, but prepare would reach it only
    // after the folder exists.
    if (draft.client == AgentContextClient::Cowork && !target.isNewTask())
        throw AgentContextFailure(AgentContextFailure::Case::InvalidTarget);
    QList<QString> resolved;
    resolved.reserve(draft.files.size());
    // The first file that cannot be resolved ends the preparation. No folder exists yet, so there
    // is nothing to remove, and the same goes for the cancellation check that follows.
    for (const AgentContextDraft::File &file : draft.files)
        resolved.append(materialsResolve(file.reference));
    materialsCheckCancelled(cancelled);
    const QByteArray manifest = manifestData(draft, resolved);

    QString directory;
    try {
        // Failures of the import code are translated so that callers see the hand-off's own error
        // type, with path and code kept.
        directory = ApplyEngine::createShelfImportDirectory(root);
    } catch (const ExternalImportFileError &error) {
        throw AgentMaterialsFileError(error.path(), error.code());
    }
    AgentContextMaterials materials{directory, QDir(directory).filePath(QString::fromLatin1(kMaterialsManifestName)),
                                    resolved};
    try {
        materialsWriteNew(materials.manifestURL, manifest);
        // The link is built once here with the prompt that will go with it, so that a link the application would
        // refuse is found while the folder can still be taken back.
        const QString prompt = promptFor ? promptFor(materials.manifestURL) : materials.manifestURL;
        (void)materials.link(draft.client, target, prompt);
        // The last chance to cancel. It sits inside the try so that the folder is removed in this
        // case too.
        materialsCheckCancelled(cancelled);
    } catch (...) {
        qCInfo(lcAgentContext) << "materials: preparation failed after the folder was made; removing"
                               << privateLogPath(directory);
        ApplyEngine::discardExternalImportDirectory(directory, root);
        throw;
    }
    return materials;
}

QString AgentContextMaterials::link(AgentContextClient client, const AgentContextTarget &target,
                                    const QString &prompt) const
{
    QString text;
    switch (client) {
    case AgentContextClient::Codex:
        // An existing thread is addressed by its id alone, so neither the prompt nor the folder is
        // part of that link. A new one carries both.
        if (target.existing)
            text = QStringLiteral("codex://threads/") + agentContextTaskIdText(target.existing->id);
        else
            text = QStringLiteral("codex://new?prompt=") + materialsQueryValue(prompt) + QStringLiteral("&path=")
                + materialsQueryValue(directory);
        break;
    case AgentContextClient::Cowork:
        if (target.existing)
            throw AgentContextFailure(AgentContextFailure::Case::InvalidTarget);
        // This form carries no prompt. The manifest is the first file parameter and the draft's
        // files follow in order, so the link grows with each file.
        text = QStringLiteral("claude://cowork/new?file=") + materialsQueryValue(manifestURL);
        for (const QString &file : fileURLs)
            text += QStringLiteral("&file=") + materialsQueryValue(file);
        break;
    }
    // The limit applies to the encoded text, where an "é" counts six bytes. Exactly 8192 bytes
    // pass and 8193 do not. A link that strict URL parsing rejects is reported under the same
    // case.
    if (!QUrl(text, QUrl::StrictMode).isValid() || text.toUtf8().size() > kMaximumLinkBytes)
        throw AgentContextFailure(AgentContextFailure::Case::LinkTooLong);
    return text;
}

} // namespace zelvo
