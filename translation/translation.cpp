/*
 * Renders the program's Russian texts in the language of the calling thread, with the Russian text
 * itself as the key into a JSON resource. A fixed text takes one lookup. A message built at run
 * time is matched against a list of patterns, its values are cut out, the template is looked up in
 * place of the message, and the values are put back. Whatever finds no entry comes out in Russian,
 * so a gap in the dictionary never loses a message. Dictionary and patterns are built once, on
 * first use, and shared by the threads; the language is not shared.
 */
#include "translation/translation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <array>
#include <span>
#include <tuple>
#include <vector>

#include "translation/message_fields.h"
#include "translation/system_messages.h"

namespace soleprop::i18n {
namespace {

thread_local int interface_language = 0;

// The first call loads the resource and later calls only read it; the language guarantees that
// threads arriving together wait for one load. If the resource cannot be opened or its root is no
// object, the empty object is kept for the whole run, and every lookup then misses.
const QJsonObject& dictionary() {
  static const QJsonObject loaded = [] {
    QFile file(QStringLiteral(":/translations/strings.json"));
    if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
  }();
  return loaded;
}

// How the first capture of a pattern enters its translation.
enum class Capture { kept, translated, as_message };

struct MessagePattern {
  QRegularExpression expression;
  // Held as a pointer, so the text must outlive the static list, as string literals do. It is also
  // the dictionary key of the template and must match that key exactly.
  const char* template_text;
  Capture first;
  // The field that each capture fills, in the order of the captures.
  std::vector<std::size_t> fields;
};

// The expression that matches the whole of a message made from `text`, each
// field capturing its value (any text, but never empty), and the fields in the
// order of their captures.
std::pair<QString, std::vector<std::size_t>> shape_of(std::string_view text) {
  // One digit only: "{10}" would be taken as literal text.
  static const QRegularExpression field(QStringLiteral("\\{(\\d)\\}"));
  const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString expression = QStringLiteral("^");
  std::vector<std::size_t> fields;
  qsizetype from = 0;
  for (auto match = field.globalMatch(whole); match.hasNext();) {
    const QRegularExpressionMatch next = match.next();
    // The literal text is escaped so that its dots and brackets match themselves. "{1}: {0}" gives
    // two captures and the fields {1, 0}. The dot stops at a line feed, so a value holding one
    // keeps the message from matching.
    expression += QRegularExpression::escape(whole.mid(from, next.capturedStart() - from)) + QStringLiteral("(.+)");
    fields.push_back(static_cast<std::size_t>(next.captured(1).toInt()));
    from = next.capturedEnd();
  }
  return {expression + QRegularExpression::escape(whole.mid(from)) + QStringLiteral("$"), fields};
}

const std::vector<MessagePattern>& message_patterns() {
  static const std::vector<MessagePattern> patterns = [] {
    // The first match wins, so a new row must not also match the messages of a later one. The two
    // rows on checked parameters stay apart because the first must end right after its number.
    const std::array<std::tuple<const char*, const char*, bool>, 10> table = {{
        {"^Проверено по официальным источникам параметров: (\\d+)\\.$",
         "Проверено по официальным источникам параметров: {0}.", false},
        {"^Проверено по официальным источникам параметров: (\\d+)\\. Часть источников недоступна\\.$",
         "Проверено по официальным источникам параметров: {0}. Часть источников недоступна.", false},
        {"^Установлен пакет (.+)\\.$", "Установлен пакет {0}.", false},
        {"^Не удалось получить ответ HTTPS от (\\S+) \\((\\d+)\\)\\.$",
         "Не удалось получить ответ HTTPS от {0} ({1}).", false},
        {"^Сервер вернул HTTP (\\d+)\\.$", "Сервер вернул HTTP {0}.", false},
        {"^На официальной странице не распознано поле «(.+)»\\.$",
         "На официальной странице не распознано поле «{0}».", true},
        {"^Некорректное значение: (.+)\\.$", "Некорректное значение: {0}.", true},
        {"^Строка (\\d+)\\. Укажите дату продаж для сверки POS\\.$",
         "Строка {0}. Укажите дату продаж для сверки POS.", false},
        {"^Пропущены неподтверждённые оплаты и отмены: (\\d+)\\.$",
         "Пропущены неподтверждённые оплаты и отмены: {0}.", false},
        {"^Уточните операции со статусом «(.+)» в предпросмотре\\.$",
         "Уточните операции со статусом «{0}» в предпросмотре.", false},
    }};
    std::vector<MessagePattern> list;
    for (const auto& [expression, template_text, translate_capture] : table) {
      // Each row gets fields {0, 1}, though most capture one value; the second then stays empty.
      // Captures must stand in field order, and a third would make the at() in translate_message
      // throw.
      list.push_back({QRegularExpression(QString::fromUtf8(expression)), template_text,
                      translate_capture ? Capture::translated : Capture::kept, {0, 1}});
    }
    // The failures of the book and the program's files, and of a request: the
    // cause inside is a message of its own, with a path and SQLite's or the
    // system's text in it, or a host and a code, which stay as they are.
    for (const auto& texts : {std::span<const char* const>(path_messages), std::span<const char* const>(request_messages)}) {
      for (const char* text : texts) {
        auto [expression, fields] = shape_of(text);
        list.push_back({QRegularExpression(expression), text, Capture::kept, std::move(fields)});
      }
    }
    auto [expression, fields] = shape_of("Ошибка базы: {0}");
    list.push_back({QRegularExpression(expression), "Ошибка базы: {0}", Capture::as_message, std::move(fields)});
    return list;
  }();
  return patterns;
}

}  // namespace

int current_language() { return interface_language; }
// The value is not checked: with one outside the slots of an entry, lookups return null and texts
// stay Russian.
void set_current_language(int language) { interface_language = language; }

std::string_view language_code(int language) {
  switch (language) {
    case 1: return "kk";
    case 2: return "en";
    case 3: return "uz";
    default: return "ru";
  }
}

// An unknown code counts as Russian, just as language_code gives "ru" for an unknown number.
int language_from_code(std::string_view code) {
  if (code == "kk") return 1;
  if (code == "en") return 2;
  if (code == "uz") return 3;
  return 0;
}

QString lookup_translation(const QString& key, int language) {
  // An entry is an array with one slot per language number. A missing key yields an empty array,
  // which the range check below turns into a null string.
  const QJsonArray entry = dictionary().value(key).toArray();
  if (language < 0 || language >= entry.size()) return QString();
  const QJsonValue slot = entry.at(language);
  return slot.isString() ? slot.toString() : QString();
}

std::string translate(std::string_view text) {
  if (interface_language == 0 || text.empty()) return std::string(text);
  const QString found =
      lookup_translation(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), interface_language);
  if (found.isNull()) return std::string(text);
  return found.toStdString();
}

