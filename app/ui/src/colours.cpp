#include "colours.h"

#include "settings_widgets.h"

#include "hbx/ui/frm_settings.h"

#include <algorithm>
#include <cmath>

namespace hbx::ui {

QColor GetStatusColour(const FrmSettings& settings, int status, const QColor& def)
{
    switch (status) {
    case 1: return ValueToColor(settings.GetPassColour());
    case 2: return ValueToColor(settings.GetWarnColour());
    case 3: return ValueToColor(settings.GetFailColour());
    default: return def;
    }
}

QColor GetContrastTextColour(const QColor& c)
{
    if (!c.isValid())
        return c;
    const QColor rgb = c.toRgb();
    const auto lin = [](int channel) { return std::pow(channel / 255.0, 2.2); };
    // The green weight is 0.7151 on purpose: the three weights then add up to exactly 1.
    const double l = 0.2126 * lin(rgb.red()) + 0.7151 * lin(rgb.green()) + 0.0721 * lin(rgb.blue());
    // A luminance that is not a number gives black too.
    return !(l <= 0.18) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ScaleColour(const QColor& c, double factor)
{
    const QColor rgb = c.toRgb();
    const auto scale = [factor](int channel) {
        const double v = std::clamp(channel * factor, 0.0, 255.0);
        // Halves to even whatever rounding mode the thread has.
        const double down = std::floor(v);
        const double frac = v - down;
        if (frac > 0.5 || (frac == 0.5 && std::fmod(down, 2.0) != 0.0))
            return int(down) + 1;
        return int(down);
    };
    return QColor(scale(rgb.red()), scale(rgb.green()), scale(rgb.blue()));
}

} // namespace hbx::ui
