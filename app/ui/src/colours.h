// Colours that the result displays share: a status's colour from the operator's settings, a text
// colour readable on a background, and a background made lighter or darker.
#pragma once

#include <QColor>

namespace hbx::ui {

class FrmSettings;

// Codes located and not yet verified (and the crop rectangle drawn with them).
inline const QColor kUnverifiedColour(0x80, 0x00, 0x80);

// Status 1 pass, 2 warning, 3 fail: the settings' colour; 0 (and any other status) gives def.
QColor GetStatusColour(const FrmSettings& settings, int status, const QColor& def);

// Black or white, whichever reads better on c. An invalid colour (the default colour) comes back
// unchanged.
QColor GetContrastTextColour(const QColor& c);

// Each channel times factor, at most 255, rounded to the nearest integer with halves to even.
QColor ScaleColour(const QColor& c, double factor);

} // namespace hbx::ui
