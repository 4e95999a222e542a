/*
 * Turns the crash records that ended processes left in the spool folder into diagnostic payloads
 * and hands them to the crash-report channel. deliverPending() drives the work: it skips files
 * still in use, has readRecord() validate and decode each remaining one, and has payloadFor()
 * shape the JSON. Build ids are not in the record; they are looked up in the module files on disk
 * while it is decoded. Payloads are all built before the first is handed over, because the
 * completions count down from the total.
 */
#include "kit/crash_reports/crash_spool.h"

#include "kit/base/log.h"
#include "kit/crash_reports/crash_capture.h"
#include "kit/crash_reports/crash_record.h"
#include "kit/crash_reports/crash_report_channel.h"
#include "kit/crash_reports/crash_report_envelope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <memory>
#include <unistd.h>

namespace zelvo::CrashSpool {

namespace {

// A larger note segment is skipped, so a size stated in a program header cannot cause a huge read.
constexpr qint64 crashSpoolMaxElfNoteBytes = 64 * 1024;

QString crashSpoolHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The build id note among the notes in `notes`.
QString crashSpoolBuildIdInNotes(const QByteArray &notes)
{
    // Each note is a 12-byte header, a name and a descriptor, the last two padded to 4 bytes. A
    // 4-byte name with a 20-byte descriptor moves `at` on by 12 + 4 + 20 = 36.
    qsizetype at = 0;
    while (at + qsizetype(sizeof(Elf64_Nhdr)) <= notes.size()) {
        Elf64_Nhdr header;
        // Copied out because the bytes at this offset need not be aligned for the struct.
        std::memcpy(&header, notes.constData() + at, sizeof header);
        at += qsizetype(sizeof header);
        // Rounds up to a multiple of 4: 5 becomes (5 + 3) & ~3 = 8, and 4 stays 4.
        const qsizetype nameSize = (qsizetype(header.n_namesz) + 3) & ~qsizetype(3);
        const qsizetype descSize = (qsizetype(header.n_descsz) + 3) & ~qsizetype(3);
        // A note that claims to reach past the end stops the search, so the slices below stay
        // within the data.
        if (nameSize < 0 || descSize < 0 || at + nameSize + descSize > notes.size())
            return {};
        const QByteArray name = notes.mid(at, header.n_namesz);
        // The name's stored size includes its terminating NUL, hence the explicit length of 4. The
        // owner is compared too, since note types are numbered separately by each owner.
        if (header.n_type == NT_GNU_BUILD_ID && name == QByteArray("GNU", 4))
            return crashSpoolHex(notes.mid(at + nameSize, header.n_descsz));
        at += nameSize + descSize;
    }
    return {};
}

} // namespace

// Walks the program headers rather than the section headers, which may be stripped from a file
// that still loads.
QString buildIdOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Elf64_Ehdr header;
    // Only 64-bit files are read. The entry size must equal the struct's, because the loop below
    // steps by that size: entry 2 lies at e_phoff + 2 * 56.
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_phentsize != sizeof(Elf64_Phdr))
        return {};
    for (int index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr program;
        if (!file.seek(qint64(header.e_phoff) + qint64(index) * qint64(sizeof program))
            || file.read(reinterpret_cast<char *>(&program), sizeof program) != qint64(sizeof program))
            return {};
        // A file can have several note segments, so the search goes on when one is too large or
        // holds no build id.
        if (program.p_type != PT_NOTE || qint64(program.p_filesz) > crashSpoolMaxElfNoteBytes)
            continue;
        if (!file.seek(qint64(program.p_offset)))
            return {};
        const QString id = crashSpoolBuildIdInNotes(file.read(qint64(program.p_filesz)));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGABRT: return QStringLiteral("SIGABRT");
    default: return QStringLiteral("SIG%1").arg(signal);
    }
}

std::optional<Crash> readRecord(const QString &file)
{
    QFile in(file);
    // The record is read as raw memory, so only a file of exactly the struct's size is accepted;
    // that also rules out the empty file of a run that did not crash.
    if (!in.open(QIODevice::ReadOnly) || in.size() != qint64(sizeof(CrashRecord)))
        return std::nullopt;
    auto record = std::make_unique<CrashRecord>();
    if (in.read(reinterpret_cast<char *>(record.get()), sizeof(CrashRecord)) != qint64(sizeof(CrashRecord)))
        return std::nullopt;
    // The frame count comes from the file, and this bound keeps the loop below inside the `frames`
    // array.
    if (std::memcmp(record->magic, CrashRecord::magicText, sizeof record->magic) != 0
        || (record->kind != CrashRecord::KindSignal && record->kind != CrashRecord::KindTerminate)
        || record->frameCount > std::uint32_t(CrashRecord::maxFrames))
        return std::nullopt;
    Crash crash;
    crash.signal = record->signal;
    crash.code = record->code;
    crash.terminate = record->kind == CrashRecord::KindTerminate;
    // Whole milliseconds: 10 s and 250000000 ns give 10250.
    crash.capturedAt = QDateTime::fromMSecsSinceEpoch(record->seconds * 1000 + record->nanoseconds / 1000000,
                                                      Qt::UTC);
    // Many frames share a module, so each file is opened once per crash. Empty results are kept as
    // well, so a missing file is not tried again.
    QHash<QString, QString> buildIds;
    for (std::uint32_t index = 0; index < record->frameCount; ++index) {
        CrashRecord::Frame &raw = record->frames[index];
        // decodeName() reads up to a NUL, which a path filling the whole buffer would lack.
        raw.path[CrashRecord::maxPathBytes - 1] = '\0';
        Frame frame;
        // Only the file name leaves this machine: the folder may name the user.
        const QString path = QFile::decodeName(raw.path);
        if (!path.isEmpty()) {
            QString local = path;
            // Linux adds this 10-character suffix to the path of a mapped file that has been
            // unlinked; left on, it would spoil both the module name and the build id lookup.
            if (local.endsWith(QLatin1String(" (deleted)")))
                local.chop(10);
            frame.module = QFileInfo(local).fileName();
            frame.offset = raw.offset;
            if (!buildIds.contains(local))
                buildIds.insert(local, buildIdOf(local));
            frame.buildId = buildIds.value(local);
        } else {
            // With no known module the offset stays 0 and the build id empty.
            frame.module = QStringLiteral("?");
        }
        crash.frames << frame;
    }
    return crash;
}

