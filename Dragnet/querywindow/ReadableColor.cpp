/*
 * Measures the contrast of two colours and moves a colour's lightness until it stands out from its
 * background. Contrast comes from the luminance of both colours, and against() measures it again
 * after each small step.
 */
#include "Dragnet/querywindow/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace trawler {

namespace {
    // Turns a stored colour component into linear light, since luminance can only be summed from
    // linear values.
    double channel(float value)
    {
        return value <= 0.04045f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    }

    // The relative luminance of the colour, from 0 (black) to 1 (white).
    double luminance(const QColor& color)
    {
        const QColor rgb = color.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF())
            + 0.0722 * channel(rgb.blueF());
    }
} // namespace

double ReadableColor::contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    // The larger luminance goes on top, so the order of arguments does not matter; the 0.05 keeps
    // a black colour from dividing by zero.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// At the 0.18 luminance limit white reaches 1.05 / 0.23, about 4.57, and black 0.23 / 0.05 = 4.6,
// so the default ratio of 4.5 can be met on either side.
QColor ReadableColor::against(const QColor& color, const QColor& background, double ratio)
{
    if (contrast(color, background) >= ratio)
        return color;
    // Below this luminance white stands out more than black does.
    const bool lighten = luminance(background) < 0.18;
    const QColor hsl = color.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    QColor shifted = color;
    // A hundred steps of 0.01 span the whole lightness range. The loop also ends at pure black or
    // white, so a ratio that is out of reach yields that extreme, not the ratio asked for.
    for (int step = 0; step < 100; ++step) {
        lightness = std::clamp(lightness + (lighten ? 0.01f : -0.01f), 0.0f, 1.0f);
        shifted = QColor::fromHslF(hue, saturation, lightness, hsl.alphaF()).toRgb();
        if (contrast(shifted, background) >= ratio || lightness <= 0.0f || lightness >= 1.0f)
            break;
    }
    return shifted;
}

} // namespace trawler
