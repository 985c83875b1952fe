#include "translation/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core/messages.h"
#include "platform/named_lock.h"
#include "storage/own_mounts.h"
#include "test_support.h"
#include "translation/interface_language.h"
#include "wait_checks.h"

namespace soleprop::i18n {
namespace {

using namespace std::chrono_literals;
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

// The language as Qt's settings writer and this program write ui.ini, and as
// Qt's reader reads it.
TEST(InterfaceLanguage, ReadAsQtReadsIt) {
  const std::pair<const char*, int> stored[] = {
      {"[interface]\nlanguage=kk\n", 1},
      {"[interface]\r\nlanguage = en\r\n", 2},
      {"\xEF\xBB\xBF[interface]\nlanguage=uz", 3},
      {"; saved by hand\n\n[interface]\nlanguage=\"en\"\n", 2},
      {"[General]\ninterface/language=kk\n", 1},
      {"interface/language=uz\n", 3},
      {"[interface]\nlanguage=en\nlanguage=uz\n", 3},
      {"[interface]\nlanguage=en\n[other]\nlanguage=kk\n", 2},
      {"[other]\nlanguage=en\n", 0},
      {"[interface]\nlanguage=KK\n", 0},
      {"[interface]\nlanguage\n", 0},
      {"", 0},
  };
  for (const auto& [text, language] : stored) {
    testing::TemporaryFolder folder;
    testing::write_file(folder.path() / "ui.ini", text);
    EXPECT_EQ(read_language(folder.path()), language) << text;
  }
  // Lines are found in one pass, however many there are: ten million take a
  // moment, where a search of the rest of the text at every line would take
  // hours. Only such a search reaches the watchdog's limit.
  testing::TemporaryFolder folder;
  testing::write_file(folder.path() / "ui.ini", std::string(60'000, '\n') + "[interface]\nlanguage=en");
  EXPECT_EQ(read_language(folder.path()), 2);
  const std::string lines = std::string(10'000'000, '\n') + "[interface]\nlanguage=en";
  EXPECT_EQ(testing::in_child_process_within(120s, [&] { return std::string(test_hook_stored_language_code(lines)); }),
            "en");
}

// A pipe, a folder, a device or an oversized file under the name is no saved
// language: nothing is opened that could hold the start, and nothing changes.
TEST(InterfaceLanguage, UiIniThatIsNoPlainFileReadsAsNoLanguage) {
  testing::TemporaryFolder root;
  const auto pipe = root.path() / "pipe" / "ui.ini";
  std::filesystem::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const auto folder = root.path() / "folder" / "ui.ini";
  std::filesystem::create_directories(folder);
  const auto device = root.path() / "device" / "ui.ini";
  std::filesystem::create_directories(device.parent_path());
  std::filesystem::create_symlink("/dev/zero", device);
  const auto linked_pipe = root.path() / "linked" / "ui.ini";
  std::filesystem::create_directories(linked_pipe.parent_path());
  std::filesystem::create_symlink(pipe, linked_pipe);
  const auto large = root.path() / "large" / "ui.ini";
  std::filesystem::create_directories(large.parent_path());
  std::string text = "[interface]\n";
  while (text.size() <= 65'536) text += "language=en\n";
  testing::write_file(large, text);

  std::vector<int> languages;
  EXPECT_FALSE(testing::fifo_opened_during(pipe, [&] {
    for (const auto& file : {pipe, folder, device, linked_pipe, large}) {
      languages.push_back(read_language(file.parent_path()));
    }
  }));
  EXPECT_EQ(languages, std::vector<int>(5, 0));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(testing::mode_of(pipe), 0644u);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(testing::read_file(large), text);
}

// A save writes a new file beside the name and renames it over whatever is
// there: a pipe is replaced without being opened; a folder refuses the save.
TEST(InterfaceLanguage, SavingOverAPipeOrAFolder) {
  testing::TemporaryFolder root;
  const auto pipe = root.path() / "pipe" / "ui.ini";
  std::filesystem::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_FALSE(testing::fifo_opened_during(pipe, [&] { save_language(pipe.parent_path(), 2); }));
  EXPECT_EQ(testing::read_file(pipe), "[interface]\nlanguage=en\n");
  EXPECT_EQ(read_language(pipe.parent_path()), 2);

  const auto folder = root.path() / "folder" / "ui.ini";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { save_language(folder.parent_path(), 2); }),
            "Не удалось сохранить язык интерфейса: Не удалось записать файл «" + folder.string() + "». (" +
                std::make_error_code(std::errc::is_a_directory).message() + ")");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(testing::names_in(folder.parent_path()), std::vector<std::string>{"ui.ini"});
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
  save_language(folder.path(), 1);
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"ui.ini"});
  EXPECT_EQ(testing::mode_of(folder.path() / "ui.ini"), 0600u);
  EXPECT_EQ(testing::read_file(folder.path() / "ui.ini"), "[interface]\nlanguage=kk\n");
  EXPECT_EQ(read_language(folder.path()), 1);

  // An earlier version saving at this moment holds its lock: it stays, and
  // this save does not wait for it. The lock is held until the save has
  // returned, so a save that waited for it would never return; the watchdog
  // ends it then.
  platform::NamedLock holder;
  ASSERT_TRUE(holder.acquire(lock, std::chrono::milliseconds(0)));
  EXPECT_EQ(testing::in_child_process_within(120s, [&] {
              save_language(folder.path(), 2);
              return std::string("saved");
            }),
            "saved");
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
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { save_language(blocked, 2); })
                .rfind("Не удалось сохранить язык интерфейса: Не удалось записать файл «" + (blocked / "ui.ini").string() +
                           "». (",
                       0),
            0u);
}

// A data folder on a full or read-only disk: the refusal names the folder and
// the cause in the interface language, and ui.ini stays as it was.
TEST(InterfaceLanguage, AFullOrReadOnlyDataFolderIsNamed) {
  testing::TemporaryFolder folder;
  const auto disk = folder.path() / "disk";
  const std::string found = testing::mounts::with_own_mounts([&] {
    if (!testing::mounts::mount_small_disk(disk, 64)) return std::string(testing::mounts::skipped);
    save_language(disk, 1);
    testing::mounts::fill_disk(disk);
    std::string full;
    {
      const LanguageScope kazakh(1);
      full = testing::thrown_text<std::runtime_error>([&] { save_language(disk, 2); });
    }
    std::filesystem::remove(disk / "filler");
    if (!testing::mounts::mount_read_only(disk)) return std::string(testing::mounts::skipped);
    const std::string read_only = testing::thrown_text<std::runtime_error>([&] { save_language(disk, 3); });
    return full + "\n" + read_only + "\n" + std::to_string(read_language(disk));
  });
  SKIP_WHEN_SKIPPED(found);
  EXPECT_EQ(found, "Интерфейс тілін сақтау мүмкін болмады: «" + disk.string() +
                       "» қалтасы тұрған дискіде орын жоқ. Орын босатып, қайталаңыз. (" +
                       std::make_error_code(std::errc::no_space_on_device).message() +
                       ")\nНе удалось сохранить язык интерфейса: Диск с папкой «" + disk.string() +
                       "» доступен только для чтения: изменения не сохранить. (" +
                       std::make_error_code(std::errc::read_only_file_system).message() + ")\n1");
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
