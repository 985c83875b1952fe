/*
 * Checks that a Russian pattern is also the key under which its English and Kazakh texts are
 * found, and that the language belongs to the thread. LanguageScope sets that language for a
 * block, and thrown_text gives the text of an exception of the named type, so failures are
 * compared by type and wording together.
 */
#include "core/messages.h"

#include <gtest/gtest.h>
#include <thread>

#include "core/utf_conversion.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::LanguageScope;
using testing::thrown_text;

TEST(FormatMessage, FillsFieldsInTheTranslationsOrder) {
  EXPECT_EQ(format_message("Сервер вернул HTTP {0}.", 404u), "Сервер вернул HTTP 404.");
  {
    LanguageScope english(2);
    EXPECT_EQ(format_message("Сервер вернул HTTP {0}.", 404u), "The server returned HTTP 404.");
  }
  {
    LanguageScope kazakh(1);
    // The Kazakh text puts the value first: fields are filled by their number, not by where they
    // stand.
    EXPECT_EQ(format_message("Установлен пакет {0}.", std::string("РК-2026")), "РК-2026 пакеті орнатылды.");
    // A pattern without an entry stays Russian.
    EXPECT_EQ(format_message("Нет такого шаблона {0}.", 1), "Нет такого шаблона 1.");
  }
}

TEST(FormatMessage, ValuesGoInLiterally) {
  EXPECT_EQ(format_message("Некорректное значение: {0}.", "{1}{0}"), "Некорректное значение: {1}{0}.");
  EXPECT_EQ(format_message("{0} · строка {1}", std::string_view("a"), std::int64_t{-9223372036854775807 - 1}),
            "a · строка -9223372036854775808");
  EXPECT_EQ(format_message("Операции {0}–{1} из {2}", std::uint64_t{1}, std::uint64_t{12}, std::uint64_t{1234}),
            "Операции 1–12 из 1234");
  // Doubled braces come out single, and a field without a value, {5} with one value given, stays
  // as written.
  EXPECT_EQ(fill_message("{{0}} {0} {5}", {"x"}), "{0} x {5}");
}

TEST(Fail, ThrowsInTheThrowingThreadsLanguage) {
  LanguageScope english(2);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { fail("Некорректное число."); }), "Invalid number.");
  std::string on_worker;
  std::thread worker([&] { on_worker = thrown_text<std::invalid_argument>([] { fail("Некорректное число."); }); });
  worker.join();
  // The English scope covers only the thread that opened it, so the worker still fails in Russian.
  EXPECT_EQ(on_worker, "Некорректное число.");
}

TEST(UtfConversion, TwoPairsWithTheirOwnFailures) {
  EXPECT_EQ(to_wide(""), u"");
  EXPECT_EQ(from_wide(u""), "");
  EXPECT_EQ(thrown_text<std::runtime_error>([] { to_wide("\xC0\xAF"); }), "Некорректная кодировка UTF-8.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { utf8_to_wide("\xC0\xAF"); }), "Текст должен быть в UTF-8.");
  // 0xD800 is the first half of a surrogate pair; with no second half after it the text has no
  // UTF-8 form.
  const std::u16string lone = u"a" + std::u16string(1, char16_t(0xD800));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { from_wide(lone); }), "Некорректная строка Windows.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { wide_to_utf8(lone); }), "Текст должен быть в UTF-8.");
  EXPECT_EQ(to_wide("\U0001F600").size(), 2u);
  // The length is given because a text built from the bare literal would end at the zero byte.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(from_wide(to_wide(with_nul)), with_nul);
}

}  // namespace
}  // namespace soleprop
