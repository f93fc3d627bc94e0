#pragma once

#include "app/toolwindows.h"
#include "colormemo/colormemo.h"
#include "dialogs/answerform.h"
#include "dialogs/scripteditor.h"
#include "dialogs/sounds.h"
#include "enginefixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <deque>
#include <functional>

namespace storvane::testing {

/**
 * The main window's editor as the tool windows see it: a colour memo with
 * the two insertion routines of the main window, in Qt's own positions
 * (a line break is one character).
 */
class FakeScriptEditor : public IScriptEditor
{
public:
    FakeScriptEditor()
    {
        m_main.setWindowTitle("Vellopal Storvane");
        m_main.setGeometry(100, 80, 700, 479);
        m_memo = new TColorMemo(&m_main);
        m_memo->setGeometry(0, 0, 519, 419);
    }

    void InsertInline(const QString &text) override
    {
        QTextCursor cursor = m_memo->textCursor();
        if (m_memo->document()->isEmpty())
            cursor.movePosition(QTextCursor::Start);
        cursor.insertText(text);
        m_memo->setTextCursor(cursor);
    }

    void InsertAtCursor(const QString &text) override
    {
        QTextCursor cursor = m_memo->textCursor();
        if (m_memo->document()->isEmpty()) {
            cursor.insertText(text);
            m_memo->setTextCursor(cursor);
            return;
        }
        const int p = cursor.selectionStart();
        const QString all = m_memo->toPlainText();
        cursor.insertText(p > 0 && all[p - 1] == '\n' ? text + "\n" : "\n" + text + "\n");
        m_memo->setTextCursor(cursor);
    }

    TColorMemo &memo1() override { return *m_memo; }
    QWidget *mainWindow() override { return &m_main; }

    /** Sets the story and puts the caret (and a selection of length) at a position. */
    void setText(const QString &text, int caret = 0, int length = 0)
    {
        m_memo->setPlainText(text);
        QTextCursor cursor(m_memo->document());
        cursor.setPosition(caret);
        cursor.setPosition(caret + length, QTextCursor::KeepAnchor);
        m_memo->setTextCursor(cursor);
    }
    QString text() const { return m_memo->toPlainText(); }
    int caret() const { return m_memo->textCursor().position(); }

private:
    QWidget m_main;
    TColorMemo *m_memo;
};

/**
 * A user who answers the dialogs as they come up: each step waits until
 * its dialog is waiting, then acts. Steps run from the dialogs' own waits.
 */
class ScriptedUser
{
public:
    explicit ScriptedUser(ToolWindows &tools)
        : m_tools(tools)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
        m_timer.start();
    }

    /** Types text into the prompt and presses its Enter button. */
    ScriptedUser &answer(const QString &text)
    {
        return prompt([this, text] {
            m_tools.answerForm().Answer->setText(text);
            m_tools.answerForm().EnterBtn->click();
        });
    }
    ScriptedUser &prompt(std::function<void()> act)
    {
        m_steps.push_back({ [this] { return m_tools.answerForm().Waiting(); }, std::move(act) });
        return *this;
    }
    /** Types a path into the chooser and presses "Done". */
    ScriptedUser &chooseFile(const QString &path)
    {
        return chooser([this, path] {
            m_tools.sounds().sndfile_edit->setText(path);
            m_tools.sounds().done_btn->click();
        });
    }
    ScriptedUser &chooser(std::function<void()> act)
    {
        m_steps.push_back({ [this] { return m_tools.sounds().Waiting(); }, std::move(act) });
        return *this;
    }
    size_t remaining() const { return m_steps.size(); }

private:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void step()
    {
        if (!m_steps.empty() && m_steps.front().ready()) {
            // Acted on from a timer of its own: Qt never re-enters a timer
            // whose handler is still running, and an act may start a wait.
            QTimer::singleShot(0, std::move(m_steps.front().act));
            m_steps.pop_front();
        }
    }

    ToolWindows &m_tools;
    QTimer m_timer;
    std::deque<Step> m_steps;
};

/** The engine over simulated devices, a fake main window and the tool windows. */
class ToolWindowsTest : public EngineTest
{
protected:
    ToolWindowsTest()
    {
        m_dir.write("app/animations.txt",
            "Wave\r\nWhisper\r\nEmphasize\r\nMonotone\r\nwhisper\r\nGreet\r\n");
        tools = std::make_unique<ToolWindows>(engine(), sim.media, editor,
            std::vector<std::string> { m_dir.file("app/animations.txt") });
    }
    ~ToolWindowsTest() override { tools.reset(); }

    FakeScriptEditor editor;
    std::unique_ptr<ToolWindows> tools;
};

} // namespace storvane::testing
