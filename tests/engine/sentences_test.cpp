#include "casename.h"
#include "engine/sentences.h"

#include <gtest/gtest.h>

using namespace storvane;

namespace {

struct CutCase
{
    const char *buffer;
    const char *sentence; // nullptr: nothing is cut
    const char *rest;
};

class SplitSentenceTest : public testing::TestWithParam<CutCase>
{
};

TEST_P(SplitSentenceTest, CutsAtTheFirstSentenceEnd)
{
    const CutCase &c = GetParam();
    std::string buffer = c.buffer;
    std::string sentence;
    const bool cut = SplitSentence(buffer, sentence);
    if (c.sentence) {
        EXPECT_TRUE(cut);
        EXPECT_EQ(sentence, c.sentence);
        EXPECT_EQ(buffer, c.rest);
    } else {
        EXPECT_FALSE(cut);
        EXPECT_EQ(sentence, "");
        EXPECT_EQ(buffer, c.buffer);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, SplitSentenceTest,
    testing::Values(CutCase { " Hello. How are you? Fine\r", " Hello.", " How are you? Fine\r" },
        CutCase { " How are you? Fine\r", " How are you?", " Fine\r" },
        // a line break below position 15 does not end a sentence
        CutCase { " Good\r morning\r", nullptr, nullptr },
        // at position 15 or later it does, unless it is the buffer's last character
        CutCase { " abcdefghijklmn\r", nullptr, nullptr },
        CutCase { " abcdefghijklmn\r next\r", " abcdefghijklmn\r", " next\r" },
        CutCase { " He paid 3.50 at 10:30. Then\r", " He paid 3.50 at 10:30.", " Then\r" },
        CutCase { " Open file.txt now. Yes\r", " Open file.txt now.", " Yes\r" },
        CutCase { " Note: this\r", " Note:", " this\r" },
        CutCase { " See http://x.org/a now; ok\r", " See http://x.org/a now;", " ok\r" },
        CutCase { " C:\\dir is here! yes\r", " C:\\dir is here!", " yes\r" },
        CutCase { " He said \"Stop!\" then left\r", " He said \"Stop!\"", " then left\r" },
        CutCase { " Wait... really? no\r", " Wait...", " really? no\r" },
        // a paragraph: text, then an empty line
        CutCase { " Unfinished text\r \r", " Unfinished text\r", " \r" },
        CutCase { " Hi\r\r", " Hi\r", "\r" },
        // an end at the very last character does not count yet
        CutCase { " Done.", nullptr, nullptr }, CutCase { "", nullptr, nullptr }),
    [](const auto &info) { return testnames::CaseName(info.index, info.param.buffer); });

TEST(FindSentenceDot, SkipsDotsInNumbersNamesAndEllipses)
{
    EXPECT_EQ(FindSentenceDot("3.5 x. y"), 6u);
    EXPECT_EQ(FindSentenceDot("a.b.c"), 0u);
    EXPECT_EQ(FindSentenceDot("end."), 0u); // nothing follows: not yet an end
    EXPECT_EQ(FindSentenceDot("..x. "), 4u);
}

TEST(FindClauseColon, SkipsTimesAddressesAndPaths)
{
    EXPECT_EQ(FindClauseColon("at 10:30"), 0u);
    EXPECT_EQ(FindClauseColon("http://a"), 0u);
    EXPECT_EQ(FindClauseColon("Chapter 12: x"), 0u); // a number stands before it
    EXPECT_EQ(FindClauseColon("Note: x"), 5u);
    EXPECT_EQ(FindClauseColon(": x"), 1u);
}

TEST(SplitSentence, KeepsAtMost20000CharactersAfterACut)
{
    std::string buffer = "Go. " + std::string(30000, 'x');
    std::string sentence;
    ASSERT_TRUE(SplitSentence(buffer, sentence));
    EXPECT_EQ(sentence, "Go.");
    EXPECT_EQ(buffer.size(), 20000u);
}

} // namespace
