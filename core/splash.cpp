/*
 * Builds the start-up picture in steps whose order matters. The art is first scaled to the
 * screen's real pixels, then the logo and texts are painted over it in fixed design coordinates,
 * and the device pixel ratio is set on the result last. The painter's scale maps the design space
 * to whatever size the art got, so the layout holds on a small screen too.
 */
#include "core/splash.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "ui/widget_kit.h"

namespace soleprop {
namespace {

// Every coordinate below is in the design space of the art, 648 x 432 logical pixels.
constexpr int design_width = 648;
constexpr int design_height = 432;

int rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

QPixmap splash_pixmap(QScreen* screen, const QString& display_name) {
  const double ratio = screen->devicePixelRatio();
  const QSize available = screen->availableGeometry().size();
  // At most 85% of the free area is used: a width of 600 gives 510, while 1280 gives the full 648.
  const QSize logical(std::min(design_width, rounded(available.width() * 0.85)),
                      std::min(design_height, rounded(available.height() * 0.85)));

  QPixmap image = QPixmap(QStringLiteral(":/brand/splash-art.png"))
                      .scaled(QSize(rounded(logical.width() * ratio), rounded(logical.height() * ratio)),
                              Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Scaling art that did not load gives a null pixmap, which cannot be painted on.
  if (image.isNull()) return QPixmap();

  QPainter painter(&image);
  painter.scale(static_cast<double>(image.width()) / design_width, static_cast<double>(image.height()) / design_height);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.drawPixmap(QRect(44, 120, 70, 70), QPixmap(QStringLiteral(":/brand/logo.png")));

  QFont font = QGuiApplication::font();
  font.setPixelSize(49);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(QColor(QStringLiteral("#f4faf4")));
  painter.drawText(QPointF(48, 244), display_name);

  font.setPixelSize(17);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(QColor(QStringLiteral("#becfc3")));
  painter.drawText(QPointF(50, 276), qtui::tr("Запуск программы…"));
  painter.end();

  // Set only after painting: earlier, the painter would apply the ratio on top of its own scale.
  image.setDevicePixelRatio(ratio);
  return image;
}

}  // namespace soleprop
