#pragma once
// The interface font: a family that draws every letter the four languages
// need, so that no text of the window falls back to empty boxes.
#include <QString>
#include <vector>

namespace soleprop::qtui {

// The characters the interface must draw: Cyrillic, the Kazakh letters
// (ә ғ қ ң ө ұ ү һ і and their capitals), the Uzbek ʻ and ʼ, the tenge sign,
// the narrow no-break space of money amounts, quotes and dashes.
const std::vector<char32_t>& interface_characters();

// Whether the installed family draws all of them itself (without fallback).
bool covers_interface_characters(const QString& family);

// With the application object created: keeps the application font when its
// family covers the characters, otherwise sets the first installed family that
// does (preferring common sans-serif families), at the same size. Returns the
// family in use; an empty text when no installed family covers them.
QString choose_interface_font();

}  // namespace soleprop::qtui
