#pragma once

#include <string>

namespace ortavis::core {

// Shows a notice: kind 0..99 in the information label (category = kind), 100..200 spoken only
// (category kind - 100), 201..255 spoken and urgent (category kind - 200). With the sound flag,
// categories 1..5 play the sound file that the settings name for them; the usual call allows it.
void Hinweis(const std::string& text, int kind, bool sound = true, int seconds = 120);

// Plays a sound file without waiting for it. The window layer installs the player; without one
// (or without an audio device) nothing is played and nothing fails.
using SoundPlayer = void (*)(const std::string& path);
void setSoundPlayer(SoundPlayer player);

// Most notices keep this many characters of the older text below them.
constexpr std::size_t kInfoTextHistory = 1200;

} // namespace ortavis::core
