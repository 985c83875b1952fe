// The dictionary against the code and the glossary: every Russian text the
// program shows or raises has its entry, every entry keeps the slot and
// placeholder rules, and every entry that names a tax term uses the glossary's
// rendering of it in each language.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "core/operation_kinds.h"
#include "rates/builtin_rules.h"
#include "test_support.h"

namespace soleprop {
namespace {

// Reads the program's translation table and its glossary as JSON, and scans the program's own
// sources as plain text. One group of helpers walks the source folders and picks string literals
// out of C++ code, so that literals and dictionary keys can be compared in both directions.
// Another group cuts texts into words and matches glossary patterns against them, giving lines of
// faults that a test reports or expects. Tests load the documents anew through the loaders, so
// none depends on another having run. The scanners and patterns are themselves tried on small
// made-up sources and entries.
QJsonObject load_dictionary() {
  QFile file(QStringLiteral(":/translations/strings.json"));
  // EXPECT is used because ASSERT needs a function that returns void. After a failure the function
  // goes on and returns an empty object, over which a caller's loop checks nothing, so the failure
  // recorded here is what marks the test.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  // A top-level value that is not an object, such as an array, parses without error but gives an
  // empty object here. The ASSERT on isEmpty() in the first test catches that.
  return document.object();
}

// Returning a set makes the comparison blind to order and repetition: "{1} из {0}" equals "{0} of
// {1}", and a translation may use {0} twice where the key has it once. Only a missing or an added
// placeholder makes two sets differ.
std::set<QString> placeholders(const QString& text, const QRegularExpression& field) {
  std::set<QString> found;
  for (auto it = field.globalMatch(text); it.hasNext();) found.insert(it.next().captured(0));
  return found;
}

TEST(Dictionary, EveryEntryHasFourSlotsAndTheKeysPlaceholders) {
  const QJsonObject dictionary = load_dictionary();
  ASSERT_FALSE(dictionary.isEmpty());
  // The program's texts number their places as {0} or {12}. Qt's use %1, and the pattern for those
  // takes one digit only, so %12 counts as %1.
  const QRegularExpression russian_field(QStringLiteral("\\{\\d+\\}"));
  const QRegularExpression qt_field(QStringLiteral("%\\d"));
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    const QString key = it.key();
    const std::string name = key.toStdString();
    // These are ASSERTs because the slots are indexed below. A malformed entry ends the whole
    // test, so the entries after it are not checked until it is mended.
    ASSERT_TRUE(it.value().isArray()) << name;
    const QJsonArray entry = it.value().toArray();
    ASSERT_EQ(entry.size(), 4) << name;
    const bool qt_entry = key.startsWith(QStringLiteral("Qt:"));
    // Slots run Russian, Kazakh, English, Uzbek. The slot of the key's own language stays empty,
    // since the key already is that text: slot 0 for the program's Russian keys, slot 2 for Qt's
    // English ones, whose text follows the "Qt:" prefix.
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
      // Trimming makes a slot of blanks count as missing, which a plain test for emptiness would
      // let through.
      EXPECT_FALSE(text.trimmed().isEmpty()) << name << " slot " << i;
      EXPECT_EQ(placeholders(text, field), expected) << name << " slot " << i;
    }
  }
}

// The string literal at `i` after any blanks, adjacent literals joined as the
// compiler joins them; `i` ends just after it. Nothing when no literal stands there.
std::optional<std::string> joined_literal(const std::string& code, std::size_t& i) {
  std::string literal;
  // Tells an empty literal "" from no literal at all: the first returns an empty string, the
  // second nothing.
  bool any = false;
  while (true) {
    // `at` probes ahead while `i` stays put until a whole literal has been read. When no further
    // literal follows, `i` is therefore still just after the last closing quote, with the blanks
    // behind it unread, as the callers expect.
    std::size_t at = i;
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
    if (at >= code.size() || code[at] != '"') break;
    any = true;
    for (++at; at < code.size() && code[at] != '"'; ++at) {
      if (code[at] == '\\' && at + 1 < code.size()) {
        const char escaped = code[++at];
        // Only \n and \t become control characters. Another escape gives the character after its
        // backslash, so \" adds a quote to the text without ending the literal.
        literal += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      } else {
        literal += code[at];
      }
    }
    // `at` stands on the closing quote, or at the end of the code when the literal is not closed.
    // In the second case `i` becomes size + 1, which is harmless because this loop and the callers
    // compare positions with the size before reading.
    i = at + 1;
  }
  if (!any) return std::nullopt;
  return literal;
}

// `from` must be the position of the opening quote, single or double; the result is the position
// just after the closing one. A backslash moves two places, so an escaped quote does not close:
// for '\'' from position 0 the steps are 1, 3, and the result is 4. An unclosed quote gives a
// position past the end, which callers must compare with the size.
std::size_t skip_quoted(const std::string& code, std::size_t from) {
  const char quote = code[from];
  std::size_t j = from + 1;
  while (j < code.size() && code[j] != quote) j += code[j] == '\\' ? 2 : 1;
  return j + 1;
}

// A call's argument `index` when it is a string literal; `at` is just after the
// opening parenthesis.
std::optional<std::string> literal_argument(const std::string& code, std::size_t at, int index) {
  std::size_t i = at;
  // Walks to just after the comma before the wanted argument; for index 0 it does not run.
  // Brackets are counted so that commas inside a nested call, list or lambda do not separate
  // arguments. In make_button(this, "Показать", …) with index 1, the first comma at depth 0 ends
  // the walk, and the literal is read from there.
  for (int depth = 0, commas = 0; commas < index && i < code.size();) {
    const char c = code[i];
    // Quoted text is jumped over whole, so a comma or bracket inside an earlier argument's text
    // changes neither count.
    if (c == '"' || c == '\'') {
      i = skip_quoted(code, i);
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) return std::nullopt;  // fewer arguments
      --depth;
    }
    if (c == ',' && depth == 0) ++commas;
    ++i;
  }
  const auto literal = joined_literal(code, i);
  // Only a whole argument: a literal that an expression continues is not a text of its own.
  while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
  // With "Часть " + name the next character is a plus sign, so nothing is returned: the text shown
  // at run time is not the literal, and the dictionary could not hold it as a key.
  if (!literal || i >= code.size() || (code[i] != ',' && code[i] != ')')) return std::nullopt;
  return literal;
}

