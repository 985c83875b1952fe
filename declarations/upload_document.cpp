/*
 * Wraps a form's content in the header that names the taxpayer, the period and the form's edition,
 * taking the values from the profile. The requisites are read and checked first, and the header is
 * filled only when all of them pass, so a wrong one stops the work before a document exists. The
 * two export functions return the cleaned value or end in fail, which they count on never to
 * return.
 */
#include "declarations/upload_document.h"

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"

namespace soleprop {
namespace {

// Reads text[i] without a bounds check, so the caller must make sure that from + count does not
// pass the end of the text.
bool hex_digits(std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// 8-4-4-4-12 hexadecimal digits, the whole text.
bool is_uuid(std::string_view text) {
  // The length comes first because the fixed positions below are valid only in a text of 36
  // characters.
  if (text.size() != 36) return false;
  for (const std::size_t dash : {8u, 13u, 18u, 23u}) {
    if (text[dash] != '-') return false;
  }
  // Each group begins one past a dash, and the last one ends the text: 24 + 12 = 36. Both letter
  // cases pass, and the version digit is not looked at.
  return hex_digits(text, 0, 8) && hex_digits(text, 9, 4) && hex_digits(text, 14, 4) && hex_digits(text, 19, 4) &&
         hex_digits(text, 24, 12);
}

}  // namespace

std::string export_text(const json& object, std::string_view key, std::string_view label, std::size_t max) {
  std::string value = trim(json_text(object, key, ""));
  // The limit counts UTF-16 units, not bytes: a name of 255 Cyrillic letters takes 510 bytes in
  // UTF-8 and still fits a limit of 255.
  if (value.empty() || utf8_to_wide(value).size() > max) {
    fail(format_message("Заполните поле «{0}» (до {1} символов) для выгрузки JSON.", translate(label), max));
  }
  return value;
}

std::string export_digits(const json& object, std::string_view key, std::string_view label, std::size_t digits,
                          bool optional) {
  std::string value = trim(json_text(object, key, ""));
  // Optional excuses only an empty value; a filled one must still have the exact number of digits.
  if (optional && value.empty()) return value;
  if (value.size() == digits && all_digits(value)) return value;
  fail(format_message("Для JSON поле «{0}» должно содержать {1} цифр.", translate(label), digits));
}

json taxpayer_responsibility(const json& profile) {
  return json{{"isResponsible", false},
              {"declarationDate", nullptr},
              {"fullNameOfHead", json_nonempty_text(profile, "legal_name", json_text(profile, "name", ""))},
              {"fullNameOfAuthorizedPerson", ""},
              {"fullNameOfEmployeeWhoAcceptedDeclaration", ""},
              {"declarationReceiptDate", nullptr},
              {"declarationIncomingNumber", ""},
              {"postmarkDate", nullptr}};
}

json upload_document(const json& profile, bool form_910, int year, int period, json&& content) {
  const std::string iin = export_digits(profile, "iin", "ИИН ИП", 12, false);
  const std::string name = export_text(profile, "name", "Наименование ИП", 255);
  const std::string ugd = export_digits(profile, "ugd", "Код УГД", 4, false);
  const std::string name_kk = json_nonempty_text(profile, "name_kk", name);
  const std::string revision =
      form_910 ? json_nonempty_text(profile, "revision_uid_910", std::string(builtin_revision_910))
               : json_nonempty_text(profile, "revision_uid_200", std::string(builtin_revision_200));
  // The check runs on the chosen value, so an identifier set in the profile and the built-in one
  // meet the same rule.
  if (!is_uuid(revision)) fail("Идентификатор редакции ФНО должен быть UUID из ИСНА.");
  std::string type = json_nonempty_text(profile, "declaration_type", "NEXT_PRIORITY");
  // "REGULAR" is accepted as another spelling, and has to be replaced before the comparison below,
  // which would refuse it.
  if (type == "REGULAR") type = "NEXT_PRIORITY";
  if (type != "NEXT_PRIORITY" && type != "PRIORITY") {
    fail("Доступна файловая выгрузка очередной и первоначальной деклараций.");
  }
  json document = json::object();
  // The content is moved only after the last check, so a refusal leaves the caller's object as it
  // was.
  document["fnoContent"] = std::move(content);
  document["taxpayerCode"] = iin;
  document["taxpayerNameRu"] = name;
  document["taxpayerNameKk"] = name_kk;
  document["taxpayerCategories"] = json::array();
  document["declarationTypes"] = json::array({type});
  document["periodType"] = form_910 ? "HALF_YEAR" : "QUARTER";
  document["periodValue"] = period;
  document["fnoYear"] = year;
  document["ogdCodeByLocation"] = ugd;
  document["ogdCodeByResidence"] = ugd;
  document["taxpayerType"] = "IP";
  document["revisionUid"] = revision;
  document["currencyCode"] = "KZT";
  document["creatorCode"] = iin;
  document["creatorType"] = "IP";
  document["creatorNameRu"] = name;
  document["creatorNameKk"] = name_kk;
  document["noticeNumber"] = "";
  document["noticeDate"] = nullptr;
  document["headTaxpayerCode"] = "";
  document["taxpayerRnn"] = nullptr;
  document["taxpayerNameEn"] = "";
  document["taxpayerNameQq"] = "";
  document["creatorNameQq"] = "";
  return document;
}

std::string upload_text(const json& document) { return document.dump(2, ' ', false, json::error_handler_t::strict); }

}  // namespace soleprop
