/*
 * Reads and sets an ALSA mixer playback volume. OpenMixer opens a mixer on a device, picks the
 * first listed control that has a playback volume, and maps that control's raw range onto 0..1.
 * readWaveVolume and setWaveVolume open a fresh mixer on "default" for each call and work in
 * percent. AlsaWaveDevice keeps one mixer open, waits a number of calls after a failed open, and
 * packs both channels into one 32-bit word.
 */
#include "platform/wave_volume.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <alsa/asoundlib.h>

namespace ortavis::platform {

namespace {

// ALSA's own messages ("cannot find card '0'") would fill the terminal at every retry on a
// machine without a sound card; a missing mixer is reported through the results instead.
void quietAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

// An open mixer with the playback control we regulate; closed again on destruction.
class OpenMixer {
public:
    OpenMixer(const std::string& device, std::initializer_list<const char*> controls) {
        // The handler is library-wide and stays installed after this object is gone.
        snd_lib_error_set_handler(&quietAlsaMessages);
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            m_mixer = nullptr;
            return;
        }
        // On a failure here the mixer stays open, to be closed by the destructor, and m_elem stays
        // null, so usable() is false.
        if (snd_mixer_attach(m_mixer, device.c_str()) < 0 ||
            snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 || snd_mixer_load(m_mixer) < 0)
            return;
        // Names are tried in order and the first with a playback volume wins, so {"PCM","Master"}
        // takes Master only when PCM is missing or has no volume.
        for (const char* name : controls) {
            snd_mixer_selem_id_t* id = nullptr;
            snd_mixer_selem_id_alloca(&id);
            snd_mixer_selem_id_set_index(id, 0);
            snd_mixer_selem_id_set_name(id, name);
            snd_mixer_elem_t* elem = snd_mixer_find_selem(m_mixer, id);
            if (elem && snd_mixer_selem_has_playback_volume(elem)) {
                m_elem = elem;
                snd_mixer_selem_get_playback_volume_range(elem, &m_min, &m_max);
                break;
            }
        }
    }
    ~OpenMixer() {
        if (m_mixer) snd_mixer_close(m_mixer);
    }
    OpenMixer(const OpenMixer&) = delete;
    OpenMixer& operator=(const OpenMixer&) = delete;

    // Requiring m_max above m_min keeps get() from dividing by zero.
    bool usable() const { return m_elem && m_max > m_min; }
    // Takes in what other programs changed since the last call.
    void refresh() { snd_mixer_handle_events(m_mixer); }

    // The channel's position in its range, 0..1.
    std::optional<double> get(snd_mixer_selem_channel_id_t channel) const {
        long v = 0;
        if (snd_mixer_selem_get_playback_volume(m_elem, channel, &v) < 0) return std::nullopt;
        // On a range of 0..255, a raw value of 191 gives 191/255, about 0.749.
        return static_cast<double>(v - m_min) / static_cast<double>(m_max - m_min);
    }
    bool set(snd_mixer_selem_channel_id_t channel, double fraction) const {
        const double f = std::clamp(fraction, 0.0, 1.0);
        // On a range of 0..255, a fraction of 0.5 gives 127.5, which lround makes 128.
        const long v = m_min + std::lround(f * static_cast<double>(m_max - m_min));
        return snd_mixer_selem_set_playback_volume(m_elem, channel, v) >= 0;
    }
    // A mono control has a single channel: reads take the left value and writes go to
    // SND_MIXER_SCHN_MONO.
    bool mono() const { return snd_mixer_selem_is_playback_mono(m_elem); }

private:
    snd_mixer_t* m_mixer = nullptr;
    snd_mixer_elem_t* m_elem = nullptr;
    long m_min = 0;
    long m_max = 0;
};

constexpr double kWordMax = 65535.0;

} // namespace