// The member names must stay in step with those CrashReportEnvelope::crashPayload() keeps, or the
// data is dropped there. A crash is a single moment, so both time stamps carry the same text.
QByteArray payloadFor(const Crash &crash, const QString &osVersion)
{
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (const Frame &frame : crash.frames)
        frames.push_back({{"binaryName", frame.module.toStdString()},
                          {"offsetIntoBinaryTextSegment", frame.offset},
                          {"binaryUUID", frame.buildId.toStdString()}});
    const std::string at = CrashReportEnvelope::capturedAtText(crash.capturedAt).toStdString();
    nlohmann::ordered_json diagnostic{
        {"callStackTree",
         {{"callStackPerThread", true},
          {"callStacks", nlohmann::ordered_json::array({{{"threadAttributed", true}, {"callStackRootFrames", frames}}})}}},
        {"diagnosticMetaData",
         {{"signal", crash.signal},
          {"signalName", signalName(crash.signal).toStdString()},
          {"exceptionCode", crash.code},
          {"terminationReason", crash.terminate ? "terminate" : "signal"},
          {"os", {{"version", osVersion.toStdString()}}}}}};
    // The diagnostic must sit in an array even though there is only one, because crashPayload()
    // refuses anything but a non-empty array.
    const nlohmann::ordered_json payload{{"crashDiagnostics", nlohmann::ordered_json::array({diagnostic})},
                                         {"timeStampBegin", at},
                                         {"timeStampEnd", at}};
    return QByteArray::fromStdString(payload.dump());
}

namespace {

// Whether the spool file belongs to a process that still runs (this one included) and has not crashed yet.
bool crashSpoolHeldByRunningProcess(const QFileInfo &file)
{
    bool ok = false;
    // The name has to start with the process id and a "-"; without the dash the whole name is
    // parsed, fails, and the file counts as not held.
    const qint64 pid = file.fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    // kill() takes 0 and negative numbers as process groups, so they must not reach the probe
    // below.
    if (!ok || pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;
    // A file with content counts as a finished crash even if its process id now belongs to another
    // process.
    if (file.size() != 0)
        return false;
    // Signal 0 only tests for existence; EPERM means the process exists but belongs to someone
    // else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

void deliverPending(const QString &dataDirectory, CrashReportChannel &channel, std::function<void(int)> completion)
{
    const QDir spool(CrashCapture::spoolDirectory(dataDirectory));
    std::vector<std::pair<QString, QByteArray>> crashes;
    for (const QFileInfo &file : spool.entryInfoList({QStringLiteral("*.record")}, QDir::Files, QDir::Name)) {
        // Must come before readRecord(): the empty file of a running process holds no crash yet
        // and would be deleted below.
        if (crashSpoolHeldByRunningProcess(file))
            continue;
        const std::optional<Crash> crash = readRecord(file.absoluteFilePath());
        if (!crash) {
            QFile::remove(file.absoluteFilePath());
            continue;
        }
        crashes.emplace_back(file.absoluteFilePath(), payloadFor(*crash, CrashReportEnvelope::currentOsVersion()));
    }
    // The loop below would never run, so the completion has to be called here.
    if (crashes.empty()) {
        if (completion)
            completion(0);
        return;
    }
    const int count = int(crashes.size());
    // Set to the full count before the first hand-over, since completions may run on the channel's
    // thread while this loop continues. With three crashes it falls 2, 1, 0, and the last one
    // reports 3.
    auto remaining = std::make_shared<std::atomic<int>>(count);
    for (const auto &[file, payload] : crashes) {
        // The path is copied because the completion can outlive the vector. Files with a crash are
        // removed only here, so one whose completion never ran stays for the next start.
        channel.receive(payload, [file = file, remaining, count, completion](const CrashReportChannel::Outcome &) {
            // Handled either way: written (and perhaps sent) by the channel, or discarded because sharing is off.
            QFile::remove(file);
            if (--*remaining == 0 && completion)
                completion(count);
        });
    }
}

} // namespace zelvo::CrashSpool
