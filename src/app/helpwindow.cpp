/*
 * Shows the HTML pages of one help folder in a top-level window with Back, Forward, Contents and a
 * search field. Pages and their pictures are read by a browser whose resource loader reads local
 * files with the help-page size limit, while other names go to the base QTextBrowser loader.
 * showTopic turns a topic into "<topic>.html" in the folder, or shows a notice page when that file
 * is absent. search looks further on the shown page first, then loads the other pages through the
 * same loader into a scratch document, in name order around to the shown one, and opens the first
 * page that holds the text.
 */
#include "app/helpwindow.h"

#include "common/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace storvane {

namespace {

// The page the Contents button opens through showTopic.
constexpr const char *kContentsTopic = "hpad130";

/** Reads the pages and their pictures with a bound, so a damaged help folder cannot hang it. */
class HelpBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        // A relative name is resolved against the page shown, so "pics/a.png" on folder/x.html is
        // read from folder/pics/a.png.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        // Names that are not local files, or whose file is absent, go to the base loader, which
        // also looks in the search paths set in the constructor.
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
            return QTextBrowser::loadResource(type, name);
        std::string data, error;
        if (!ReadWholeFile(QFile::encodeName(url.toLocalFile()).toStdString(), data, error,
                FileLimits::kHelpPage)) {
            // Only an HTML page can carry the error text; a picture that cannot be read yields an
            // empty value.
            if (type != QTextDocument::HtmlResource)
                return {};
            return tr("<h2>Help page unreadable</h2><p>%1</p>")
                .arg(QString::fromStdString(error).toHtmlEscaped());
        }
        return QByteArray::fromStdString(data);
    }
};

} // namespace

HelpWindow::HelpWindow(const QString &helpFolder, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_folder(helpFolder)
    , m_browser(new HelpBrowser(this))
    , m_search(new QLineEdit(this))
    , m_searchStatus(new QLabel(this))
{
    setWindowTitle(tr("Vellopal Storvane Help"));
    resize(640, 560);

    auto *back = new QPushButton(tr("Back"), this);
    auto *forward = new QPushButton(tr("Forward"), this);
    auto *contents = new QPushButton(tr("Contents"), this);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    // showTopic also shows, raises and activates the window.
    connect(contents, &QPushButton::clicked, this, [this] { showTopic(kContentsTopic); });
    // The buttons start disabled and follow the browser's history from then on.
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    m_browser->setSearchPaths({ helpFolder });
    m_browser->setOpenExternalLinks(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(contents);
    buttons->addStretch();
    m_search->setPlaceholderText(tr("Search the help"));
    m_search->setClearButtonEnabled(true);
    m_search->setObjectName("HelpSearch");
    // A second Return searches again, and QTextBrowser::find goes on from the selection it made,
    // so it reaches the next place.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    buttons->addWidget(m_searchStatus);
    buttons->addWidget(m_search, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
}

void HelpWindow::showTopic(const QString &topic)
{
    const QString page = QDir(m_folder).filePath(topic + ".html");
    if (QFileInfo::exists(page)) {
        m_browser->setSource(QUrl::fromLocalFile(page));
    } else {
        m_browser->setHtml(tr("<h2>Help page missing</h2><p>The help page <b>%1</b> was not found "
                              "in %2. Reinstall the program to get its help pages back.</p>")
                               .arg(topic.toHtmlEscaped(), m_folder.toHtmlEscaped()));
    }
    show();
    raise();
    activateWindow();
}

bool HelpWindow::search(const QString &text)
{
    m_searchStatus->clear();
    // Blank or whitespace-only text clears the status and finds nothing.
    if (text.trimmed().isEmpty())
        return false;
    if (m_browser->find(text))
        return true;
    // Not further on this page: the next page holding it, in name order, around to this one.
    const QStringList pages = QDir(m_folder).entryList({ "*.html" }, QDir::Files, QDir::Name);
    const QString current = QFileInfo(m_browser->source().toLocalFile()).fileName();
    // indexOf gives -1 when the shown text is no page of the list (such as the missing-page
    // notice); then step 1 lands on index 0, so the scan starts at the first page.
    const qsizetype start = pages.indexOf(current);
    for (qsizetype step = 1; step <= pages.size(); ++step) {
        // With pages a, b, c and b shown (start 1), steps 1 to 3 visit c, a and then b itself,
        // where a search from the top finds places before the caret.
        const QString page = pages[(start + step + pages.size()) % pages.size()];
        QTextDocument document;
        // The same bounded loader is used, so an unreadable page is searched as its error text and
        // a damaged file cannot stall the scan.
        const QVariant html = m_browser->loadResource(
            QTextDocument::HtmlResource, QUrl::fromLocalFile(QDir(m_folder).filePath(page)));
        document.setHtml(html.toString());
        if (document.find(text).isNull())
            continue;
        m_browser->setSource(QUrl::fromLocalFile(QDir(m_folder).filePath(page)));
        // From the top of the newly shown page, find selects its first place.
        m_browser->moveCursor(QTextCursor::Start);
        return m_browser->find(text);
    }
    m_searchStatus->setText(tr("Not found"));
    return false;
}

QString HelpWindow::currentTopic() const
{
    // completeBaseName drops the ".html" suffix, giving back the topic name showTopic takes.
    return QFileInfo(m_browser->source().toLocalFile()).completeBaseName();
}

} // namespace storvane