// The folders under the source root that are scanned. A new folder has to be added here: otherwise
// its literals are not checked for entries, and an entry used only there is reported as unused.
const char* const source_folders[] = {"platform", "core", "translation", "storage", "tax", "rates", "import",
                                      "declarations", "ui"};

// Calls `visit` with the path and text of every source file of the program under `root`.
template <typename Visit>
void for_each_source(const std::filesystem::path& root, Visit visit) {
  for (const char* folder : source_folders) {
    // The iterator would throw on a missing folder. Passing over it lets the tests below scan a
    // small temporary root that has only "core" or only "ui".
    if (!std::filesystem::exists(root / folder)) continue;
    // Directory iteration has no fixed order, so results are collected in a set or sorted before
    // they are compared.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".h") continue;
      visit(entry.path(), testing::read_file(entry.path()));
    }
  }
}

// Russian literals passed to the functions that translate them: translate, tr,
// format_message and fail, and the kit's functions that show a translated text.
std::vector<std::pair<std::string, std::string>> translated_literals(const std::filesystem::path& root) {
  // Each function's name and the index, from 0, of the argument that holds its text. In
  // show_error(this, "…") that is 1, because the window comes first. A function that translates
  // its argument but has no row here can be given a Russian text without an entry, and this scan
  // will not notice.
  static const std::pair<const char*, int> functions[] = {
      {"translate", 0},      {"tr", 0},          {"format_message", 0}, {"fail", 0},
      {"show_message", 0},   {"show_error", 1},  {"make_button", 1},    {"make_label", 1},
      {"add_section", 1},    {"add_note", 1},    {"refresh_with_message", 1}, {"payslip_row", 3}};
  std::vector<std::pair<std::string, std::string>> found;
  for_each_source(root, [&](const std::filesystem::path& path, const std::string& code) {
    for (const auto& [function, index] : functions) {
      const std::string call = std::string(function) + "(";
      // The search resumes one character after the last hit rather than after the call, so a call
      // inside another's arguments is found too. In make_button(this, "Показать", [this] {
      // apply(tr("С") + x); }) both texts are collected, by separate rows of the table.
      for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        if (at > 0) {
          const char before = code[at - 1];
          // Refuses a name that is only the end of a longer one: str( contains tr(, but the "s"
          // before it makes it another function. A member call such as window.tr( passes, since a
          // dot is not part of a name.
          if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
        }
        const auto literal = literal_argument(code, at + call.size(), index);
        if (!literal) continue;
        // A byte with its top bit set lies outside ASCII, and in UTF-8 every Cyrillic letter is
        // made of such bytes. Literals in plain ASCII, such as keys and style names, are thereby
        // left out. One non-ASCII sign is enough for a literal to need an entry.
        const bool russian = std::any_of(literal->begin(), literal->end(), [](char c) {
          return (static_cast<unsigned char>(c) & 0x80) != 0;
        });
        if (russian) found.emplace_back(path.lexically_relative(root).string(), *literal);
      }
    }
  });
  return found;
}

TEST(Dictionary, EveryTranslatedLiteralHasAnEntry) {
  const QJsonObject dictionary = load_dictionary();
  const auto literals = translated_literals(TAMERIX_SOURCE_DIR);
  // Guards against a scan that finds next to nothing, for example after a wrong source root, when
  // the loop below would pass without checking anything.
  EXPECT_GT(literals.size(), 20u);
  for (const auto& [file, literal] : literals) {
    EXPECT_TRUE(dictionary.contains(QString::fromStdString(literal))) << file << ": \"" << literal << "\"";
  }
}

// Every string literal of the program's sources outside comments, adjacent
// literals joined.
std::set<std::string> code_literals(const std::filesystem::path& root) {
  std::set<std::string> found;
  for_each_source(root, [&found](const std::filesystem::path&, const std::string& code) {
    // The branches depend on their order: comments are taken before quotes, so an apostrophe or
    // quotation mark in a comment opens nothing, and a digit separator is taken before a character
    // literal. Each branch moves `i` forward, and the loop ends once it passes the size.
    for (std::size_t i = 0; i < code.size();) {
      if (code.compare(i, 2, "//") == 0) {
        // A comment on the last line, with no line break after it, gives npos, which ends the
        // loop.
        i = code.find('\n', i);
      } else if (code.compare(i, 2, "/*") == 0) {
        i = code.find("*/", i + 2);
        // npos has to be left as it is: adding 2 would wrap round to 1 and send the scan back to
        // the start of the code.
        if (i != std::string::npos) i += 2;
      } else if (code[i] == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1])) != 0 &&
                 i + 1 < code.size() && std::isxdigit(static_cast<unsigned char>(code[i + 1])) != 0) {
        // Taken for an opening quote, this apostrophe would swallow the code up to the next one,
        // and any literals in between would be lost.
        ++i;  // a digit separator, as in 15'000
      } else if (code[i] == '\'') {
        // Jumping over character literals keeps '"' from being read as the start of a string.
        i = skip_quoted(code, i);
      } else if (const auto literal = code[i] == '"' ? joined_literal(code, i) : std::nullopt) {
        // joined_literal has already moved `i` past the text. Only the joined whole is stored, so
        // the pieces of a split literal do not count as uses of their own.
        found.insert(*literal);
      } else {
        ++i;
      }
    }
  });
  return found;
}

// The entries that no text of the program uses: a key is used when a literal
// is that text, or when a literal is that text and ": ", the prefix of a
// message that translate_message translates by its part before the colon.
// Qt's own texts are Qt's to use.
std::vector<std::string> unused_entries(const QJsonObject& dictionary, const std::set<std::string>& literals) {
  std::vector<std::string> unused;
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    if (it.key().startsWith(QStringLiteral("Qt:"))) continue;
    const std::string key = it.key().toStdString();
    // The second lookup lets the literal "Проверка ставок: " count as a use of the key "Проверка
    // ставок".
    if (literals.count(key) == 0 && literals.count(key + ": ") == 0) unused.push_back(key);
  }
  return unused;
}

