#include "translation/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>
#include <thread>

#include "core/messages.h"
#include "test_support.h"
#include "translation/interface_language.h"

namespace soleprop::i18n {
namespace {

using testing::LanguageScope;

TEST(Translate, RussianAndEmptyStayAsTheyAre) {
  EXPECT_EQ(translate("Проверка ставок"), "Проверка ставок");
  LanguageScope english(2);
  EXPECT_EQ(translate("Проверка ставок"), "Rate check");
  EXPECT_EQ(translate(""), "");
  EXPECT_EQ(translate("Текст без перевода"), "Текст без перевода");
}

TEST(TranslateMessage, PatternsPrefixesAndWholeTexts) {
  const std::string http = "Сервер вернул HTTP 503.";
  EXPECT_EQ(translate_message(http), http);
  {
    LanguageScope english(2);
    EXPECT_EQ(translate_message(http), "The server returned HTTP 503.");
    EXPECT_EQ(translate_message("Проверка ставок: " + http), "Rate check: The server returned HTTP 503.");
    EXPECT_EQ(translate_message("Не удалось получить ответ HTTPS от www.gov.kz (12002)."),
              "Could not get an HTTPS response from www.gov.kz (12002).");
    // Already translated on the interface thread: unchanged.
    EXPECT_EQ(translate_message("The server returned HTTP 503."), "The server returned HTTP 503.");
    // An untranslatable prefix stops the split, even if a later ": " would translate.
    EXPECT_EQ(translate_message("Неизвестно: Проверка ставок: x"), "Неизвестно: Проверка ставок: x");
    // A message ending in ": " is not split.
    EXPECT_EQ(translate_message("Проверка ставок: "), "Проверка ставок: ");
  }
  LanguageScope kazakh(1);
  EXPECT_EQ(translate_message("Некорректное значение: Некорректное число.."), "Мән дұрыс емес: Сан дұрыс емес..");
  EXPECT_EQ(translate_message("Установлен пакет РК-2026.11.29."), "РК-2026.11.29 пакеті орнатылды.");
}

TEST(TranslateMessage, WorkerThreadsStayRussian) {
  LanguageScope english(2);
  std::string seen;
  std::thread worker([&] {
    seen = translate("Проверка ставок") + "|" + std::to_string(current_language());
  });
  worker.join();
  EXPECT_EQ(seen, "Проверка ставок|0");
}

TEST(LanguageCodes, BothDirections) {
  EXPECT_EQ(language_code(1), "kk");
  EXPECT_EQ(language_code(3), "uz");
  EXPECT_EQ(language_code(7), "ru");
  EXPECT_EQ(language_from_code("en"), 2);
  EXPECT_EQ(language_from_code("KK"), 0);
}

TEST(InterfaceLanguage, StoredInUiIni) {
  testing::TemporaryFolder folder;
  EXPECT_EQ(read_language(folder.path()), 0);
  save_language(folder.path(), 1);
  EXPECT_EQ(read_language(folder.path()), 1);
  EXPECT_NE(testing::read_file(folder.path() / "ui.ini").find("language=kk"), std::string::npos);
  testing::write_file(folder.path() / "ui.ini", "[interface]\nlanguage=KK\n");
  EXPECT_EQ(read_language(folder.path()), 0);
}

// ui.ini is its user's alone after every save, also one an earlier run left open to all.
TEST(InterfaceLanguage, OnlyItsUserReadsUiIni) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "ui.ini";
  save_language(folder.path(), 2);
  EXPECT_EQ(testing::mode_of(file), 0600u);
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  save_language(folder.path(), 3);
  EXPECT_EQ(testing::mode_of(file), 0600u);
  EXPECT_EQ(read_language(folder.path()), 3);
}

TEST(InterfaceLanguage, SaveFailureIsReported) {
  testing::TemporaryFolder folder;
  const auto blocked = folder.path() / "not-a-folder";
  testing::write_file(blocked, "x");
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { save_language(blocked, 2); }),
            "Не удалось сохранить язык интерфейса.");
}

TEST(InterfaceLanguage, ApplyInstallsOneDialogTranslator) {
  apply_language(2);
  apply_language(1);
  const auto translators = QCoreApplication::instance()->findChildren<QTranslator*>(
      QStringLiteral("localDialogTranslator"), Qt::FindDirectChildrenOnly);
  EXPECT_EQ(translators.size(), 1);
  EXPECT_EQ(QLocale().name(), QStringLiteral("kk_KZ"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Cancel"), QStringLiteral("Болдырмау"));
  EXPECT_EQ(QCoreApplication::translate("QPushButton", "Cancel"), QStringLiteral("Cancel"));
  apply_language(2);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Cancel"), QStringLiteral("Cancel"));
  apply_language(0);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Cancel"), QStringLiteral("Отмена"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Not in the dictionary"), QStringLiteral("Not in the dictionary"));
  apply_language(3);
  EXPECT_EQ(QLocale().script(), QLocale::LatinScript);
  EXPECT_EQ(QLocale().language(), QLocale::Uzbek);
  apply_language(0);
}

}  // namespace
}  // namespace soleprop::i18n
