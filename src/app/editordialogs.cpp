/*
 * Implements the editor's desktop dialogs with Qt: the open and save file dialogs, a modal chooser
 * for recovery copies, a help window built on first use and kept by this object, and the start of
 * a sound settings program. Each dialog runs modally through exec. A cancelled dialog gives an
 * empty or default result, so callers test the result itself rather than a separate flag.
 */
#include "app/editordialogs.h"

#include "app/helpwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace storvane {

const std::vector<SettingsTool> &SoundSettingsTools()
{
    // openSoundSettings tries these in this order, and the first one found on PATH that starts is
    // used.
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
    // Only places that are existing folders are added to the sidebar; any other place in the list
    // is left out.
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
    // With no proposal, no file is preselected in the dialog.
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

RecoveryChoice QtEditorDialogs::chooseRecovery(
    QWidget *parent, const QString &text, const QStringList &copies)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    auto *list = new QListWidget;
    list->addItems(copies);
    list->setCurrentRow(0);
    list->setMinimumWidth(520);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto *buttons = new QDialogButtonBox;
    QPushButton *restore = buttons->addButton("&Restore", QDialogButtonBox::AcceptRole);
    QPushButton *discard = buttons->addButton("&Discard", QDialogButtonBox::DestructiveRole);
    buttons->addButton("&Later", QDialogButtonBox::RejectRole);
    restore->setDefault(true);
    // choice keeps its defaults, Later with index -1, unless Restore or Discard sets it. finish
    // records the row selected at that moment and closes the dialog as accepted.
    RecoveryChoice choice;
    auto finish = [&](RecoveryChoice::Action action) {
        choice = { action, list->currentRow() };
        dialog.accept();
    };
    QObject::connect(
        restore, &QPushButton::clicked, &dialog, [&] { finish(RecoveryChoice::Action::Restore); });
    QObject::connect(
        discard, &QPushButton::clicked, &dialog, [&] { finish(RecoveryChoice::Action::Discard); });
    // Activating a row counts as pressing Restore for that row.
    QObject::connect(list, &QListWidget::itemActivated, &dialog,
        [&] { finish(RecoveryChoice::Action::Restore); });
    // Later and closing the window both reject the dialog, and this returns the default choice.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    // An empty list leaves the current row at -1, so even Restore returns the default choice,
    // Later with index -1.
    if (dialog.exec() != QDialog::Accepted || choice.index < 0)
        return {};
    return choice;
}

void QtEditorDialogs::showHelp(const QString &topic)
{
    // The help window is built on the first request and then kept, so later topics open in the
    // same window.
    if (!m_help)
        m_help = std::make_unique<HelpWindow>(m_helpFolder);
    m_help->showTopic(topic);
}

bool QtEditorDialogs::openSoundSettings()
{
    for (const SettingsTool &tool : SoundSettingsTools()) {
        const QString program = QStandardPaths::findExecutable(tool.program);
        // A tool that is found but fails to start is passed over, and the next one is tried.
        if (!program.isEmpty() && QProcess::startDetached(program, tool.arguments))
            return true;
    }
    return false;
}

} // namespace storvane
