#pragma once

// A desktop of the tests' own: a temporary XDG tree whose entries run a stub program that records each run's
// arguments, one per line, in "bin/stub.<pid>.done".

#include "kit/dock/mime_associations.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo::test {

class StubDesktop
{
public:
    StubDesktop()
    {
        paths.configHome = m_root.filePath("config");
        paths.configDirs = {m_root.filePath("etc")};
        paths.dataHome = m_root.filePath("home");
        paths.dataDirs = {m_root.filePath("usr")};
        stub = executable("bin/stub", "#!/bin/sh\n: > \"$0.$$.args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
                                      "\"$0.$$.args\"; done\nmv \"$0.$$.args\" \"$0.$$.done\"\n");
    }

    QString filePath(const QString &relative) const { return m_root.filePath(relative); }
    QString writeFile(const QString &relative, const QByteArray &contents) const
    {
        return m_root.writeFile(relative, contents);
    }
    /// A script only its owner may change, as the task-list tool must be.
    QString executable(const QString &relative, const QString &script) const
    {
        const QString path = m_root.writeFile(relative, script.toUtf8());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    /// The task-list tool beside the stub: "initialize" answered, then the list request with one task named
    /// "<b>Plan</b>" (markup that must stay text) in "/work".
    QString oneTaskTool(const char *taskId) const
    {
        return executable(
            "bin/codex",
            QStringLiteral("#!/bin/sh\nread -r line\nprintf '{\"id\":1,\"result\":{}}\\n'\nread -r line\n"
                           "read -r line\nprintf '{\"id\":2,\"result\":{\"data\":[{\"id\":\"%1\",\"name\":\"<b>"
                           "Plan</b>\",\"cwd\":\"/work\",\"path\":\"/p\"}],\"nextCursor\":null}}\\n'\n")
                .arg(QString::fromLatin1(taskId)));
    }
    /// An installed entry of the user's applications folder.
    QString entry(const QString &id, const QString &name, const QString &exec, const QString &types) const
    {
        return m_root.writeFile("home/applications/" + id, ("[Desktop Entry]\nType=Application\nName=" + name
                                                            + "\nExec=" + exec + "\nMimeType=" + types + "\n")
                                                               .toUtf8());
    }

    /// The argument lists of the stub's finished runs, oldest first (waits for `expected` of them).
    QList<QStringList> runs(int expected) const
    {
        QDeadlineTimer deadline(10000);
        QStringList done;
        while (!deadline.hasExpired()) {
            done = QDir(m_root.filePath("bin")).entryList({"stub.*.done"}, QDir::Files, QDir::Time | QDir::Reversed);
            if (done.size() >= expected)
                break;
            QThread::msleep(10);
        }
        QList<QStringList> recorded;
        for (const QString &name : std::as_const(done)) {
            QFile file(m_root.filePath("bin/" + name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            recorded.append(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts));
        }
        return recorded;
    }

    MimeAssociations::Paths paths;
    /// The recording program.
    QString stub;

private:
    TempDir m_root;
};

} // namespace zelvo::test
