#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// The wave output as the speed-dependent volume sees it: one 32-bit word, the left channel in
// the low 16 bits and the right channel in the high 16 bits, each 0 to 65535.
class WaveDevice {
public:
    virtual ~WaveDevice() = default;
    virtual std::optional<std::uint32_t> readWord() = 0;
    virtual bool writeWord(std::uint32_t word) = 0;
};

// An ALSA mixer playback control as a wave device: 0..65535 mapped linearly onto the control's
// range. The mixer is opened on first use and kept open; a device that cannot be opened is
// tried again after a pause of calls, so a missing sound card costs nothing per tick.
class AlsaWaveDevice final : public WaveDevice {
public:
    // control "" takes "PCM", else "Master".
    AlsaWaveDevice(std::string device, std::string control);
    ~AlsaWaveDevice() override;
    std::optional<std::uint32_t> readWord() override;
    bool writeWord(std::uint32_t word) override;

private:
    struct Mixer;
    Mixer* mixer();

    std::string m_device;
    std::string m_control;
    std::unique_ptr<Mixer> m_mixer;
    int m_retryIn = 0;
};

} // namespace ortavis::platform
