#include "platform/wave_volume.h"

#include <algorithm>
#include <cmath>

#include <alsa/asoundlib.h>

namespace ortavis::platform {

namespace {

// An open mixer with the playback control we regulate; closed again on destruction.
class Mixer {
public:
    Mixer() {
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            m_mixer = nullptr;
            return;
        }
        if (snd_mixer_attach(m_mixer, "default") < 0 ||
            snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 || snd_mixer_load(m_mixer) < 0)
            return;
        for (const char* name : {"PCM", "Master"}) {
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
    ~Mixer() {
        if (m_mixer) snd_mixer_close(m_mixer);
    }
    bool usable() const { return m_elem && m_max > m_min; }

    std::optional<double> get(snd_mixer_selem_channel_id_t channel) const {
        long v = 0;
        if (snd_mixer_selem_get_playback_volume(m_elem, channel, &v) < 0) return std::nullopt;
        return 100.0 * static_cast<double>(v - m_min) / static_cast<double>(m_max - m_min);
    }
    bool set(snd_mixer_selem_channel_id_t channel, double percent) const {
        const double p = std::clamp(percent, 0.0, 100.0);
        const long v = m_min + std::lround(p / 100.0 * static_cast<double>(m_max - m_min));
        return snd_mixer_selem_set_playback_volume(m_elem, channel, v) >= 0;
    }
    bool mono() const { return snd_mixer_selem_is_playback_mono(m_elem); }

private:
    snd_mixer_t* m_mixer = nullptr;
    snd_mixer_elem_t* m_elem = nullptr;
    long m_min = 0;
    long m_max = 0;
};

} // namespace

std::optional<ChannelVolumes> readWaveVolume() {
    Mixer mixer;
    if (!mixer.usable()) return std::nullopt;
    auto left = mixer.get(SND_MIXER_SCHN_FRONT_LEFT);
    if (!left) return std::nullopt;
    auto right = mixer.mono() ? left : mixer.get(SND_MIXER_SCHN_FRONT_RIGHT);
    return ChannelVolumes{*left, right ? *right : *left};
}

bool setWaveVolume(double left, double right) {
    Mixer mixer;
    if (!mixer.usable()) return false;
    if (mixer.mono()) return mixer.set(SND_MIXER_SCHN_MONO, std::max(left, right));
    return mixer.set(SND_MIXER_SCHN_FRONT_LEFT, left) &&
           mixer.set(SND_MIXER_SCHN_FRONT_RIGHT, right);
}

} // namespace ortavis::platform
