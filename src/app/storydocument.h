#pragma once

#include "app/storytext.h"
#include "common/filelimits.h"
#include "common/files.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <string>

namespace storvane {

/**
 * The story the main window edits, apart from its text, which the editor
 * holds: the file it came from, the encoding that file was in, whether the
 * text changed since it was opened or saved, and the five most recently used
 * story files, kept in the settings file.
 *
 * Files that cannot be read or written and a recent list that cannot be
 * stored are told through errorOccurred; the window shows them.
 */
class StoryDocument : public QObject
{
    Q_OBJECT

public:
    /** Story files larger than this are refused rather than loaded into the editor. */
    static constexpr qint64 kMaxStoryBytes = qint64(FileLimits::kEditorStory);
    /**
     * Stories with more lines than this are refused too: each line is a
     * block of the editor's document, which costs time and memory of its
     * own (four million empty lines took over a minute and 2 GB).
     */
    static constexpr qsizetype kMaxLines = 100000;
    /**
     * And stories with a line longer than this many characters: the editor
     * lays a line out whole, on opening and at every keystroke in it, and
     * wrapping a long run without a space takes time growing with the square
     * of its length (100,000 such characters hold the window up for seconds).
     */
    static constexpr qsizetype kMaxLineLength = 20000;
    static constexpr int kRecentCount = 5;
    /** Puts a story's text into the editor. */
    using ShowText = std::function<void(const QString &text)>;

    /** settingsFile: the settings file that keeps the recent list. */
    explicit StoryDocument(QString settingsFile, QObject *parent = nullptr);

    /** The name the next save proposes; empty until a story was opened or saved. */
    const QString &fileName() const { return m_fileName; }
    StoryEncoding encoding() const { return m_encoding; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    /**
     * Reads a story file and hands its text to show; the file's encoding
     * becomes the document's and the document is unmodified. The file does
     * not become the current one nor a recent one. A file that cannot be
     * read, is larger than kMaxStoryBytes, has more lines than kMaxLines or
     * a line longer than kMaxLineLength is reported and changes nothing.
     */
    bool load(const QString &path, const ShowText &show);
    /**
     * Loads a story as the one edited from now on: the path becomes the
     * current file and moves to the top of the recent list. A file that
     * cannot be read leaves the current file and the recent list as they
     * were, so a later save cannot write the previous story over the
     * refused one.
     */
    bool open(const QString &path, const ShowText &show);

    /** A new, empty story: no file name, UTF-8, unmodified. */
    void clear();
    /**
     * Takes text brought back from a recovery copy as that of path (empty
     * for a story never saved), kept in encoding: path becomes the current
     * file without being read, and the document is modified, since the text
     * was never saved.
     */
    void adopt(const QString &path, StoryEncoding encoding);

    /** The name the save dialog proposes: the current file as a .vpz file. */
    QString proposedName() const;
    /** The folder the save dialog starts in. */
    QString saveFolder() const;
    /**
     * Writes the text to path in the document's encoding, or as UTF-8 when
     * that encoding cannot hold it; the document is then unmodified and in
     * the encoding written, path becomes the current file and moves to the
     * top of the recent list. A failed write is reported and changes
     * nothing: the file on disk, the name, the encoding, the modified flag
     * and the recent list stay as they were. A read-only
     * file is replaced only with ReadOnlyFiles::Replace (the user said so).
     */
    bool save(
        const QString &path, const QString &text, ReadOnlyFiles readOnly = ReadOnlyFiles::Refuse);

    const QString &settingsFile() const { return m_settingsFile; }
    /** Reads the recent list from the settings file. */
    void readRecentList();
    /** Moves path to the top of the stored recent list; a path with a line break is left out. */
    void addRecent(const QString &path);
    /** Takes path off the stored recent list. */
    void removeRecent(const QString &path);
    /** The path in recent place index (0 is the most recent); empty when the place is free. */
    QString recentPath(int index) const;
    const std::array<QString, kRecentCount> &recentPaths() const { return m_recentPaths; }
    /** The folder the open dialog starts in: that of the most recent file. */
    const QString &openFolder() const { return m_openFolder; }

Q_SIGNALS:
    /** The recent list was read again. */
    void recentListChanged();
    void errorOccurred(const std::string &message);

private:
    void report(const QString &message);

    QString m_settingsFile;
    QString m_fileName;
    StoryEncoding m_encoding = StoryEncoding::Utf8;
    bool m_modified = false;
    std::array<QString, kRecentCount> m_recentPaths;
    QString m_openFolder;
};

} // namespace storvane
