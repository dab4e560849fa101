#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/settings.h"
#include "platform/wave_volume.h"

namespace ortavis::touch {

// A channel value 0..65535 as the program's percentage: 0..32767 gives 0..50, 32768..65535
// gives 50..100 (32767 reads 50, 65535 reads 100).
double percentFromWord(std::uint16_t channel);
// A whole percentage 0..100 as a channel value (50 writes 32767, 100 writes 65535).
std::uint16_t wordFromPercent(int percent);

// The left channel of the device as a percentage; no value when it cannot be read.
std::optional<double> ReadWaveVolume(platform::WaveDevice& device);

// The target volume at a speed above Werte 230: along the lower segment (Werte 230/231 to
// 232/233) or, above Werte 232, the upper one (232/233 to 234/235, extended beyond), held at 100,
// 0 from Werte 236 on. A segment whose two speeds are equal gives its end volume.
double targetPercent(double speed, const core::SettingsTables& s);

// Rounds halves to the even neighbour, as the regulation compares volumes.
int roundHalfEven(double v);

// The speed-dependent wave volume of the player timer.
class WaveRegulator {
public:
    // pause waits the given milliseconds while window events go on (the fade's waits).
    WaveRegulator(platform::WaveDevice& device, std::function<void(int ms)> pause);

    // SoundVol: sets the volume, fading in nine steps of 50 ms when it changes by more than
    // 30 points. Device errors end it silently.
    void SoundVol(double percent);

    // The volume part of one player tick (speed in the user's unit). A tick that comes while a
    // fade waits does nothing.
    void tick(double speed, bool odometerArmed, const core::SettingsTables& s);

    // Puts back the device word found before the first regulation (at exit).
    void restore();
    bool fading() const { return m_fading; }

private:
    void remember();

    platform::WaveDevice& m_device;
    std::function<void(int)> m_pause;
    bool m_fading = false;
    std::optional<std::uint32_t> m_original;
};

} // namespace ortavis::touch
