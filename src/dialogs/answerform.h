#pragma once

#include "dialogs/dialogwait.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace storvane {

/**
 * The one-line prompt: asks a question, offers a default answer and waits,
 * with the rest of the program running, until the user presses Enter.
 * Cancel, Escape, closing the prompt any other way, or quitting the
 * program give no answer.
 */
class TAnswerForm : public QWidget
{
    Q_OBJECT

public:
    explicit TAnswerForm(QWidget *parent = nullptr);

    /** The user's answer; nothing when the prompt was closed without Enter. */
    std::optional<QString> Ask(
        const QString &title, const QString &question, const QString &defaultAnswer);
    /** The user's answer, or the empty text when the prompt was closed without Enter. */
    QString AskAnswer(const QString &title, const QString &question, const QString &defaultAnswer);

    bool Waiting() const { return m_wait.Waiting(); }
    /** Ends a running wait without an answer (the program is closing). */
    void CancelWait() { m_wait.Cancel(); }

    void EnterBtnClick();

    QLabel *Question;
    QLineEdit *Answer;
    QPushButton *EnterBtn;
    QPushButton *CancelBtn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    DialogWait m_wait;
};

} // namespace storvane
