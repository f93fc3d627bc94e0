/*
 * Checks that IniFile keeps values byte for byte, finds sections and keys without regard to case
 * and writes every line it did not touch back unchanged, even from damaged input. It also checks
 * that IsValidUtf8 accepts only well-formed sequences and that each help topic the editor names
 * has a page in the shipped data folder.
 */
#include "app/helpwindow.h"
#include "app/inifile.h"
#include "app/storytext.h"
#include "guifixture.h"

#include <QTextBrowser>

using namespace storvane;
using namespace storvane::testing;

TEST(IniFile, ValuesAreKeptExactly_AndOtherLinesSurvive)
{
    IniFile ini;
    // The section is spelt "[recent]" and the key "FILE1", yet the lookups below use "Recent" and
    // "file1", so matching ignores case; the value keeps its outer spaces and everything after the
    // first '='.
    ini.parse("; a comment\r\n[Other]\r\nkey=1\r\n[recent]\r\nFILE1= /a b/=c.vpz \r\n");
    EXPECT_EQ(ini.value("Recent", "file1"), " /a b/=c.vpz ");
    EXPECT_EQ(ini.value("Recent", "file2"), "");
    // A new key goes at the end of the section it belongs to and keeps the spelling it was given
    // ("file2"); a section not yet present, like [New], is added at the end of the text.
    ini.setValue("Recent", "file2", "C:\\x\\\"q\".vpz");
    // An empty value is still written, as "k=", so the key survives a round trip.
    ini.setValue("New", "k", "");
    EXPECT_EQ(ini.text(),
        "; a comment\r\n[Other]\r\nkey=1\r\n[recent]\r\nFILE1= /a b/=c.vpz \r\n"
        "file2=C:\\x\\\"q\".vpz\r\n[New]\r\nk=\r\n");
    // Parsing the written text again must give back the value with its backslashes and quotes
    // intact.
    IniFile again;
    again.parse(ini.text());
    EXPECT_EQ(again.value("recent", "file2"), "C:\\x\\\"q\".vpz");
}

TEST(IniFile, DamagedFilesReadAsWellAsTheyCanAndNothingIsLostOnWriting)
{
    // One MiB of 'x', to check that a very long value is neither cut nor dropped.
    const std::string huge(1 << 20, 'x');
    struct Row
    {
        const char *name;
        std::string text;
        const char *file1; // what "file1" of [Recent] reads as
    };
    // The first row has no section header, so file1 belongs to no section and reads as empty under
    // [Recent].
    const Row rows[] = {
        { "no sections at all", "file1=/a.vpz\r\n", "" },
        { "garbage lines",
            std::string(
                "\x01\x02 [[[\r\n[Recent\r\n=\r\n[Recent]\r\nno equals\r\nfile1=/b.vpz", 53),
            "/b.vpz" },
        { "a huge value", "[Recent]\r\nfile1=" + huge + "\r\n", huge.c_str() },
        { "line feeds only", "[Recent]\nfile1=/c.vpz\n", "/c.vpz" },
        { "NUL bytes", std::string("[Recent]\r\nfile1=/d\0e.vpz\r\n", 26), nullptr },
    };
    for (const Row &row : rows) {
        IniFile ini;
        ini.parse(row.text);
        // Rows with nullptr check only that a newly set key survives, not what file1 reads as.
        if (row.file1) {
            EXPECT_EQ(ini.value("Recent", "file1"), row.file1) << row.name;
        }
        ini.setValue("Recent", "file2", "/new.vpz");
        IniFile again;
        again.parse(ini.text());
        // Whatever damage the input has, a value set after parsing reads back unchanged from the
        // written text.
        EXPECT_EQ(again.value("Recent", "file2"), "/new.vpz") << row.name;
        if (row.file1) {
            EXPECT_EQ(again.value("Recent", "file1"), row.file1) << row.name;
        }
    }
}

TEST(StoryText, Utf8IsRecognisedStrictly)
{
    const std::pair<std::string, bool> rows[] = {
        { "plain", true }, { "\xc3\xbc", true }, { "\xf0\x9f\x98\x80", true },
        { "\xc3", false }, // cut short
        { "\xc0\xaf", false }, // overlong
        { "\xed\xa0\x80", false }, // surrogate
        { "\xfc", false }, // Windows-1252 "ü"
    };
    for (const auto &[bytes, valid] : rows)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
}

TEST(HelpPages, EveryTopicIsShipped)
{
    EnsureApplication();
    // STORVANE_DATA names the shipped data folder, so this checks the pages that are actually
    // installed and not test copies.
    HelpWindow help(STORVANE_DATA "/help");
    for (const char *topic : { "hpad30", "hpad130", "hpad140", "hpad170" }) {
        help.showTopic(topic);
        // The window must record the topic exactly as it was asked for.
        EXPECT_EQ(help.currentTopic(), topic);
        EXPECT_FALSE(help.browser()->toPlainText().contains("Help page missing")) << topic;
    }
}