std::string translate_message(std::string_view message) {
  if (interface_language == 0) return std::string(message);
  std::string whole = translate(message);
  // An unchanged text counts as a miss, so an entry whose translation equals the Russian goes on
  // to the patterns.
  if (whole != message) return whole;

  const QString subject = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  for (const auto& pattern : message_patterns()) {
    const QRegularExpressionMatch match = pattern.expression.match(subject);
    if (!match.hasMatch()) continue;
    std::vector<std::string> values(pattern.fields.size());
    for (int capture = 1; capture <= match.lastCapturedIndex(); ++capture) {
      const std::size_t field = pattern.fields.at(static_cast<std::size_t>(capture - 1));
      // Field numbers may skip: fields {0, 2} start with two values and grow to three.
      if (field >= values.size()) values.resize(field + 1);
      values[field] = match.captured(capture).toStdString();
    }
    if (pattern.first == Capture::translated) values[pattern.fields[0]] = translate(values[pattern.fields[0]]);
    // "Ошибка базы: Сервер вернул HTTP 503." captures "Сервер вернул HTTP 503.", which comes back
    // here, matches its own pattern and is translated with 503 as its value.
    if (pattern.first == Capture::as_message) values[pattern.fields[0]] = translate_message(values[pattern.fields[0]]);
    return fill_message(translate(pattern.template_text), values);
  }

  if (message.size() >= 2) {
    // Only the first ": " is tried, and something must follow it. The rest is shorter at each
    // call, so the recursion ends; "A: B: C" is translated from the left until a prefix has no
    // entry, and what remains is left as it stands.
    const std::size_t colon = message.find(": ");
    if (colon != std::string_view::npos && colon + 2 < message.size()) {
      const std::string_view prefix = message.substr(0, colon);
      const std::string translated_prefix = translate(prefix);
      if (translated_prefix != prefix) {
        return translated_prefix + ": " + translate_message(message.substr(colon + 2));
      }
    }
  }
  return whole;
}

}  // namespace soleprop::i18n