// The reverse of EveryTranslatedLiteralHasAnEntry, with a wider net: here a literal counts
// wherever it stands, since a text can reach the dictionary through a table or a variable and not
// only as the argument of a known function. Removing the last use of a text therefore means
// removing its entry as well.
TEST(Dictionary, EveryEntryIsUsedByTheProgram) {
  for (const std::string& key : unused_entries(load_dictionary(), code_literals(TAMERIX_SOURCE_DIR))) {
    ADD_FAILURE() << "no code uses \"" << key << "\"";
  }
}

// The made-up source holds one trap after another: an apostrophe and a quoted text in a line
// comment, a quotation mark and an escaped apostrophe as character literals, a digit separator, a
// literal split over two lines, a block comment, escaped quotes inside a text, and a prefix ending
// in ": ". A scan that loses its place at one of them misreads what follows and changes the
// result.
TEST(Dictionary, TheUseScanReadsLiteralsAsTheCompilerDoes) {
  const testing::TemporaryFolder root;
  std::filesystem::create_directories(root.path() / "core");
  testing::write_file(root.path() / "core" / "status.cpp",
                      "// The user's own words: \"Только в комментарии\"\n"
                      "const char quote = '\"'; const char tick = '\\''; const int wait = 15'000;\n"
                      "const json labels = {{\"one\", \"Обзор\"}, {\"two\", \"Начало \"\n    \"периода\"}};\n"
                      "/* \"Тоже в комментарии\" */ fail(\"Строка \\\"{0}\\\"\");\n"
                      "status = std::string(\"Проверка ставок: \") + error.what();\n");
  QJsonObject dictionary;
  for (const char* key : {"Обзор", "Начало периода", "Строка \"{0}\"", "Проверка ставок", "Только в комментарии",
                          "Тоже в комментарии", "Начало", "Qt:Open"}) {
    dictionary.insert(QString::fromUtf8(key), QJsonArray{"", "", "", ""});
  }
  // The two texts in comments are no uses, and "Начало" is only the first half of the joined
  // "Начало периода". "Qt:Open" is missing from the list because unused_entries passes over Qt's
  // keys.
  const std::vector<std::string> expected = {"Начало", "Тоже в комментарии", "Только в комментарии"};
  auto unused = unused_entries(dictionary, code_literals(root.path()));
  std::sort(unused.begin(), unused.end());
  EXPECT_EQ(unused, expected);
}

// The glossary's patterns: words separated by spaces, matched as consecutive
// words; "word*" matches every word beginning with "word"; a pattern without
// lower-case letters is an abbreviation and keeps its case; ё counts as е.
class TermPattern {
 public:
  explicit TermPattern(const QString& pattern) {
    // Has to be set before the loop, because normalised() reads it. "МРП" equals its own upper
    // case and so is matched exactly; a pattern such as "точк*" does not, and is compared in lower
    // case.
    case_sensitive_ = pattern == pattern.toUpper();
    for (const QString& word : pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      Word part;
      part.prefix = word.endsWith(QLatin1Char('*'));
      // The star is cut off before the text is stored, so `prefix` alone remembers it. The words
      // of the pattern go through the same normalising as the words of a text, without which the
      // two could not be compared.
      part.text = normalised(part.prefix ? word.chopped(1) : word);
      words_.push_back(part);
    }
  }

  // The places of the text's words that the pattern's matches cover.
  std::vector<bool> covered_in(const QStringList& text_words) const {
    std::vector<bool> covered(static_cast<std::size_t>(text_words.size()), false);
    const auto length = static_cast<qsizetype>(words_.size());
    // Each place where the whole pattern still fits is tried: two words against four give starts
    // 0, 1 and 2. Matches may overlap, and their words are simply marked again. A pattern without
    // words covers nothing.
    for (qsizetype start = 0; length > 0 && start + length <= text_words.size(); ++start) {
      bool all = true;
      for (qsizetype i = 0; i < length && all; ++i) {
        const Word& part = words_[static_cast<std::size_t>(i)];
        const QString word = normalised(text_words[start + i]);
        all = part.prefix ? word.startsWith(part.text) : word == part.text;
      }
      // Words are marked only once the full run has matched, so a half-matched phrase leaves no
      // trace.
      if (all) std::fill_n(covered.begin() + start, length, true);
    }
    return covered;
  }

  bool found_in(const QStringList& text_words) const {
    const auto covered = covered_in(text_words);
    return std::find(covered.begin(), covered.end(), true) != covered.end();
  }

  // Words of a text: runs of letters and digits (ʻ and ʼ are letters of Uzbek).
  static QStringList words(const QString& text) {
    QStringList found;
    QString current;
    for (const QChar c : text) {
      // Other signs end a word. The hyphen in "ЖК-ның" gives "ЖК" and "ның", so an exact
      // abbreviation still matches with its suffix, and the "&" of a Qt shortcut drops out. A
      // typographic quote splits "to‘lov" into "to" and "lov", so a pattern written with the
      // proper letter does not match it.
      if (c.isLetterOrNumber() || c == QChar(0x02BB) || c == QChar(0x02BC)) {
        current += c;
      } else if (!current.isEmpty()) {
        found.push_back(current);
        current.clear();
      }
    }
    // The last word has no sign after it to end it, so it is added here; without this a one-word
    // text would have no words.
    if (!current.isEmpty()) found.push_back(current);
    return found;
  }

 private:
  struct Word {
    QString text;
    bool prefix = false;
  };

  QString normalised(QString word) const {
    // Both letter cases of ё are replaced, because a case-sensitive pattern is not lowered
    // afterwards. `word` is a copy, so the caller's text stays as it was.
    word.replace(QChar(0x0451), QChar(0x0435)).replace(QChar(0x0401), QChar(0x0415));
    return case_sensitive_ ? word : word.toLower();
  }

  std::vector<Word> words_;
  bool case_sensitive_ = false;
};

// One term's rules. `russian` decides whether the term applies to an entry at all; the three
// arrays then judge the translations, by slot. Their element 0 stays empty, since the loops over
// languages start at 1. `rendering` is the text named in fault messages, and is itself checked
// against the rules.
struct GlossaryTerm {
  QString name;
  QJsonArray rendering;
  std::vector<TermPattern> russian;
  std::vector<TermPattern> forms[4];  // slots 1-3: Kazakh, English, Uzbek
  std::vector<TermPattern> avoid[4];
  std::vector<TermPattern> alone[4];  // words that stand only inside one of the forms
};

