#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace storvane {

/**
 * The about box. It deletes itself when closed; the main window makes a
 * new one for the next "About".
 */
class TAboutForm : public QWidget
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);

    void Label2DblClick();
    void Button1Click();

    QLabel *Panel1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Image1;
    QLabel *Label1;
    QPushButton *Button1;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace storvane
