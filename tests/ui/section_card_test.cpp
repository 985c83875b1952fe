/*
 * Tests the choices offered in forms and the cards and combo boxes built on a page. Labels come
 * from JSON objects, in the tests of choices either a local one or the window's snapshot, and
 * become ordered lists of options. The tests of widgets then check where sections and combos are
 * placed and which entry is selected. Language changes are undone within each test, because
 * translation reads one current language.
 */
#include "ui/section_card.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

// Reduces the options to their values, so that a test can compare order and content in one step.
std::vector<std::string> values(const std::vector<qtui::FieldOption>& options) {
  std::vector<std::string> result;
  for (const auto& option : options) result.push_back(option.value);
  return result;
}

TEST(SectionCard, LabelOptionsKeepThePreferredOrderThenTheRest) {
  const json labels = {{"zeta", "Зета"}, {"cash", "Наличные"}, {"alpha", 5}, {"bank", "Расчётный счёт"}};
  // Preferred keys come first in the order asked for, and one the labels lack is skipped. The
  // other keys follow alphabetically, so alpha precedes zeta although it was written after it.
  const auto options = qtui::label_options(labels, {"bank", "missing", "cash"});
  EXPECT_EQ(values(options), (std::vector<std::string>{"bank", "cash", "alpha", "zeta"}));
  EXPECT_EQ(options[0].label, "Расчётный счёт");
  EXPECT_TRUE(options[0].translate);
  // A label that is no text falls back to the key.
  EXPECT_EQ(options[2].label, "alpha");
  // Labels that are not a JSON object give no options, and label_for falls back to the key itself
  // for an unknown key or for null labels.
  EXPECT_TRUE(qtui::label_options(json::array({"bank"}), {"bank"}).empty());
  EXPECT_EQ(qtui::label_for(labels, "unknown_kind"), "unknown_kind");
  EXPECT_EQ(qtui::label_for(nullptr, "bank"), "bank");

  i18n::set_current_language(2);
  const std::string english = qtui::label_for(labels, "bank");
  // Both texts are taken while language 2 is current and compared after switching back. The
  // inequality below shows that a translation took place.
  const std::string expected = translate("Расчётный счёт");
  i18n::set_current_language(0);
  EXPECT_EQ(english, expected);
  EXPECT_NE(english, "Расчётный счёт");
  EXPECT_EQ(qtui::check_text(true), "true");
  EXPECT_EQ(qtui::check_text(false), "");
}

TEST(SectionCard, KindAndChannelChoicesFromTheSnapshot) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  EXPECT_EQ(values(qtui::kind_options(window)),
            (std::vector<std::string>{"income", "expense", "refund", "fee", "fee_refund", "settlement", "transfer",
                                      "owner_move", "payroll_payment", "tax_payment", "loan", "cost", "unknown"}));
  EXPECT_EQ(values(qtui::channel_options(window)),
            (std::vector<std::string>{"bank", "cash", "qr", "card", "installment", "other_pos", "unknown"}));
  EXPECT_EQ(qtui::default_point(window), "");
  // The default point is read from the profile in the snapshot's settings. Settings without a
  // profile give an empty string, not an error.
  window.snapshot["settings"] = {{"profile", {{"point", "Магазин на Толе би"}}}};
  EXPECT_EQ(qtui::default_point(window), "Магазин на Толе би");
  window.snapshot["settings"] = {{"other", 1}};
  EXPECT_EQ(qtui::default_point(window), "");
  // Unlike a missing profile, missing kinds are an error: a list of choices without its source
  // must not come out silently empty.
  window.snapshot.erase("kinds");
  EXPECT_ANY_THROW(qtui::kind_options(window));
}

TEST(SectionCard, SectionsAndCombosOnTheCurrentPage) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  QVBoxLayout* first = window.section("Реквизиты ИП");
  QVBoxLayout* second = window.section("Показатель");
  // section() returns the layout inside the card, so the card itself is reached as the layout's
  // parent widget.
  auto* card = qobject_cast<QFrame*>(first->parentWidget());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->objectName(), QStringLiteral("card"));
  EXPECT_EQ(card->parentWidget(), window.page);
  EXPECT_EQ(first->contentsMargins(), QMargins(16, 14, 16, 16));
  EXPECT_EQ(first->spacing(), 9);
  auto* title = qobject_cast<QLabel*>(first->itemAt(0)->widget());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->objectName(), QStringLiteral("sectionTitle"));
  EXPECT_EQ(title->text(), qtui::tr("Реквизиты ИП"));
  // Sections stand on the page in the order they are made.
  EXPECT_LT(window.page_layout->indexOf(first->parentWidget()), window.page_layout->indexOf(second->parentWidget()));

  // The value "a" occurs twice, at 0 and 2, to show which one is selected. The first option has
  // its translate flag off, yet its label is expected in English below.
  const std::vector<qtui::FieldOption> options = {
      {"a", "Сохранить", false}, {"b", "Отмена", true}, {"a", "Закрыть", true}};
  // An unknown value selects the first entry instead of leaving the combo without a selection.
  QComboBox* none = window.combo(options, "missing");
  EXPECT_EQ(none->parentWidget(), window.page);
  EXPECT_EQ(none->currentIndex(), 0);
  // The last of repeated values wins; every label goes through the dictionary.
  i18n::set_current_language(2);
  QComboBox* repeated = window.combo(options, "a");
  i18n::set_current_language(0);
  EXPECT_EQ(repeated->currentIndex(), 2);
  EXPECT_EQ(repeated->itemText(0), QStringLiteral("Save"));
  EXPECT_EQ(repeated->itemData(1).toString(), QStringLiteral("b"));
}

}  // namespace
}  // namespace soleprop
