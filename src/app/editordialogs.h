#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;

namespace storvane {

class HelpWindow;

/** What the user did with the list of recovery copies. */
struct RecoveryChoice
{
    enum class Action { Restore, Discard, Later };
    Action action = Action::Later;
    /** The copy restored or thrown away: its place in the list shown. */
    int index = -1;
};

/**
 * What the editor's windows ask of the desktop besides message boxes: the
 * file dialogs, the help window and the system's sound settings. Tests
 * put a scripted stand-in in its place, so no test opens a real dialog.
 */
class IEditorDialogs
{
public:
    virtual ~IEditorDialogs() = default;

    /**
     * Asks for an existing file to open. filter is one "Name (*.a *.b)"
     * entry. Empty when the user cancelled.
     */
    virtual QString openFileName(
        QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
        = 0;
    /**
     * As openFileName, with folders offered as places beside the usual
     * ones (the characters folders, for the character chooser).
     */
    virtual QString openFileNameWithPlaces(QWidget *parent, const QString &caption,
        const QString &folder, const QString &filter, const QStringList &places)
    {
        Q_UNUSED(places);
        return openFileName(parent, caption, folder, filter);
    }
    /**
     * Asks for a file to save to, proposing a name; asks before an
     * existing file is overwritten and adds defaultSuffix to a name typed
     * without an extension. Empty when the user cancelled.
     */
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
        const QString &proposed, const QString &filter, const QString &defaultSuffix)
        = 0;
    /**
     * Lists the recovery copies found at the start (a caption each, the
     * first selected) under text: Restore or Discard the selected copy, or
     * Later, which keeps them all for the next start.
     */
    virtual RecoveryChoice chooseRecovery(
        QWidget *parent, const QString &text, const QStringList &copies)
        = 0;
    /** Shows the help window at a topic ("hpad130" ...). */
    virtual void showHelp(const QString &topic) = 0;
    /**
     * Starts the first installed program of the system's sound or speech
     * settings. False when none is installed.
     */
    virtual bool openSoundSettings() = 0;
};

/** A program that shows the system's sound or speech settings, with its fixed arguments. */
struct SettingsTool
{
    QString program;
    QStringList arguments;
};

/** The sound settings programs looked for, in order. */
const std::vector<SettingsTool> &SoundSettingsTools();

/** The real dialogs: Qt file dialogs, the help window over the help folder, QProcess. */
class QtEditorDialogs : public IEditorDialogs
{
public:
    /** helpFolder holds the help pages, one "topic.html" per topic. */
    explicit QtEditorDialogs(QString helpFolder);
    ~QtEditorDialogs() override;

    QString openFileNameWithPlaces(QWidget *parent, const QString &caption, const QString &folder,
        const QString &filter, const QStringList &places) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
        const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
        const QString &proposed, const QString &filter, const QString &defaultSuffix) override;
    RecoveryChoice chooseRecovery(
        QWidget *parent, const QString &text, const QStringList &copies) override;
    void showHelp(const QString &topic) override;
    bool openSoundSettings() override;

    HelpWindow *helpWindow() const { return m_help.get(); }

private:
    QString m_helpFolder;
    std::unique_ptr<HelpWindow> m_help;
};

} // namespace storvane
