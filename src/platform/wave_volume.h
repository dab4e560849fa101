#pragma once

#include <optional>

namespace ortavis::platform {

// The wave output volume of the default sound card (ALSA mixer control "PCM", else "Master"),
// per channel as a percentage 0..100.
struct ChannelVolumes {
    double left = 0;
    double right = 0;
};

// No value when there is no sound card or mixer control.
std::optional<ChannelVolumes> readWaveVolume();
// False when the volume could not be set. Values are clamped to 0..100.
bool setWaveVolume(double left, double right);

} // namespace ortavis::platform
