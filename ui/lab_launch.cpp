#include "ui/lab_launch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

namespace {

TLabStarter& Starter()
{
    static TLabStarter starter;
    return starter;
}

// Whether the process runs: it exists and is not a zombie waiting for a
// parent that does not reap it (a detached process is not our child).
bool IsRunning(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the state follows the last ")".
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

} // namespace

QStringList LabArguments(const TParameterTexts& texts)
{
    QStringList arguments;
    for (std::size_t i = 0; i < texts.size(); ++i)
        arguments << "--" + QString::fromUtf8(ParameterNames[i].data(), static_cast<qsizetype>(ParameterNames[i].size()))
                  << QString::fromStdString(texts[i]);
    return arguments;
}

QString FindLabProgram()
{
    // Next to this program first, so a build directory or an installation
    // opens its own lab, not another one on PATH.
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(LabProgramName));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    // Built side by side: the lab's build folder beside this one's.
    const QFileInfo sibling(QDir(QCoreApplication::applicationDirPath()).filePath(QString("../lab/") + LabProgramName));
    if (sibling.isFile() && sibling.isExecutable())
        return sibling.absoluteFilePath();
    return QStandardPaths::findExecutable(LabProgramName);
}

bool OpenInLab(const TParameterTexts& texts, std::function<void()> endedAtOnce)
{
    const QString program = FindLabProgram();
    if (program.isEmpty())
        return false;
    if (Starter())
        return Starter()(program, LabArguments(texts));
    qint64 pid = 0;
    if (!QProcess::startDetached(program, LabArguments(texts), QString(), &pid))
        return false;
    if (endedAtOnce)
        QTimer::singleShot(LabStartGraceMs, qApp, [pid, endedAtOnce] {
            if (!IsRunning(pid))
                endedAtOnce();
        });
    return true;
}

TLabStarter SetLabStarter(TLabStarter starter)
{
    return std::exchange(Starter(), std::move(starter));
}
