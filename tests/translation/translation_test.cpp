#include "translation/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/messages.h"
#include "platform/named_lock.h"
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
  // In a folder of its own: Qt keeps what it read of a file and may not see a
  // rewrite of the same size within the file system's clock tick.
  testing::TemporaryFolder upper;
  testing::write_file(upper.path() / "ui.ini", "[interface]\nlanguage=KK\n");
  EXPECT_EQ(read_language(upper.path()), 0);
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

// A save cut short by a kill, under an earlier version (Qt's lock, empty and
// open to all) or this one (its temporary file), costs the next save no wait
// and leaves nothing behind: ui.ini alone, its user's alone, in Qt's text.
TEST(InterfaceLanguage, SavingLeavesNothingButAPrivateUiIni) {
  testing::TemporaryFolder folder;
  const auto lock = folder.path() / "ui.ini.lock";
  const auto left = folder.path() / ("ui.ini." + std::to_string(testing::ended_process_id()) + ".1.tmp");
  testing::write_file(lock, "");
  testing::write_file(left, "[interface]\n");
  std::filesystem::permissions(lock, std::filesystem::perms(0644));
  const auto start = std::chrono::steady_clock::now();
  save_language(folder.path(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"ui.ini"});
  EXPECT_EQ(testing::mode_of(folder.path() / "ui.ini"), 0600u);
  EXPECT_EQ(testing::read_file(folder.path() / "ui.ini"), "[interface]\nlanguage=kk\n");
  EXPECT_EQ(read_language(folder.path()), 1);

  // An earlier version saving at this moment holds its lock: it stays, and
  // this save does not wait for it.
  platform::NamedLock holder;
  ASSERT_TRUE(holder.acquire(lock, std::chrono::milliseconds(0)));
  const auto second = std::chrono::steady_clock::now();
  save_language(folder.path(), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(500));
  EXPECT_TRUE(std::filesystem::exists(lock));
  EXPECT_EQ(testing::read_file(folder.path() / "ui.ini"), "[interface]\nlanguage=en\n");
}

// Two saves at the same moment, as two copies of the program make them: each
// succeeds, and one whole file stays, with nothing beside it.
TEST(InterfaceLanguage, SavesAtTheSameMomentLeaveOneWholeFile) {
  testing::TemporaryFolder folder;
  std::string failures[2];
  std::thread saving[2];
  for (int i = 0; i < 2; ++i) {
    saving[i] = std::thread([&, i] {
      for (int round = 0; round < 30 && failures[i].empty(); ++round) {
        failures[i] = testing::thrown_text<std::exception>([&] { save_language(folder.path(), i + 1); });
        if (failures[i] == "<no exception>") failures[i].clear();
      }
    });
  }
  for (auto& thread : saving) thread.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"ui.ini"});
  const std::string text = testing::read_file(folder.path() / "ui.ini");
  EXPECT_TRUE(text == "[interface]\nlanguage=kk\n" || text == "[interface]\nlanguage=en\n") << text;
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
