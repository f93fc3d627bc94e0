#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;

namespace storvane {

/**
 * The program's help: the HTML pages of the help folder in a browser
 * window with Back, Forward, Contents and a search field. A topic is a page name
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
    /**
     * Finds text (in any letter case): the next place on the page shown,
     * else the first page after it (in name order, around to the first) that
     * holds it, which is then shown with the text selected. False when no
     * page holds it.
     */
    bool search(const QString &text);
    QLineEdit *searchField() const { return m_search; }

private:
    QString m_folder;
    QTextBrowser *m_browser;
    QLineEdit *m_search;
    QLabel *m_searchStatus;
};

} // namespace storvane
