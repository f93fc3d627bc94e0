#pragma once

#include "common/files.h"
#include "engine/storyengine.h"
#include "sim/simplatform.h"
#include "tempdir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace storvane::testing {

/**
 * The engine over simulated devices, with its own settings folder and a
 * characters folder holding "genie" and "merlin".
 */
class EngineTest : public ::testing::Test
{
protected:
    EngineTest()
    {
        m_dir.write("characters/genie.vpc", "character");
        m_dir.write("characters/merlin.vpc", "character");
        Paths paths;
        paths.appDir = m_dir.path() + "app/";
        std::filesystem::create_directories(paths.appDir);
        paths.charactersDir = m_dir.path() + "characters/";
        m_engine = std::make_unique<StoryEngine>(sim.platform(), paths);
    }

    StoryEngine &engine() { return *m_engine; }
    CharacterHub &hub() { return m_engine->hub; }

    /** Loads the default character as the read commands do, and forgets the calls so far. */
    void loadCharacter()
    {
        engine().loader.LoadCharacter(10, " ", 1, 1, 1);
        sim.clock.runUntilIdle();
        sim.log.clear();
        sim.agent.clearSpeeches();
    }

    /** Reads story text through the temporary file, as the read commands do. */
    void readStory(const std::string &story)
    {
        m_dir.write("app/temptext.txt", story);
        engine().reader.ReadStory("temptext.txt", StoryReader::kReadLimit);
    }

    /** The calls of the given operations, each as "op args". */
    std::vector<std::string> calls(
        std::initializer_list<const char *> ops = { "speak", "play" }) const
    {
        std::vector<std::string> result;
        for (const SimCall &call : sim.log.calls())
            for (const char *op : ops)
                if (call.op == op)
                    result.push_back(call.op + (call.args.empty() ? "" : " " + call.args));
        return result;
    }

    /** The operations of the speak and play calls, in order. */
    std::vector<std::string> ops() const
    {
        std::vector<std::string> result;
        for (const SimCall &call : sim.log.calls())
            if (call.op == "speak" || call.op == "play")
                result.push_back(call.op);
        return result;
    }

    /** The texts spoken, without the settings prefix "\pit=P\\spd=S\\vol=V\". */
    std::vector<std::string> spoken() const
    {
        std::vector<std::string> result;
        for (const auto &speech : sim.agent.speeches()) {
            std::string text = speech.text;
            if (text.rfind("\\pit=", 0) == 0) {
                const size_t vol = text.find("\\vol=");
                text = text.substr(text.find('\\', vol + 1) + 1);
            }
            result.push_back(speech.url.empty() ? text : "url:" + speech.url);
        }
        return result;
    }

    TempDir m_dir;
    SimPlatform sim;
    std::unique_ptr<StoryEngine> m_engine;
};

} // namespace storvane::testing
