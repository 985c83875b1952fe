#pragma once
// Translation of the program's Russian texts into the interface language.
// The interface language is per thread: 0 Russian, 1 Kazakh, 2 English, 3 Uzbek;
// every thread starts with Russian, and only apply_language changes it.
#include <string>
#include <string_view>

#include <QString>

namespace soleprop::i18n {

// A fixed Russian text in the calling thread's language (the text itself when
// the language is Russian or the dictionary has no entry).
std::string translate(std::string_view text);

// A message built at run time: whole-text entry, then the ten message patterns,
// then a translated prefix before ": ".
std::string translate_message(std::string_view message);

// The dictionary slot of `key` for `language`, or a null string.
QString lookup_translation(const QString& key, int language);

int current_language();
// Sets the calling thread's language only (apply_language also sets the locale).
void set_current_language(int language);
std::string_view language_code(int language);
int language_from_code(std::string_view code);

}  // namespace soleprop::i18n

namespace soleprop {
using i18n::translate;
using i18n::translate_message;
}  // namespace soleprop