// The order is that of the dictionary's slots, and one index serves for both. The same codes are
// the keys of the glossary's lists, so a change of order would judge texts by another language's
// patterns.
const char* const language_keys[4] = {"ru", "kk", "en", "uz"};

// A missing list gives no patterns. For `avoid` and `alone` that means no restriction; for the
// accepted forms it means that no text can satisfy the term, and each is reported as lacking it.
std::vector<TermPattern> patterns(const QJsonValue& list) {
  std::vector<TermPattern> result;
  for (const QJsonValue& item : list.toArray()) result.emplace_back(item.toString());
  return result;
}

QJsonObject load_glossary_document() {
  // Unlike the dictionary, the glossary is read from the source tree and not from the Qt
  // resources. If the file cannot be opened, read_file throws, which ends the test as a failure.
  const std::string text =
      testing::read_file(std::filesystem::path(TAMERIX_SOURCE_DIR) / "resources" / "translations" / "glossary.json");
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

std::vector<GlossaryTerm> load_glossary() {
  std::vector<GlossaryTerm> terms;
  const QJsonObject object = load_glossary_document().value(QStringLiteral("terms")).toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    GlossaryTerm term;
    term.name = it.key();
    term.rendering = entry.value(QStringLiteral("rendering")).toArray();
    term.russian = patterns(entry.value(QStringLiteral("ru")));
    const QJsonObject avoid = entry.value(QStringLiteral("avoid")).toObject();
    const QJsonObject alone = entry.value(QStringLiteral("alone")).toObject();
    // Starts at 1 because the Russian patterns are already in term.russian.
    for (int i = 1; i < 4; ++i) {
      term.forms[i] = patterns(entry.value(QLatin1String(language_keys[i])));
      term.avoid[i] = patterns(avoid.value(QLatin1String(language_keys[i])));
      term.alone[i] = patterns(alone.value(QLatin1String(language_keys[i])));
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

bool any_found(const std::vector<TermPattern>& list, const QStringList& words) {
  return std::any_of(list.begin(), list.end(), [&](const TermPattern& p) { return p.found_in(words); });
}

// What a text in language `i` does against one term: a line per fault.
std::vector<std::string> term_faults(const GlossaryTerm& term, int i, const QString& text) {
  // The three checks are independent, so one text can give several faults: it may lack an accepted
  // form and use a refused one at the same time.
  std::vector<std::string> faults;
  const QStringList words = TermPattern::words(text);
  const std::string where = term.name.toStdString() + " (" + language_keys[i] + ")";
  const std::string rendering = term.rendering[i].toString().toStdString();
  if (!any_found(term.forms[i], words)) faults.push_back(where + " lacks " + rendering);
  if (any_found(term.avoid[i], words)) faults.push_back(where + " uses a refused rendering");
  // Marks the words that belong to a match of at least one accepted form, joined over all forms.
  // The check of `alone` below needs positions and not just a yes or no, because the same word may
  // stand once inside a form and once outside it.
  std::vector<bool> in_form(static_cast<std::size_t>(words.size()), false);
  for (const TermPattern& form : term.forms[i]) {
    const auto covered = form.covered_in(words);
    std::transform(in_form.begin(), in_form.end(), covered.begin(), in_form.begin(), std::logical_or<>());
  }
  for (const TermPattern& word : term.alone[i]) {
    const auto bare = word.covered_in(words);
    for (std::size_t at = 0; at < bare.size(); ++at) {
      // With a form "сауда нүкте*" and a lone word "нүкте*", the text "Сауда нүктесінің
      // қайтарымдарын және нүктеге…" has words 0 and 1 covered by the form. Word 1 therefore
      // passes, while word 4, "нүктеге", is bare and gives a fault. Each such place gives its own
      // line.
      if (!bare[at] || in_form[at]) continue;
      faults.push_back(where + " has " + words[static_cast<qsizetype>(at)].toStdString() + " outside " + rendering);
    }
  }
  return faults;
}

// What an entry does against the glossary: one line per term rendered otherwise.
// An entry of Qt's own texts is held by its Russian slot, and its English is Qt's.
std::vector<std::string> glossary_faults(const std::vector<GlossaryTerm>& terms, const QString& key,
                                         const QJsonArray& entry) {
  const bool qt_entry = key.startsWith(QStringLiteral("Qt:"));
  // The words of the Russian text choose the terms. For the program's entries that text is the
  // key; for Qt's, whose key is English, it is slot 0.
  const QStringList key_words = TermPattern::words(qt_entry ? entry[0].toString() : key);
  std::vector<std::string> faults;
  for (const GlossaryTerm& term : terms) {
    // A term that does not occur in the Russian text asks nothing of the translations, so its
    // refused renderings are also allowed there.
    if (!any_found(term.russian, key_words)) continue;
    for (int i = 1; i < 4; ++i) {
      // The English slot of a Qt entry is empty, because the key holds that text; checked, it
      // would lack each term that applies.
      if (qt_entry && i == 2) continue;
      for (std::string& fault : term_faults(term, i, entry[i].toString())) faults.push_back(std::move(fault));
    }
  }
  return faults;
}

TEST(Glossary, EveryTermHasItsRenderingsAndMatchesThem) {
  const auto terms = load_glossary();
  // An unreadable or misnamed "terms" object would give an empty list, and the glossary tests
  // would then find no faults anywhere.
  ASSERT_GT(terms.size(), 30u);
  for (const GlossaryTerm& term : terms) {
    const std::string name = term.name.toStdString();
    ASSERT_EQ(term.rendering.size(), 4) << name;
    EXPECT_FALSE(term.russian.empty()) << name;
    // The term's own name is marked by its Russian patterns; each rendering by its language's.
    EXPECT_TRUE(any_found(term.russian, TermPattern::words(term.name))) << name;
    // Each rendering has to pass its own term's rules. If it did not, a dictionary entry that used
    // it word for word would be reported.
    for (int i = 1; i < 4; ++i) {
      for (const std::string& fault : term_faults(term, i, term.rendering[i].toString())) ADD_FAILURE() << fault;
    }
  }
}

// Runs the real glossary over fixed translations, so loosening or tightening a pattern in it shows
// here even when no dictionary entry is affected. Whoever changes a rendering in the glossary has
// to bring the cases that use it into line.
TEST(Glossary, InflectedFormsPassAndOtherRenderingsFail) {
  const auto terms = load_glossary();
  // An entry of Qt's own texts gives its Russian slot; its English slot stays empty.
  struct Case {
    const char* key;
    const char* kazakh;
    const char* english;
    const char* uzbek;
    // True expects no fault from any term in any language. False is met by a single fault,
    // whichever term or slot it comes from, so a case shows one particular rule at work only when
    // the rest of its translations are right.
    bool follows;
    const char* qt_russian = "";
  };
  const Case cases[] = {
      // Inflected and suffixed forms of the glossary's renderings.
      {"Личные средства ИП", "ЖК-ның жеке қаражаты", "Individual entrepreneur's own funds", "YaTTning shaxsiy mablagʻlari", true},
      {"Начислено работникам", "Қызметкерлерге есептелді", "Accrued to employees", "Xodimlarga hisoblangan", true},
      {"Доля ОПВ в ЕП, %", "Бірыңғай төлемдегі МЗЖ үлесі, %", "Share of mandatory pension contributions in the single payment, %",
       "Yagona toʻlovdagi majburiy pensiya badallari ulushi, %", true},
      {"Доход за период", "Кезеңдегі кіріс", "Income of the period", "Davr daromadi", true},
      {"Выписка расчётного счёта", "Есеп айырысу шотынан үзінді көшірме", "Current account statement",
       "Hisob-kitob hisobvaragʻidan koʻchirma", true},
      {"Реквизиты точки за {0}", "{0} жылғы сауда нүктесінің деректемелері", "Sales point details for {0}",
       "{0}-yil uchun savdo nuqtasi rekvizitlari", true},
      // Renderings the glossary refuses: a second word, a coined or wrong abbreviation, another letter.
      {"ВОСМС ИП, %", "ЖК-ның МӘМСҚ жарнасы, %", "Proprietor's health insurance, %", "YaTTning majburiy tibbiy sugʻurta badallari, %",
       false},
      {"Базовая ставка СНР", "ОСР базалық мөлшерлемесі", "Base simplified regime rate", "Soddalashtirilgan rejimning bazaviy stavkasi",
       false},
      {"Исходное начисление изменилось.", "Бастапқы есептелім өзгерді.", "The original accrual has changed.",
       "Dastlabki hisoblash oʻzgardi.", false},
      {"Доход за период", "Кезеңдегі табыс", "Income of the period", "Davr daromadi", false},
      {"Единый платёж, %", "Бірыңғай төлем, %", "Unified payment, %", "Yagona toʻlov, %", false},
      {"Такое название точки уже используется.", "Мұндай нүкте атауы бұрыннан қолданылады.", "This point name is already in use.",
       "Bunday savdo nuqtasi nomi allaqachon ishlatilmoqda.", false},
      {"МРП, ₸", "АЕК, ₸", "MCI, ₸", "HKO, ₸", false},
      {"ИПН по СНР, %", "АСР бойынша ЖТС, %", "Income tax under the simplified regime, %", "Soddalashtirilgan rejim boʻyicha JDSh, %",
       false},
      {"Единый платёж", "Бірыңғай төлем", "Single payment", "Yagona to‘lov", false},
      {"Обновите ведомость.", "Ведомосты жаңартыңыз.", "Refresh the payroll sheet.", "Qaydnomani yangilang.", false},
      {"Обновите ведомость.", "Тізімдемені жаңартыңыз.", "Refresh the payroll sheet.", "Qaydnomani yangilang.", true},
      // Renderings the dictionary had before.
      {"Личные средства ИП", "ЖК-ның жеке қаражаты", "Sole proprietor's own funds", "YaTTning shaxsiy mablagʻlari", false},
      {"Доход СНР", "АСР кірісі", "Simplified regime income", "Soddalashtirilgan rejim daromadi", false},
      {"Расчётный счёт", "Есеп айырысу шоты", "Current account", "Hisob-kitob schyoti", false},
      {"МРП, ₸", "АЕК, ₸", "MCI, ₸", "Oylik hisoblash koʻrsatkichi (OHK), ₸", false},
      // A sales point named in full once and bare once after it.
      {"Проверьте возвраты и привязку к точке.", "Сауда нүктесінің қайтарымдарын және нүктеге байланыстыруды тексеріңіз.",
       "Check the refunds and their sales points.", "Qaytarishlarni va savdo nuqtasiga bogʻlanishni tekshiring.", false},
      {"Суммы в тенге", "Сомалар теңгемен", "Amounts in tenge", "Summalar tangada", false},
      {"Периоды пакета пересекаются.", "Пакет кезеңдері қиылысады.", "The package periods overlap.",
       "Paket davrlari bir-biriga toʻgʻri keladi.", false},
      {"Сопоставление колонок сохранено.", "Баған атаулары сақталды.", "The column names are saved.", "Ustun nomlari saqlandi.", false},
      {"Локальная база", "Жергілікті база", "Local database", "Mahalliy maʼlumotlar bazasi", false},
      {"Локальная база", "Жергілікті дерекқор", "Local database", "Mahalliy baza", false},
      {"Локальная база", "Жергілікті дерекқор", "Local database", "Mahalliy maʼlumotlar bazasi", true},
      {"Проверьте данные формы.", "Форма деректерін тексеріңіз.", "Check the form data.", "Shakl maʼlumotlarini tekshiring.", false},
      {"Qt:Secret", "Құпия", "", "Maxfiy", true, "Секретно"},
      {"Qt:Secret", "Жасырын", "", "Sir", false, "Секретно"},
      {"Qt:Confidential", "Құпия", "", "Maxfiy", false, "Конфиденциально"},
      {"Qt:&Redo", "&Қайталау", "", "&Qayta bajarish", true, "&Повторить"},
      {"Qt:&Redo", "&Қайталау", "", "&Qaytarish", false, "&Повторить"},
      {"Qt:Retry", "Қайталау", "", "Qayta urinish", true, "Повторить"},
      // Export and import have a word each; Kazakh writes the point in Cyrillic.
      {"Выгрузки Kaspi", "Kaspi-ден экспортталған файлдар", "Files exported from Kaspi", "Kaspidan eksport qilingan fayllar",
       true},
      {"Выгрузки Kaspi", "Kaspi жүктемелері", "Kaspi exports", "Kaspi eksportlari", false},
      {"Заполните ФИО работника перед выгрузкой JSON.", "JSON жүктеу алдында қызметкердің аты-жөнін толтырыңыз.",
       "Fill in the employee's full name before the JSON export.", "JSON eksportidan oldin xodimning F.I.Sh.ini toʻldiring.",
       false},
      {"Книга Excel слишком велика. Выгрузите более короткий период.", "Excel кітабы тым үлкен. Қысқарақ кезеңді экспорттаңыз.",
       "The Excel workbook is too large. Export a shorter period.", "Excel kitobi juda katta. Qisqaroq davrni yuklab oling.",
       false},
      {"Новых строк для импорта нет.", "Импорттауға жаңа жолдар жоқ.", "There are no new rows to import.",
       "Yuklash uchun yangi qatorlar yoʻq.", false},
      {"Включить в загрузку", "Жүктеуге қосу", "Include in import", "Yuklashga kiritish", true},
      {"Включить в загрузку", "Жүктеуге қосу", "Include in the load", "Yuklashga kiritish", false},
      {"Qt:pt", "пт", "", "pt", true, "пт"},
      {"Qt:Points (pt)", "Пункт (pt)", "", "Punkt (pt)", false, "Пункты (пт)"},
      // The English of an accountant, one term for each Russian one, and the calques it had before.
      {"Движение по счёту", "Шот бойынша қозғалыс", "Account activity", "Hisobvaraq boʻyicha harakat", true},
      {"Движение по счёту", "Шот бойынша қозғалыс", "Movement on the account", "Hisobvaraq boʻyicha harakat", false},
      {"Касса на начало даты, ₸", "Кассадағы бастапқы қалдық, ₸", "Opening cash on hand, ₸",
       "Kassadagi boshlangʻich qoldiq, ₸", true},
      {"Касса на начало даты, ₸", "Кассадағы бастапқы қалдық, ₸", "Cash at the start of that date, ₸",
       "Kassadagi boshlangʻich qoldiq, ₸", false},
      {"Касса на начало даты, ₸", "Сол күннің басындағы касса, ₸", "Opening cash on hand, ₸", "Sana boshidagi kassa, ₸", false},
      {"Доход для исчисления СО", "ӘА есептеуге арналған кіріс", "Income subject to social contributions",
       "Ijtimoiy ajratmalar hisoblanadigan daromad", true},
      {"Доход для исчисления СО", "ӘА есептеуге арналған кіріс", "Income for social contributions",
       "Ijtimoiy ajratmalar uchun daromad", false},
      {"Оклад", "Айлықақы", "Base salary", "Maosh", true},
      {"Оклад", "Айлықақы", "Salary", "Maosh", false},
      {"Оклад за полный месяц, ₸", "Толық айдағы айлықақы, ₸", "Wages for a full month, ₸", "Toʻliq oy uchun maosh, ₸", false},
      {"Зарплата рассчитана.", "Жалақы есептелді.", "Wages calculated.", "Ish haqi hisoblandi.", true},
      {"Зарплата рассчитана.", "Жалақы есептелді.", "Salary calculated.", "Ish haqi hisoblandi.", false},
      {"Добавить операцию", "Операция қосу", "Add operation", "Operatsiya qoʻshish", false},
      {"Повтор в старой базе", "Ескі дерекқордағы қайталау", "Repeat in the old database",
       "Eski maʼlumotlar bazasidagi takror", false},
      // A base, a cap, a room, an account and a sales report as a native bookkeeper names them.
      {"База СО", "ӘА базасы", "Social contributions base", "Ijtimoiy ajratmalar bazasi", true},
      {"База СО", "ӘА базасы", "Base of the social contributions", "Ijtimoiy ajratmalar bazasi", false},
      {"Верхняя граница базы ОПВР, МЗП", "ЖМЗЖ базасының жоғарғы шегі, ЕТЖ", "Cap of the employer pension contribution base, minimum wages",
       "Ish beruvchining majburiy pensiya badallari bazasining yuqori chegarasi, eng kam ish haqi hisobida", false},
      {"Помещение", "Кеңсе немесе пәтер", "Office or flat", "Ofis yoki xonadon", true},
      {"Помещение", "Үй-жай", "Premises", "Xona", false},
      {"Остаток на счёте", "Шоттағы қалдық", "Account balance", "Hisobvaraqdagi qoldiq", true},
      {"Остаток на счёте", "Шоттағы қалдық", "Account balance", "Hisobdagi qoldiq", false},
      {"Предварительный расчёт", "Алдын ала есеп", "Provisional calculation", "Taxminiy hisob", false},
      {"Отчёт продаж", "Сатылым есебі", "Sales report", "Sotuvlar hisoboti", true},
      {"Отчёт продаж", "POS сату есебі", "Sales report", "Savdo hisoboti", false},
      {"Укажите выписку счёта или отчёт POS.", "Шот үзіндісін немесе POS есебін көрсетіңіз.",
       "Choose an account statement or a POS report.", "Hisobvaraq koʻchirmasi yoki POS hisobotini tanlang.", false},
      {"ОПВР", "ЖМЗЖ", "Employer pension contributions", "Ish beruvchining majburiy pensiya badallari", false},
      {"ОПВ", "МЗЖ", "Pension contributions", "Majburiy pensiya badallari", false},
      // One rendering for each of an account statement, a sale, a refund, a duplicate, a withholding,
      // a backup copy, a format and a review; the variants the dictionary had beside them.
      {"Выписка расчётного счёта", "Есеп айырысу шотынан үзінді көшірме", "Current account statement",
       "Hisob-kitob hisobvaragʻidan koʻchirma", true},
      {"Выписка расчётного счёта", "Есеп айырысу шотының үзінді көшірмесі", "Current account statement",
       "Hisob-kitob hisobvaragʻidan koʻchirma", false},
      {"Укажите выписку счёта или отчёт POS.", "Шоттан үзінді көшірмені немесе POS есебін көрсетіңіз.",
       "Choose an account statement or a POS report.", "Hisobvaraq koʻchirmasi yoki POS hisobotini tanlang.", false},
      {"Дата продаж для сверки POS", "POS салыстыруына арналған сатылым күні", "Sales date for the POS reconciliation",
       "POS solishtiruvi uchun sotuv sanasi", false},
      {"В одной строке разные суммы продажи и возврата", "Бір жолда сату мен қайтарудың сомалары әртүрлі",
       "The sale and refund amounts in one row differ", "Bitta qatorda sotuv va qaytarish summalari har xil", false},
      {"Одна из точек имеет отрицательную сумму реализации.", "Сауда нүктелерінің бірінде өткізу сомасы теріс.",
       "One of the sales points has a negative sales amount.", "Savdo nuqtalaridan birida sotuv summasi manfiy.", false},
      {"После возвратов", "Қайтарымдардан кейін", "After refunds", "Qaytarishlardan keyin", false},
      {"Повтор в старой базе", "Ескі дерекқордағы қайталау", "Duplicate in the old database",
       "Eski maʼlumotlar bazasidagi takror", false},
      {"Выплаченный доход до удержаний", "Ұстап қалғанға дейін төленген кіріс", "Income paid before withholdings",
       "Ushlanmalargacha toʻlangan daromad", false},
      {"Резервная копия сохранена.", "Сақтық көшірме сақталды.", "Backup copy saved.", "Zaxira nusxa saqlandi.", true},
      {"Резервная копия сохранена.", "Сақтық көшірме сақталды.", "Backup copy saved.", "Zaxira nusxasi saqlandi.", false},
      {"Дата должна быть в формате ГГГГ-ММ-ДД.", "Күн ЖЖЖЖ-АА-КК пішімінде болуы керек.", "The date must be in YYYY-MM-DD format.",
       "Sana YYYY-OO-KK shaklida boʻlishi kerak.", false},
      {"Сначала уточните назначения операций.", "Алдымен операциялардың мақсатын нақтылаңыз.",
       "First specify the purpose of each transaction.", "Avval operatsiyalar maqsadini aniqlang.", false},
      // A half-year and a reconciliation in one word each; a row to review and the kind of a
      // transaction, never the bank's payment purpose.
      {"{0}-е полугодие {1}", "{1} жылғы {0}-жартыжылдық", "Half-year {0} of {1}", "{1}-yil {0}-yarim yillik", true},
      {"{0}-е полугодие {1}", "{1} жылғы {0}-жарты жылдық", "Half-year {0} of {1}", "{1}-yil {0}-yarim yilligi", false},
      {"Полугодие", "Жартыжылдық", "Half-year", "Yarim yil", false},
      {"Строка {0}. Укажите дату продаж для сверки POS.", "{0}-жол. POS салыстыруы үшін сатылым күнін көрсетіңіз.",
       "Row {0}. Enter the sale date for the POS reconciliation.", "{0}-qator. POS bilan solishtirish uchun sotuv sanasini kiriting.",
       true},
      {"Строка {0}. Укажите дату продаж для сверки POS.", "{0}-жол. POS салыстыруы үшін сатылым күнін көрсетіңіз.",
       "Row {0}. Enter the sale date for the POS reconciliation.", "{0}-qator. POS solishtiruvi uchun sotuv sanasini kiriting.",
       false},
      {"Уточнить назначение", "Мақсатын нақтылау", "Purpose not set", "Maqsadini aniqlashtirish", true},
      {"У части продаж способ оплаты отсутствует. Уточните его в предпросмотре.",
       "Сатылымдардың бір бөлігінде төлем тәсілі жоқ. Оны алдын ала қарауда нақтылаңыз.",
       "Some sales have no payment method. Specify it in the preview.",
       "Sotuvlarning bir qismida toʻlov usuli yoʻq. Uni oldindan koʻrishda aniqlashtiring.", false},
      {"Уточнить начисление", "Есептеуді нақтылау", "Correct the accrual", "Hisoblashni aniqlashtirish", false},
      {"Есть зачисления POS без подтверждённых продаж. Загрузите отчёт POS или уточните назначение.",
       "Расталған сатылымдары жоқ POS түсімдері бар. POS есебін жүктеңіз немесе мақсатын нақтылаңыз.",
       "There are POS credits without confirmed sales. Import the POS report or review their purpose.",
       "Tasdiqlangan sotuvlari boʻlmagan POS tushumlari bor. POS hisobotini yuklang yoki toʻlov maqsadini aniqlashtiring.",
       false},
  };
  for (const Case& c : cases) {
    // The order has to be that of the dictionary's slots, Russian first. For the program's own
    // keys that first slot is empty, as in the dictionary.
    const QJsonArray entry{QString::fromUtf8(c.qt_russian), QString::fromUtf8(c.kazakh), QString::fromUtf8(c.english),
                           QString::fromUtf8(c.uzbek)};
    const auto faults = glossary_faults(terms, QString::fromUtf8(c.key), entry);
    // The first fault is added to the message only when there is one, since front() must not be
    // called on an empty vector. A message with the key alone means that an expected fault was not
    // found.
    EXPECT_EQ(faults.empty(), c.follows) << c.key << (faults.empty() ? std::string() : ": " + faults.front());
  }
}

TEST(Glossary, EveryEntryUsesTheGlossarysTerms) {
  const auto terms = load_glossary();
  const QJsonObject dictionary = load_dictionary();
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    // Each fault is a failure of its own that does not stop the loop, so one run lists all the
    // entries to mend. A missing slot reads as an empty text, and so lacks each term that the key
    // names.
    for (const std::string& fault : glossary_faults(terms, it.key(), it.value().toArray())) {
      ADD_FAILURE() << it.key().toStdString() << ": " << fault;
    }
  }
}

// A message that quotes another text of the program (a button, a choice)
// quotes it as that text is translated, so that the user finds what is named.
TEST(Dictionary, QuotedTextsAreQuotedAsTheyAreTranslated) {
  const QJsonObject dictionary = load_dictionary();
  const QRegularExpression quoted(QStringLiteral("«([^»]+)»"));
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    if (it.key().startsWith(QStringLiteral("Qt:"))) continue;
    for (auto match = quoted.globalMatch(it.key()); match.hasNext();) {
      // The quoted words are looked up as a key of their own. A missing key gives an undefined
      // value, whose array is empty.
      const QJsonArray named = dictionary.value(match.next().captured(1)).toArray();
      if (named.isEmpty()) continue;  // a value, not a text of the program
      const QJsonArray entry = it.value().toArray();
      for (int i = 1; i < 4; ++i) {
        // The translated name has to stand in the message letter for letter, case included. A
        // suffix added after it passes, but an inflected or shortened name does not. Slot 0 is not
        // compared, since it is empty for these entries.
        EXPECT_TRUE(entry[i].toString().contains(named[i].toString()))
            << it.key().toStdString() << " (" << language_keys[i] << "): " << entry[i].toString().toStdString()
            << " should name " << named[i].toString().toStdString();
      }
    }
  }
}

TEST(Glossary, UzbekWritesOneApostropheLetterEach) {
  const QJsonObject dictionary = load_dictionary();
  // ʻ (U+02BB) in oʻ and gʻ, ʼ (U+02BC) for the glottal stop; no other apostrophe.
  const QRegularExpression other_apostrophe(QStringLiteral("[\\x{2018}\\x{2019}`']"));
  // U+02BC is allowed in itself, as in maʼlumot, but after o or g it is taken for a mistyped
  // U+02BB, which looks almost the same and belongs to the letters oʻ and gʻ.
  const QRegularExpression stop_after_o_or_g(QStringLiteral("[oOgG]\\x{02BC}"));
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    // Qt's entries are checked here too, since the Uzbek slot is filled in both kinds. A straight
    // or curly single quote is refused wherever it stands in the text, also as a quotation mark.
    const QString uzbek = it.value().toArray().at(3).toString();
    EXPECT_FALSE(uzbek.contains(other_apostrophe)) << it.key().toStdString() << ": " << uzbek.toStdString();
    EXPECT_FALSE(uzbek.contains(stop_after_o_or_g)) << it.key().toStdString() << ": " << uzbek.toStdString();
  }
}

