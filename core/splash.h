#pragma once
// The image of the splash screen shown while the program starts.
#include <QPixmap>
#include <QString>

class QScreen;

namespace soleprop {

// The splash art for `screen` with the logo, `display_name` and the start-up
// subtitle painted on it, at the screen's device pixel ratio; a null pixmap
// when the art cannot be loaded.
QPixmap splash_pixmap(QScreen* screen, const QString& display_name);

}  // namespace soleprop
