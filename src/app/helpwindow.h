#pragma once

#include <QWidget>

class QTextBrowser;

namespace storvane {

/**
 * The program's help: the HTML pages of the help folder in a browser
 * window with Back, Forward and Contents. A topic is a page name
 * ("hpad130" shows hpad130.html).
 */
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(const QString &helpFolder, QWidget *parent = nullptr);

    /** Shows the window at the topic's page and brings it to the front. */
    void showTopic(const QString &topic);
    /** The page shown. */
    QString currentTopic() const;
    QTextBrowser *browser() const { return m_browser; }

private:
    QString m_folder;
    QTextBrowser *m_browser;
};

} // namespace storvane
