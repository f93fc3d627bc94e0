/*
 * Supplies a fixture for the story window whose dialogs never block. ScriptedDialogs answers each
 * file dialog with the next text queued by answer() and each recovery offer with the next queued
 * RecoveryChoice. It also remembers the arguments it was shown so tests can check them.
 * StoryFormTest makes sure a QApplication exists, then builds a TStoryForm over the engine
 * inherited from EngineTest and those dialogs. It adds helpers to set the editor's text and
 * selection and to read files. Because form is declared after dialogs, it is destroyed first.
 */
#pragma once

#include "app/editordialogs.h"
#include "app/storyform.h"
#include "colormemo/colormemo.h"
#include "enginefixture.h"
#include "qstringprint.h"
#include "qtapp.h"

#include <QApplication>
#include <QTextCursor>

#include <deque>
#include <memory>
#include <vector>

namespace storvane::testing {

/** File dialogs answered from a queue; help and sound settings recorded. */
class ScriptedDialogs : public IEditorDialogs
{
public:
    QString openFileName(
        QWidget *, const QString &, const QString &folder, const QString &filter) override
    {
        lastFolder = folder;
        lastFilter = filter;
        // Answers are consumed in queue order; with none queued the dialog reads as cancelled.
        return next();
    }
    QString openFileNameWithPlaces(QWidget *parent, const QString &caption, const QString &folder,
        const QString &filter, const QStringList &places) override
    {
        lastPlaces = places;
        // Delegating records the folder and filter too and takes exactly one queued answer.
        return openFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget *, const QString &, const QString &folder, const QString &proposed,
        const QString &filter, const QString &defaultSuffix) override
    {
        lastFolder = folder;
        lastProposed = proposed;
        lastFilter = filter;
        lastSuffix = defaultSuffix;
        return next();
    }
    RecoveryChoice chooseRecovery(
        QWidget *, const QString &text, const QStringList &copies) override
    {
        recoveryText = text;
        recoveryLists.push_back(copies);
        // An empty queue yields a value-initialized RecoveryChoice.
        if (recoveryChoices.empty())
            return {};
        const RecoveryChoice choice = recoveryChoices.front();
        recoveryChoices.pop_front();
        return choice;
    }
    void showHelp(const QString &topic) override { helpTopics.push_back(topic); }
    bool openSoundSettings() override { return soundSettingsInstalled; }

    /** The next file dialog's answer; an empty text cancels it. */
    void answer(const QString &file) { answers.push_back(file); }

    std::deque<QString> answers;
    QString lastFolder, lastProposed, lastFilter, lastSuffix;
    QStringList helpTopics;
    QStringList lastPlaces;
    /** The answers to the lists of recovery copies, in turn; none left is Later. */
    std::deque<RecoveryChoice> recoveryChoices;
    QString recoveryText;
    std::vector<QStringList> recoveryLists;
    bool soundSettingsInstalled = false;

private:
    QString next()
    {
        if (answers.empty())
            return {};
        QString file = answers.front();
        answers.pop_front();
        return file;
    }
};

/** The main window over the simulated engine, with scripted dialogs. */
class StoryFormTest : public EngineTest
{
protected:
    StoryFormTest()
    {
        // The application must exist before the form, itself a widget, is created.
        EnsureApplication();
        form = std::make_unique<TStoryForm>(engine(), dialogs);
    }

    TColorMemo &memo() { return form->memo1(); }
    QString text() { return memo().toPlainText(); }
    /** Puts text in the editor and selects from..to (a caret when they are equal). */
    void setText(const QString &text, int from, int to)
    {
        memo().setPlainText(text);
        QTextCursor cursor = memo().textCursor();
        // Moving to from sets both ends; moving to to with KeepAnchor extends the selection, so
        // setText(t, 2, 5) selects characters 2 to 4.
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        memo().setTextCursor(cursor);
    }
    // The file sits under the app folder of the test's temporary directory.
    std::string appFile(const std::string &name) { return m_dir.path() + "app/" + name; }
    std::string readFile(const std::string &path)
    {
        std::string data, error;
        // The error text is dropped; a failed read shows only in what is returned.
        ReadWholeFile(path, data, error);
        return data;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<TStoryForm> form;
};

} // namespace storvane::testing
