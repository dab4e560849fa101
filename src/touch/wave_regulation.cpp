/*
 * Drives the wave device's volume from the speed. Percentages map onto 16-bit channel words by a
 * two-slope scale, and targets come from linear segments between the configured speed steps.
 * SoundVol writes the same word to both channels and fades large changes, and the word found
 * before the first write is kept for restore.
 */
#include "touch/wave_regulation.h"

#include <algorithm>
#include <cmath>

#include "core/settings_index.h"

namespace ortavis::touch {

double percentFromWord(std::uint16_t u) {
    if (u <= 32767) return 50.0 * u / 32767;
    return 50 + 50.0 * (u - 32767) / 32768;
}

std::uint16_t wordFromPercent(int q) {
    q = std::clamp(q, 0, 100);
    // The lower half uses 655.34 so that 50 lands exactly on 32767; for example, 10 writes
    // floor(6553.4) = 6553.
    if (q <= 50) return static_cast<std::uint16_t>(std::floor(655.34 * q));
    return static_cast<std::uint16_t>(std::floor(655.36 * (q - 50)) + 32767);
}

std::optional<double> ReadWaveVolume(platform::WaveDevice& device) {
    const auto word = device.readWord();
    if (!word) return std::nullopt;
    return percentFromWord(static_cast<std::uint16_t>(*word & 0xFFFF));
}

int roundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

double targetPercent(double s, const core::SettingsTables& t) {
    auto w = [&](int i) { return t.wertNumber(i, 0); };
    double sa, va, sb, vb;
    using namespace werte;
    if (s > w(kSecondVolumeStep)) {
        sa = w(kSecondVolumeStep), va = w(kSecondVolume);
        sb = w(kThirdVolumeStep), vb = w(kThirdVolume);
    } else {
        sa = w(kFirstVolumeStep), va = w(kFirstVolume);
        sb = w(kSecondVolumeStep), vb = w(kSecondVolume);
    }
    // Equal speeds at both ends leave no slope: the segment jumps to its end volume.
    double target = sb == sa ? vb : va + (s - sa) * (100 / (sb - sa)) * ((vb - va) / 100);
    if (target > 100) target = 100;
    if (s >= w(werte::kMuteSpeed)) target = 0;
    return target;
}

WaveRegulator::WaveRegulator(platform::WaveDevice& device, std::function<void(int)> pause)
    : m_device(device), m_pause(std::move(pause)) {}

void WaveRegulator::remember() {
    // Only the first reading is kept, so later writes never replace the word that restore puts
    // back.
    if (!m_original) m_original = m_device.readWord();
}

void WaveRegulator::SoundVol(double percent) {
    const auto current = ReadWaveVolume(m_device);
    if (!current) return;
    remember();
    const double p = std::clamp(percent, 0.0, 100.0);
    auto write = [&](double v) {
        // The percentage is floored, and its word is written to both 16-bit halves of the device
        // word.
        const std::uint32_t channel = wordFromPercent(static_cast<int>(std::floor(v)));
        return m_device.writeWord(channel | channel << 16);
    };
    const double step = (p - *current) / 10;
    // A step beyond ±3 means a change of more than 30 points. Going from 20 to 80 writes 26, 32,
    // …, 74 with pauses, then 80. m_fading stays set so that a tick arriving during a pause does
    // nothing.
    if (step > 3 || step < -3) {
        m_fading = true;
        double v = *current;
        for (int i = 0; i < 9; ++i) {
            v = std::floor(v + step);
            if (!write(v)) {
                m_fading = false;
                return;
            }
            if (m_pause) m_pause(50);
        }
        m_fading = false;
    }
    write(p);
}

void WaveRegulator::tick(double speed, bool odometerArmed, const core::SettingsTables& s) {
    if (m_fading || !s.checkOn(check::kAutoWaveVolume)) return;
    if (speed > s.wertNumber(werte::kFirstVolumeStep, 0)) {
        const auto current = ReadWaveVolume(m_device);
        if (!current) return;
        // Both sides are rounded before comparing, so 39.6 against 40.2 counts as equal and writes
        // nothing.
        const int target = roundHalfEven(targetPercent(speed, s));
        if (roundHalfEven(*current) != target) SoundVol(target);
    } else if (!odometerArmed) {
        SoundVol(s.wertNumber(werte::kFirstVolume, 0));
    }
}

void WaveRegulator::restore() {
    if (m_original) m_device.writeWord(*m_original);
}

} // namespace ortavis::touch
