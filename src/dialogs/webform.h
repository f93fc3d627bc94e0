#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace storvane {

class IScriptEditor;

/**
 * Builds a web-page line: the text the character speaks while a page
 * opens and the page's address, inserted as a line of its own.
 */
class TWebForm : public QWidget
{
    Q_OBJECT

public:
    using HelpViewer = std::function<void(const QString &topic)>;

    explicit TWebForm(IScriptEditor &editor, QWidget *parent = nullptr);

    /** Who opens the help topic of the "Help" button. */
    void SetHelpViewer(HelpViewer viewer) { m_help = std::move(viewer); }

    void InsertBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    QLabel *Label1;
    QLineEdit *SpokenText;
    QLabel *Label2;
    QLineEdit *WebURL;
    QPushButton *InsertBtn;
    QPushButton *CancelBtn;
    QPushButton *HelpBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    IScriptEditor &m_editor;
    HelpViewer m_help;
};

} // namespace storvane
