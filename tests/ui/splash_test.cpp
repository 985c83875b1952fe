/*
 * Tests the splash picture by painting it for the primary screen and comparing single pixels with
 * the bare art. Positions are given at the design size of 648 x 432 and multiplied by the screen's
 * pixel ratio.
 */
#include "core/splash.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "test_support.h"

namespace soleprop {
namespace {

TEST(Splash, ArtWithLogoAndTextsAtTheDesignSize) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // A missing resource would give a null pixmap, so both pictures are checked before anything
  // relies on them.
  const QPixmap art(QStringLiteral(":/brand/splash-art.png"));
  ASSERT_FALSE(art.isNull());
  ASSERT_FALSE(QPixmap(QStringLiteral(":/brand/logo.png")).isNull());

  const QPixmap splash = splash_pixmap(screen, QStringLiteral("Тамерикс"));
  ASSERT_FALSE(splash.isNull());
  const double ratio = screen->devicePixelRatio();
  EXPECT_EQ(splash.width(), qRound(648 * ratio));
  EXPECT_EQ(splash.height(), qRound(432 * ratio));
  EXPECT_EQ(splash.devicePixelRatio(), ratio);

  // The logo covers its square; the art shows through elsewhere.
  const QImage painted = splash.toImage();
  // Scaled to the splash's own size, so that untouched pixels match exactly.
  const QImage plain = art.scaled(splash.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
  const QPoint logo_centre(qRound(79 * ratio), qRound(155 * ratio));
  const QPoint empty_sky(qRound(400 * ratio), qRound(60 * ratio));
  EXPECT_NE(painted.pixel(logo_centre), plain.pixel(logo_centre));
  EXPECT_EQ(painted.pixel(empty_sky), plain.pixel(empty_sky));

  // The title: some pixels along its baseline take the title's colour.
  int title_pixels = 0;
  for (int x = qRound(48 * ratio); x < qRound(240 * ratio); ++x) {
    for (int y = qRound(210 * ratio); y < qRound(244 * ratio); ++y) {
      // Smoothed letter edges blend with the art, so only fully covered pixels match this colour.
      if (painted.pixelColor(x, y) == QColor(QStringLiteral("#f4faf4"))) ++title_pixels;
    }
  }
  EXPECT_GT(title_pixels, 50);
}

}  // namespace
}  // namespace soleprop
