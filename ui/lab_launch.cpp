#include "ui/lab_launch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace {

TLabStarter& Starter()
{
    static TLabStarter starter;
    return starter;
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

bool OpenInLab(const TParameterTexts& texts)
{
    const QString program = FindLabProgram();
    if (program.isEmpty())
        return false;
    if (Starter())
        return Starter()(program, LabArguments(texts));
    return QProcess::startDetached(program, LabArguments(texts));
}

TLabStarter SetLabStarter(TLabStarter starter)
{
    return std::exchange(Starter(), std::move(starter));
}
