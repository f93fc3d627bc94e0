/*
 * Asks the user a question in a small tool window. Ask fills in the title, question and default
 * answer, centres and shows the window, then waits in m_wait.Run until the wait is finished or
 * cancelled. The Enter button and releasing Enter in the answer finish the wait; Cancel, Escape
 * and closing the window cancel it. The window is hidden again before the result is returned.
 */
#include "dialogs/answerform.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace storvane {

TAnswerForm::TAnswerForm(QWidget *parent)
    : QWidget(
        parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("TAnswerForm");
    setWindowTitle("AnswerBox");
    setFixedSize(341, 148);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::red);
    setPalette(pal);

    Question = new QLabel("Question", this);
    Question->setObjectName("Question");
    Question->setGeometry(12, 8, 317, 64);
    Question->setAlignment(Qt::AlignCenter);
    Question->setWordWrap(true);
    QFont questionFont = Question->font();
    questionFont.setPointSize(10);
    questionFont.setBold(true);
    Question->setFont(questionFont);
    QPalette white = Question->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Question->setPalette(white);

    Answer = new QLineEdit(this);
    Answer->setObjectName("Answer");
    Answer->setGeometry(24, 80, 293, 24);
    // The filter catches Escape and the Enter key release in the line edit.
    Answer->installEventFilter(this);

    EnterBtn = new QPushButton("Enter", this);
    EnterBtn->setObjectName("EnterBtn");
    EnterBtn->setGeometry(88, 114, 75, 25);
    connect(EnterBtn, &QPushButton::clicked, this, [this] { EnterBtnClick(); });
    // Cancel, the Escape key and the window's close button all give no answer.
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(178, 114, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { m_wait.Cancel(); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_wait.Cancel(); });
}

std::optional<QString> TAnswerForm::Ask(
    const QString &title, const QString &question, const QString &defaultAnswer)
{
    setWindowTitle(title);
    Question->setText(question);
    Answer->setText(defaultAnswer);
    Answer->deselect();
    // Puts the caret after the default answer with nothing selected, so typing adds to it rather
    // than replacing it.
    Answer->setCursorPosition(int(defaultAnswer.size()));

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    repaint();
    show();
    raise();
    activateWindow();
    Answer->setFocus();

    // Blocks here until EnterBtnClick calls Finish or a cancel path calls Cancel, and answered
    // decides between the text and no answer.
    const bool answered = m_wait.Run();
    // The text is read before hide, while the widget still shows the user's answer.
    const QString answer = Answer->text();
    hide();
    if (!answered)
        return std::nullopt;
    return answer;
}

QString TAnswerForm::AskAnswer(
    const QString &title, const QString &question, const QString &defaultAnswer)
{
    // A cancelled prompt and an empty answer both give an empty string here; only Ask tells them
    // apart.
    return Ask(title, question, defaultAnswer).value_or(QString());
}

void TAnswerForm::EnterBtnClick()
{
    m_wait.Finish();
}

bool TAnswerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Escape is consumed here, so the line edit never handles it itself.
    if (watched == Answer && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_wait.Cancel();
        return true;
    }
    // AnswerKeyUp: releasing Enter in the answer box ends the prompt like the button.
    if (watched == Answer && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            EnterBtnClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TAnswerForm::closeEvent(QCloseEvent *event)
{
    // Closing through the title bar cancels the wait, so Ask returns no answer instead of waiting
    // on.
    m_wait.Cancel();
    QWidget::closeEvent(event);
}

} // namespace storvane
