#include "app/storydocument.h"

#include "app/recentfiles.h"
#include "common/files.h"
#include "common/textroutines.h"

#include <QFile>
#include <QFileInfo>

namespace storvane {

namespace {

/** The path from the root; an empty one stays empty (a story never saved). */
QString wholePath(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

/** A path as the file routines take it. */
std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromBytes(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/** How many lines a text has, and which is the longest (numbered from 1) with its length. */
struct LineCount
{
    qsizetype lines = 1;
    qsizetype longest = 1;
    qsizetype longestLength = 0;
};

LineCount countLines(const QString &text)
{
    LineCount count;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > count.longestLength) {
            count.longest = count.lines;
            count.longestLength = end - start;
        }
        if (end == text.size())
            return count;
        start = end + 1;
        ++count.lines;
    }
}

static_assert(std::tuple_size_v<RecentList> == StoryDocument::kRecentCount);

} // namespace

StoryDocument::StoryDocument(QString settingsFile, QObject *parent)
    : QObject(parent)
    , m_settingsFile(std::move(settingsFile))
{ }

void StoryDocument::report(const QString &message)
{
    Q_EMIT errorOccurred(message.toStdString());
}

bool StoryDocument::load(const QString &path, const ShowText &show)
{
    auto fail = [&](const QString &why) {
        report(QStringLiteral("Could not open \"%1\": %2").arg(path, why));
        return false;
    };
    // A named pipe or a device would hold the editor up in the read below.
    if (const std::string why = WhyUnreadableFile(nativePath(path)); !why.empty())
        return fail(fromBytes(why));
    const QFileInfo info(path);
    if (info.exists() && info.size() > kMaxStoryBytes)
        return fail(QStringLiteral("the file is larger than %1 MB, too large for the editor.")
                        .arg(kMaxStoryBytes / (1024 * 1024)));
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(nativePath(path), bytes, error, FileLimits::kEditorStory))
        return fail(fromBytes(error));
    StoryEncoding encoding;
    const QString text = DecodeStory(bytes, encoding);
    // The command line reads such stories; the editor would take minutes and gigabytes.
    const QString elsewhere = QStringLiteral(
        "Split it in another editor, or read it with \"storvane --wav\" or \"--video\".");
    const LineCount count = countLines(text);
    if (count.lines > kMaxLines)
        return fail(QStringLiteral("the story has %L1 lines, more than the %L2 the editor takes. ")
                        .arg(count.lines)
                        .arg(kMaxLines)
            + elsewhere);
    if (count.longestLength > kMaxLineLength)
        return fail(
            QStringLiteral("line %1 has %L2 characters, more than the %L3 the editor takes in "
                           "one line. ")
                .arg(count.longest)
                .arg(count.longestLength)
                .arg(kMaxLineLength)
            + elsewhere);
    show(text);
    m_encoding = encoding;
    m_modified = false;
    return true;
}

bool StoryDocument::open(const QString &path, const ShowText &show)
{
    if (!load(path, show))
        return false;
    // Held whole: a name relative to the folder the editor was started in would point
    // elsewhere for the recent list and the recovery copy once another editor starts.
    m_fileName = wholePath(path);
    addRecent(m_fileName);
    return true;
}

void StoryDocument::clear()
{
    m_fileName.clear();
    m_encoding = StoryEncoding::Utf8;
    m_modified = false;
}

void StoryDocument::adopt(const QString &path, StoryEncoding encoding)
{
    m_fileName = wholePath(path);
    m_encoding = encoding;
    m_modified = true;
}

QString StoryDocument::proposedName() const
{
    std::string proposed = m_fileName.toStdString();
    if (LowerCase(ExtensionOf(proposed)) != "vpz") {
        // Only the file's own extension goes: a dot in a folder's name, or a file without an
        // extension, must not move the proposal into another folder.
        const std::string name = FileNameOf(proposed);
        const std::string folder = proposed.substr(0, proposed.size() - name.size());
        proposed
            = folder + (name.find('.') == std::string::npos ? name : StripExtension(name)) + ".vpz";
    }
    return fromBytes(proposed);
}

QString StoryDocument::saveFolder() const
{
    return m_fileName.isEmpty() ? m_openFolder : QFileInfo(proposedName()).path();
}

bool StoryDocument::save(const QString &path, const QString &text, ReadOnlyFiles readOnly)
{
    StoryEncoding encoding = m_encoding;
    // A character the old code page cannot hold would be lost: such a story is kept as UTF-8.
    if (encoding == StoryEncoding::Windows1252 && !FitsWindows1252(text))
        encoding = StoryEncoding::Utf8;
    std::string error;
    const bool written
        = WriteFileAtomic(nativePath(path), EncodeStory(text, encoding), error, readOnly);
    if (!written) {
        report(QStringLiteral("Could not save \"%1\": %2").arg(path, fromBytes(error)));
        return false;
    }
    m_fileName = wholePath(path);
    addRecent(m_fileName);
    m_encoding = encoding;
    m_modified = false;
    return true;
}

void StoryDocument::readRecentList()
{
    const RecentList list = RecentFiles(nativePath(m_settingsFile)).read();
    for (size_t k = 0; k < list.size(); ++k)
        m_recentPaths[k] = fromBytes(list[k]);
    if (!list[0].empty())
        m_openFolder = fromBytes(FolderOf(list[0]));
    Q_EMIT recentListChanged();
}

void StoryDocument::addRecent(const QString &path)
{
    // A line break would end the settings line early and damage the list.
    if (path.contains(u'\n') || path.contains(u'\r'))
        return;
    std::string error;
    if (!RecentFiles(nativePath(m_settingsFile)).add(path.toStdString(), error))
        Q_EMIT errorOccurred("Could not store the recent-file list: " + error);
    readRecentList();
}

void StoryDocument::removeRecent(const QString &path)
{
    std::string error;
    if (!RecentFiles(nativePath(m_settingsFile)).remove(path.toStdString(), error))
        Q_EMIT errorOccurred("Could not store the recent-file list: " + error);
    readRecentList();
}

QString StoryDocument::recentPath(int index) const
{
    return index >= 0 && index < kRecentCount ? m_recentPaths[size_t(index)] : QString();
}

} // namespace storvane
