// The dictionary against the code: every Russian text the program shows or
// raises has its entry, and every entry keeps the slot and placeholder rules.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "core/operation_kinds.h"
#include "rates/builtin_rules.h"
#include "test_support.h"

namespace soleprop {
namespace {

QJsonObject load_dictionary() {
  QFile file(QStringLiteral(":/translations/strings.json"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

std::set<QString> placeholders(const QString& text, const QRegularExpression& field) {
  std::set<QString> found;
  for (auto it = field.globalMatch(text); it.hasNext();) found.insert(it.next().captured(0));
  return found;
}

TEST(Dictionary, EveryEntryHasFourSlotsAndTheKeysPlaceholders) {
  const QJsonObject dictionary = load_dictionary();
  ASSERT_FALSE(dictionary.isEmpty());
  const QRegularExpression russian_field(QStringLiteral("\\{\\d+\\}"));
  const QRegularExpression qt_field(QStringLiteral("%\\d"));
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    const QString key = it.key();
    const std::string name = key.toStdString();
    ASSERT_TRUE(it.value().isArray()) << name;
    const QJsonArray entry = it.value().toArray();
    ASSERT_EQ(entry.size(), 4) << name;
    const bool qt_entry = key.startsWith(QStringLiteral("Qt:"));
    const int empty_slot = qt_entry ? 2 : 0;
    const QRegularExpression& field = qt_entry ? qt_field : russian_field;
    const auto expected = placeholders(qt_entry ? key.mid(3) : key, field);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(entry[i].isString()) << name;
      const QString text = entry[i].toString();
      if (i == empty_slot) {
        EXPECT_TRUE(text.isEmpty()) << name << " slot " << i;
        continue;
      }
      EXPECT_FALSE(text.trimmed().isEmpty()) << name << " slot " << i;
      EXPECT_EQ(placeholders(text, field), expected) << name << " slot " << i;
    }
  }
}

// Russian literals passed to translate, tr, format_message or fail.
std::vector<std::pair<std::string, std::string>> translated_literals(const std::filesystem::path& root) {
  static const char* const functions[] = {"translate", "tr", "format_message", "fail"};
  std::vector<std::pair<std::string, std::string>> found;
  for (const char* folder : {"platform", "core", "translation", "storage", "tax", "rates", "import", "declarations",
                             "ui"}) {
    if (!std::filesystem::exists(root / folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".h") continue;
      const std::string code = testing::read_file(entry.path());
      for (const char* function : functions) {
        const std::string call = std::string(function) + "(";
        for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
          if (at > 0) {
            const char before = code[at - 1];
            if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
          }
          std::size_t i = at + call.size();
          std::string literal;
          bool any = false;
          // Adjacent literals join as the compiler joins them.
          while (true) {
            while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
            if (i >= code.size() || code[i] != '"') break;
            any = true;
            for (++i; i < code.size() && code[i] != '"'; ++i) {
              if (code[i] == '\\' && i + 1 < code.size()) {
                const char escaped = code[++i];
                literal += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
              } else {
                literal += code[i];
              }
            }
            ++i;
          }
          const bool russian = std::any_of(literal.begin(), literal.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0x80) != 0;
          });
          if (any && russian) found.emplace_back(entry.path().lexically_relative(root).string(), literal);
        }
      }
    }
  }
  return found;
}

TEST(Dictionary, EveryTranslatedLiteralHasAnEntry) {
  const QJsonObject dictionary = load_dictionary();
  const auto literals = translated_literals(TAMERIX_SOURCE_DIR);
  EXPECT_GT(literals.size(), 20u);
  for (const auto& [file, literal] : literals) {
    EXPECT_TRUE(dictionary.contains(QString::fromStdString(literal))) << file << ": \"" << literal << "\"";
  }
}

TEST(Dictionary, EveryLabelHasAnEntry) {
  const QJsonObject dictionary = load_dictionary();
  for (const json* table : {&kind_labels, &channel_labels, &rate_labels}) {
    for (const auto& [key, label] : table->items()) {
      const std::string text = label.get<std::string>();
      if (text == "Kaspi QR") continue;  // a brand name, shown as it is
      EXPECT_TRUE(dictionary.contains(QString::fromStdString(text))) << key << ": " << text;
    }
  }
}

}  // namespace
}  // namespace soleprop
