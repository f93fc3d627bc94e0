#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace storvane {

/**
 * A value with a range that behaves like a track bar: a new position is
 * held within the range, and the change handler runs only when the
 * position really changes.
 */
class TrackBar
{
public:
    TrackBar(int min, int max, int position)
        : m_min(min)
        , m_max(max)
        , m_position(position)
    { }

    int position() const { return m_position; }
    int min() const { return m_min; }
    int max() const { return m_max; }
    void setPosition(int position)
    {
        position = std::clamp(position, m_min, m_max);
        if (position == m_position)
            return; // the bar is already there: no change handling
        m_position = position;
        for (const auto &view : m_views)
            view(position);
        if (m_onChange)
            m_onChange(position);
    }
    /** The change handling (the size bar resizes the character). */
    void setOnChange(std::function<void(int)> onChange) { m_onChange = std::move(onChange); }
    /** Views that follow the position (a slider on screen); told before the change handling. */
    void addView(std::function<void(int)> view) { m_views.push_back(std::move(view)); }

private:
    int m_min;
    int m_max;
    int m_position;
    std::function<void(int)> m_onChange;
    std::vector<std::function<void(int)>> m_views;
};

/**
 * What the character options window shows: the live speech settings read
 * for every sentence, and the slot's other settings. The window is a view
 * of this model.
 */
struct OptionsModel
{
    TrackBar PitchBar { 1, 400, 100 };
    TrackBar SpeedBar { 50, 230, 155 };
    TrackBar VolumeBar { 10000, 65535, 65535 };
    TrackBar AgentSizeBar { 0, 20, 10 };
    TrackBar BackMusicVol { 1, 50000, 25000 };

    int VoiceSel = -1; // item index in the voice list; -1 = none selected
    int AgentPosition = 0; // 0 Upper Left .. 3 Lower Right, 4 Random
    bool MessBalloons = true;
    bool SFX = true;
    bool AgentHideCk = false;
    int HideSecs = 5;
    std::string AgentSel; // name of the slot's character file
    /** Called after the model changed as a whole (a slot was selected). */
    std::function<void()> onRefresh;
};

} // namespace storvane
