#pragma once

// The settings-table entries the touch menu reads, by the numbers the skins store.
namespace ortavis::touch::idx {
constexpr int kCheckQwertzKeyboard = 140;   // "QWERTZ-Tastatur anzeigen"
constexpr int kCheckQuickStartMenu = 150;   // "Schnell-Startmenü verwenden"
constexpr int kCheckTouchscreen = 201;      // "Touchscreen benutzen"
constexpr int kCheckTouchMenu = 212;        // "Touchscreen-Menü anzeigen"
constexpr int kCheckMenuFullScreen = 213;   // "Menü immer über ganzen Bildschirm"
constexpr int kCheckRaiseWhenBar = 214;     // "in Vordergrund holen bei minimiert"
constexpr int kCheckOnTop = 220;            // "Im Vordergrund"
constexpr int kCheckHideMenuBar = 221;      // "Menü ausblenden"
constexpr int kWerteBarTop = 92;            // the bar's stored top, twips
constexpr int kWerteBarLeft = 93;           // the bar's stored left, twips
constexpr int kWerteTouchMenuSeconds = 213; // "Sek. bis Menü ausgeblendet wird"
constexpr int kWerteQuickProgram1 = 251;    // Werte 251 to 254: the quick page's programs
} // namespace ortavis::touch::idx