std::optional<ChannelVolumes> readWaveVolume() {
    OpenMixer mixer("default", {"PCM", "Master"});
    if (!mixer.usable()) return std::nullopt;
    auto left = mixer.get(SND_MIXER_SCHN_FRONT_LEFT);
    if (!left) return std::nullopt;
    // For a mono control, or when the right channel cannot be read, the left value is used for
    // both channels.
    auto right = mixer.mono() ? left : mixer.get(SND_MIXER_SCHN_FRONT_RIGHT);
    return ChannelVolumes{*left * 100, (right ? *right : *left) * 100};
}

bool setWaveVolume(double left, double right) {
    OpenMixer mixer("default", {"PCM", "Master"});
    if (!mixer.usable()) return false;
    // A mono control gets the louder of the two channels. Percent values are divided by 100 here
    // and clamped to 0..1 in set().
    if (mixer.mono()) return mixer.set(SND_MIXER_SCHN_MONO, std::max(left, right) / 100);
    // && stops at a failed left channel, and the right channel is then left unchanged.
    return mixer.set(SND_MIXER_SCHN_FRONT_LEFT, left / 100) &&
           mixer.set(SND_MIXER_SCHN_FRONT_RIGHT, right / 100);
}

// Derived from the class in the unnamed namespace so that the header can forward-declare it.
struct AlsaWaveDevice::Mixer : OpenMixer {
    using OpenMixer::OpenMixer;
};

AlsaWaveDevice::AlsaWaveDevice(std::string device, std::string control)
    : m_device(device.empty() ? "default" : std::move(device)), m_control(std::move(control)) {}

AlsaWaveDevice::~AlsaWaveDevice() = default;

// Opened lazily on first use. After a failed open, the next 50 calls return null without touching
// ALSA. A mixer that opened usable is kept for the object's lifetime.
AlsaWaveDevice::Mixer* AlsaWaveDevice::mixer() {
    if (m_mixer) return m_mixer.get();
    if (m_retryIn > 0) {
        --m_retryIn;
        return nullptr;
    }
    // An empty control tries PCM and then Master; a named control is the only one tried. The
    // c_str() pointer is only used during construction.
    auto mixer =
        m_control.empty()
            ? std::make_unique<Mixer>(m_device, std::initializer_list<const char*>{"PCM", "Master"})
            : std::make_unique<Mixer>(m_device,
                                      std::initializer_list<const char*>{m_control.c_str()});
    if (!mixer->usable()) {
        m_retryIn = 50; // about 8 s of volume ticks
        return nullptr;
    }
    m_mixer = std::move(mixer);
    return m_mixer.get();
}

std::optional<std::uint32_t> AlsaWaveDevice::readWord() {
    Mixer* m = mixer();
    if (!m) return std::nullopt;
    // Without this, values changed by other programs since the last call would not be seen.
    m->refresh();
    const auto left = m->get(SND_MIXER_SCHN_FRONT_LEFT);
    if (!left) return std::nullopt;
    const auto right = m->mono() ? left : m->get(SND_MIXER_SCHN_FRONT_RIGHT);
    auto word = [](double f) { return static_cast<std::uint32_t>(std::lround(f * kWordMax)); };
    // << binds tighter than |, so the right value goes into the high half. Left 0.5 gives 32768
    // (0x8000) and right 1.0 gives 65535, so the word is 0xFFFF8000.
    return word(*left) | word(right ? *right : *left) << 16;
}

bool AlsaWaveDevice::writeWord(std::uint32_t word) {
    Mixer* m = mixer();
    if (!m) return false;
    // Word 0x80000000 gives left 0 and right 32768/65535, about 0.5.
    const double left = (word & 0xFFFF) / kWordMax;
    const double right = (word >> 16) / kWordMax;
    if (m->mono()) return m->set(SND_MIXER_SCHN_MONO, std::max(left, right));
    return m->set(SND_MIXER_SCHN_FRONT_LEFT, left) && m->set(SND_MIXER_SCHN_FRONT_RIGHT, right);
}

} // namespace ortavis::platform
