#pragma once

#include "sim/simmixer.h"

#include <string>
#include <vector>

namespace storvane::test {

struct LayoutDestination
{
    std::string name;
    std::vector<std::string> sources;
};

/** The control-less marker: a source named "!Wave" is a line "Wave" without controls. */
constexpr char kNoControls = '!';

/**
 * Replaces the simulated mixer's devices with one card whose destinations
 * and source lines are given by name; every line but the marked ones gets
 * a stereo volume at 10000 and a mute switch that is off.
 */
inline void buildLayout(SimMixerDevice &sim, const std::vector<LayoutDestination> &layout)
{
    sim.clear();
    const int card = sim.addDevice("Test Card");
    for (const LayoutDestination &destination : layout) {
        const int d = sim.addDestination(card, destination.name, true);
        sim.addVolumeAndMute(card, d, -1, 10000);
        for (const std::string &name : destination.sources) {
            const bool bare = !name.empty() && name[0] == kNoControls;
            const int s = sim.addSource(card, d, bare ? name.substr(1) : name);
            if (!bare)
                sim.addVolumeAndMute(card, d, s, 10000);
        }
    }
}

/** The simulated source index of a named source line of a destination, or -1. */
inline int sourceIndex(SimMixerDevice &sim, int destination, const std::string &name)
{
    const auto &sources = sim.devices().at(0).destinations.at(size_t(destination)).sources;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].name == name)
            return int(i);
    }
    return -1;
}

} // namespace storvane::test
