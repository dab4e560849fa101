#pragma once

namespace ortavis::touch {

// The input method of Qt's virtual keyboard.
constexpr const char* kVirtualKeyboardModule = "qtvirtualkeyboard";

// Chooses the on-screen keyboard for the text boxes. Runs before the application object exists,
// because Qt reads QT_IM_MODULE only when it starts: with Check 140 ("QWERTZ-Tastatur anzeigen")
// stored on, QT_IM_MODULE becomes the virtual keyboard, unless the variable is set already (the
// user's choice wins). A change of Check 140 therefore takes effect at the next start. True when
// it set the variable.
bool chooseInputMethod();

} // namespace ortavis::touch
