/*
 * A dialog that builds a web-page line from a spoken text and an address and inserts it at the
 * editor's caret as "@@TEXT&&wwwURL". Every programmatic showing resets both fields and centres
 * the dialog on the main window. Insert and Cancel both only hide it, so the same widget is
 * reused. Help goes through an optional viewer set from outside.
 */
#include "dialogs/webform.h"

#include "dialogs/scripteditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace storvane {

TWebForm::TWebForm(IScriptEditor &editor, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_editor(editor)
{
    setObjectName("TWebForm");
    setWindowTitle("Insert Web Page Load Instruction");
    setFixedSize(369, 162);

    Label1 = new QLabel("Text (if any) to be spoken when loading", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 8, 349, 18);
    SpokenText = new QLineEdit(this);
    SpokenText->setObjectName("SpokenText");
    SpokenText->setGeometry(10, 28, 349, 24);

    Label2 = new QLabel("URL of Web Page to load", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(10, 62, 349, 18);
    WebURL = new QLineEdit("http://", this);
    WebURL->setObjectName("WebURL");
    WebURL->setGeometry(10, 82, 349, 24);

    InsertBtn = new QPushButton("Insert Command", this);
    InsertBtn->setObjectName("InsertBtn");
    InsertBtn->setGeometry(10, 122, 130, 28);
    connect(InsertBtn, &QPushButton::clicked, this, [this] { InsertBtnClick(); });
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(150, 122, 100, 28);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    HelpBtn = new QPushButton("Help", this);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setGeometry(259, 122, 100, 28);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

void TWebForm::showEvent(QShowEvent *event)
{
    // FormShow: every showing (not a restore from the task bar) starts from fresh fields.
    if (!event->spontaneous()) {
        SpokenText->clear();
        WebURL->setText("http://");
        // Without a main window the dialog keeps its last position.
        if (QWidget *main = m_editor.mainWindow()) {
            QRect frame = frameGeometry();
            // The frame, not the client area, is centred, so the title bar counts in the
            // placement.
            frame.moveCenter(main->frameGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TWebForm::InsertBtnClick()
{
    m_editor.InsertAtCursor("@@" + SpokenText->text() + "&&www" + WebURL->text());
    hide();
}

void TWebForm::CancelBtnClick()
{
    hide();
}

void TWebForm::HelpBtnClick()
{
    // With no viewer set, the Help button does nothing.
    if (m_help)
        m_help("hpad170");
}

} // namespace storvane