// The glossary's Kazakh and Uzbek spelling rules refuse their wrong examples and
// pass their right ones, and no text of the dictionary in that language has a
// form they refuse.
TEST(Glossary, KazakhAndUzbekTextsFollowTheSpellingRules) {
  const QJsonObject document = load_glossary_document();
  const QJsonObject dictionary = load_dictionary();
  // Pairs each rule section of the glossary with the dictionary slot it governs: 1 is Kazakh, 3 is
  // Uzbek.
  for (const auto& [section, slot] : {std::pair{"kazakh_spelling", 1}, std::pair{"uzbek_spelling", 3}}) {
    const QJsonObject rules = document.value(QLatin1String(section)).toObject();
    // A renamed or missing section reads as an empty object, and the loop below would then pass
    // without testing a rule.
    ASSERT_FALSE(rules.isEmpty()) << section;
    for (auto rule = rules.begin(); rule != rules.end(); ++rule) {
      const std::string name = rule.key().toStdString();
      const QJsonObject fields = rule.value().toObject();
      // A rule without this field gives an empty pattern, which is valid and matches every text.
      // Its right examples and the dictionary's texts then fail, so the gap does not go unnoticed.
      const QRegularExpression refused(fields.value(QStringLiteral("refused")).toString());
      ASSERT_TRUE(refused.isValid()) << name << ": " << refused.errorString().toStdString();
      for (const QJsonValue example : fields.value(QStringLiteral("wrong")).toArray()) {
        // The wrong examples prove that the pattern can match at all. A pattern that never matched
        // would pass both the right examples and the whole dictionary.
        EXPECT_TRUE(refused.match(example.toString()).hasMatch()) << name << ": " << example.toString().toStdString();
      }
      for (const QJsonValue example : fields.value(QStringLiteral("right")).toArray()) {
        EXPECT_FALSE(refused.match(example.toString()).hasMatch()) << name << ": " << example.toString().toStdString();
      }
      for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const QString text = it.value().toArray().at(slot).toString();
        EXPECT_FALSE(refused.match(text).hasMatch()) << name << ": " << text.toStdString();
      }
    }
  }
}

