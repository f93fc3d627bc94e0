#include "app/editordialogs.h"

#include "app/helpwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace storvane {

const std::vector<SettingsTool> &SoundSettingsTools()
{
    static const std::vector<SettingsTool> tools {
        { "pavucontrol", {} },
        { "pavucontrol-qt", {} },
        { "gnome-control-center", { "sound" } },
        { "systemsettings", { "kcm_pulseaudio" } },
        { "mate-volume-control", {} },
    };
    return tools;
}

QtEditorDialogs::QtEditorDialogs(QString helpFolder)
    : m_helpFolder(std::move(helpFolder))
{ }

QtEditorDialogs::~QtEditorDialogs() = default;

QString QtEditorDialogs::openFileName(
    QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString QtEditorDialogs::openFileNameWithPlaces(QWidget *parent, const QString &caption,
    const QString &folder, const QString &filter, const QStringList &places)
{
    // The program's own dialog: the desktop's dialogs do not take extra places.
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QList<QUrl> sidebar = dialog.sidebarUrls();
    for (const QString &place : places)
        if (QFileInfo(place).isDir())
            sidebar.append(QUrl::fromLocalFile(place));
    dialog.setSidebarUrls(sidebar);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtEditorDialogs::saveFileName(QWidget *parent, const QString &caption,
    const QString &folder, const QString &proposed, const QString &filter,
    const QString &defaultSuffix)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void QtEditorDialogs::showHelp(const QString &topic)
{
    if (!m_help)
        m_help = std::make_unique<HelpWindow>(m_helpFolder);
    m_help->showTopic(topic);
}

bool QtEditorDialogs::openSoundSettings()
{
    for (const SettingsTool &tool : SoundSettingsTools()) {
        const QString program = QStandardPaths::findExecutable(tool.program);
        if (!program.isEmpty() && QProcess::startDetached(program, tool.arguments))
            return true;
    }
    return false;
}

} // namespace storvane
