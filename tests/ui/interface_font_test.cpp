/*
 * Checks that the font chosen for the interface has a glyph for each character the interface
 * needs. The cases that choose a font first set the application font, call choose_interface_font,
 * then examine the family, size and glyphs of the application font it leaves. That font is shared
 * by the whole process, so the fixture puts it back.
 */
#include "ui/interface_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <algorithm>

namespace soleprop {
namespace {

// Restores the application font after each case.
class InterfaceFont : public ::testing::Test {
 protected:
  void TearDown() override { QApplication::setFont(saved_); }
  // Initialised as the fixture is constructed, so it holds the font from before the test body
  // changes it.
  QFont saved_ = QApplication::font();
};

// Asks the raw font because QFont may borrow missing glyphs from other families, which would hide
// a gap.
void expect_draws_everything(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  ASSERT_TRUE(raw.isValid());
  for (const char32_t c : qtui::interface_characters()) {
    EXPECT_TRUE(raw.supportsCharacter(static_cast<quint32>(c))) << std::hex << static_cast<unsigned>(c);
  }
}

TEST_F(InterfaceFont, TheChosenFamilyDrawsEveryLetterOfTheFourLanguages) {
  const auto& characters = qtui::interface_characters();
  // Guards the list itself: the coverage loop would pass on an empty one.
  for (const char32_t c : {U'ә', U'ғ', U'қ', U'ң', U'ө', U'ұ', U'ү', U'һ', U'і', U'ʻ', U'₸', U'\u202F', U'ж'}) {
    EXPECT_NE(std::find(characters.begin(), characters.end(), c), characters.end()) << static_cast<unsigned>(c);
  }
  QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 10));
  const QString family = qtui::choose_interface_font();
  ASSERT_FALSE(family.isEmpty()) << "no installed font draws the interface's letters";
  EXPECT_TRUE(qtui::covers_interface_characters(family));
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), family);
  EXPECT_EQ(QApplication::font().pointSize(), 10);
  expect_draws_everything(QApplication::font());
}

TEST_F(InterfaceFont, AFamilyWithoutTheLettersIsReplacedAtTheSameSize) {
  // A family installed here that lacks some of the letters (a mathematics or symbol font).
  QString lacking;
  for (const QString& family : QFontDatabase::families()) {
    // The name comparison passes over families that Qt resolves to a different font.
    if (QFontInfo(QFont(family)).family() == family && !qtui::covers_interface_characters(family)) {
      lacking = family;
      break;
    }
  }
  if (lacking.isEmpty()) GTEST_SKIP() << "every installed family covers the letters";
  // With 10 points in the case above, 13 here shows that the size is carried over, not fixed.
  QApplication::setFont(QFont(lacking, 13));
  const QString family = qtui::choose_interface_font();
  ASSERT_FALSE(family.isEmpty());
  EXPECT_NE(family, lacking);
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), family);
  EXPECT_EQ(QApplication::font().pointSize(), 13);
  expect_draws_everything(QApplication::font());
}

TEST_F(InterfaceFont, AFamilyThatIsNotInstalledCoversNothing) {
  EXPECT_FALSE(qtui::covers_interface_characters(QStringLiteral("No Such Family Tamerix")));
}

}  // namespace
}  // namespace soleprop