// Checks on a small source tree which calls are collected and which are not, including from a
// subfolder of "ui". Left out are str( for its longer name, the text in plain ASCII, and "Часть "
// because an expression continues it.
TEST(Dictionary, TheScanReachesTheInterfaceAndItsPages) {
  const testing::TemporaryFolder root;
  std::filesystem::create_directories(root.path() / "ui" / "pages");
  testing::write_file(root.path() / "ui" / "window.cpp",
                      "label->setText(tr(\"Обзор\"));\nconst QString t = window.tr(\"Начало \"\n  \"периода\");\n"
                      "title(str(\"Не из словаря\"));\nentry(\"ascii only\");\n"
                      "make_button(this, \"Показать\", [this] { apply(tr(\"С\") + x); });\n"
                      "make_label(page, \"Часть \" + name, \"muted\");\nshow_error(this, \"Ошибка, \" \"вторая\");\n");
  testing::write_file(root.path() / "ui" / "pages" / "tax_page.cpp",
                      "show_message(translate(\"Форма {0}.00 сохранена.\"));\nformat_message(\"Пакет {0}\", {name});\n"
                      "throw fail(\"Строка \\\"{0}\\\"\");\n"
                      "add_section(window, \"Торговые точки\");\nwindow.show_message(\"Сохранено.\");\n"
                      "payslip_row(html, row, \"opv\", \"ОПВ\");\nadd_note(window, tr(\"Не дважды\"));\n");
  const auto found = translated_literals(root.path());
  // "Не дважды" appears once: the second argument of add_note begins with tr and not with a
  // quotation mark, so only the row for tr collects it. "Ошибка, вторая" shows that a comma inside
  // a text does not end an argument. The list is in sorted order, by path and then by the bytes of
  // the text, to match the sorted result.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ui/pages/tax_page.cpp", "Не дважды"},
      {"ui/pages/tax_page.cpp", "ОПВ"},
      {"ui/pages/tax_page.cpp", "Пакет {0}"},
      {"ui/pages/tax_page.cpp", "Сохранено."},
      {"ui/pages/tax_page.cpp", "Строка \"{0}\""},
      {"ui/pages/tax_page.cpp", "Торговые точки"},
      {"ui/pages/tax_page.cpp", "Форма {0}.00 сохранена."},
      {"ui/window.cpp", "Начало периода"},
      {"ui/window.cpp", "Обзор"},
      {"ui/window.cpp", "Ошибка, вторая"},
      {"ui/window.cpp", "Показать"},
      {"ui/window.cpp", "С"}};
  auto sorted = found;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
}

// These labels stand in JSON tables and not in the calls that translated_literals knows, so that
// scan would not miss their entries. A new table of labels has to be added to the list below to be
// checked.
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
