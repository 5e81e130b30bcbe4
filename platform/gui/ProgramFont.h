#pragma once

#include <QFont>

// The windows' default font: "MS Sans Serif", 11 pixels high, or a sans serif of the same width.
inline QFont programFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
