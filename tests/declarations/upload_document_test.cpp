/*
 * upload_document wraps the content of a form in a header built from the profile, and upload_text
 * writes the result out as JSON text. On the way the requisites are trimmed and checked, and the
 * first bad one stops the export with std::invalid_argument and a message for the user. The
 * boolean argument picks the form: true gives the half-year one with the 910 revision, false the
 * quarterly one with the 200 revision. export_text and export_digits, the checks for single
 * members, are also tested on their own.
 */
#include "declarations/upload_document.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// The blanks around the IIN are there to be trimmed. The Kazakh name and the revision ids are
// missing, so the fallbacks apply until a test sets them.
json sample_profile() {
  return json{{"iin", " 900101300123 "}, {"name", "ИП Сейткали"}, {"ugd", "6205"}, {"legal_name", "Сейткали А. М."}};
}

// Gives the text of the refusal, or "<no exception>" when the profile passes. It asks for the
// half-year form, so revision_uid_910 is the revision id that matters here.
std::string refusal(const json& profile) {
  return thrown_text<std::invalid_argument>([&] { upload_document(profile, true, 2026, 1, json::object()); });
}

TEST(UploadDocument, HeaderAroundTheContent) {
  json profile = sample_profile();
  profile["declaration_type"] = "REGULAR";
  const json document = upload_document(profile, false, 2026, 3, json{{"type", "fno200"}});
  // The count is pinned so that a header member added or lost shows up even when no line below
  // names it.
  EXPECT_EQ(document.size(), 25u);
  EXPECT_EQ(document["fnoContent"], json({{"type", "fno200"}}));
  EXPECT_EQ(document["taxpayerCode"], "900101300123");  // blanks around the IIN are cut
  EXPECT_EQ(document["creatorCode"], "900101300123");
  // Without a Kazakh name the Russian one stands in both places.
  EXPECT_EQ(document["taxpayerNameKk"], "ИП Сейткали");
  EXPECT_EQ(document["creatorNameKk"], "ИП Сейткали");
  // The stored REGULAR goes out under another name, while PRIORITY further down goes out
  // unchanged.
  EXPECT_EQ(document["declarationTypes"], json::array({"NEXT_PRIORITY"}));
  EXPECT_EQ(document["periodType"], "QUARTER");
  EXPECT_EQ(document["periodValue"], 3);
  EXPECT_EQ(document["revisionUid"], builtin_revision_200);
  // Absent values come in two kinds, null for some members and empty text for others, and the two
  // must not be swapped.
  EXPECT_TRUE(document["taxpayerRnn"].is_null());
  EXPECT_TRUE(document["noticeDate"].is_null());
  EXPECT_EQ(document["noticeNumber"], "");
  EXPECT_EQ(document["headTaxpayerCode"], "");

  profile["name_kk"] = "ЖК Сейтқали";
  profile["declaration_type"] = "PRIORITY";
  profile["revision_uid_910"] = "A8D14F3B-6C92-4E1A-9F47-2C5E8B0D7A6F";
  const json initial = upload_document(profile, true, 2026, 2, json::object());
  EXPECT_EQ(initial["taxpayerNameKk"], "ЖК Сейтқали");
  EXPECT_EQ(initial["declarationTypes"], json::array({"PRIORITY"}));
  EXPECT_EQ(initial["periodType"], "HALF_YEAR");
  // A revision id from the profile replaces the built-in one and keeps its upper-case letters.
  EXPECT_EQ(initial["revisionUid"], "A8D14F3B-6C92-4E1A-9F47-2C5E8B0D7A6F");
  profile["revision_uid_910"] = "";
  // An empty id counts as not given, so the built-in one returns.
  EXPECT_EQ(upload_document(profile, true, 2026, 2, json::object())["revisionUid"], builtin_revision_910);
}

TEST(UploadDocument, RequisitesAreCheckedInOrder) {
  // Every requisite broken at once; each fix brings up the next refusal.
  json profile = {{"iin", "90010130012"}, {"name", ""}, {"ugd", "62 5"}, {"revision_uid_910", "123"},
                  {"declaration_type", "ADDITIONAL"}};
  // Each pair holds the refusal expected first and the change made after it. Some changes are only
  // half a repair: the IIN goes from 11 digits to 12 characters with a letter, and the revision id
  // from "123" to a UUID one digit short. Both must bring the same message again.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"Для JSON поле «ИИН ИП» должно содержать 12 цифр.", [&] { profile["iin"] = "90010130012a"; }},
      {"Для JSON поле «ИИН ИП» должно содержать 12 цифр.", [&] { profile["iin"] = "900101300123"; }},
      {"Заполните поле «Наименование ИП» (до 255 символов) для выгрузки JSON.", [&] { profile["name"] = " ИП "; }},
      {"Для JSON поле «Код УГД» должно содержать 4 цифр.", [&] { profile["ugd"] = "6205"; }},
      {"Идентификатор редакции ФНО должен быть UUID из ИСНА.",
       [&] { profile["revision_uid_910"] = "a8d14f3b-6c92-4e1a-9f47-2c5e8b0d7a6"; }},
      {"Идентификатор редакции ФНО должен быть UUID из ИСНА.", [&] { profile.erase("revision_uid_910"); }},
      {"Доступна файловая выгрузка очередной и первоначальной деклараций.",
       [&] { profile["declaration_type"] = ""; }},
  };
  // The message is compared before the change is made, so the loop walks through the checks in
  // their order: IIN, name, tax office code, revision, declaration type.
  for (const auto& [message, fix] : steps) {
    EXPECT_EQ(refusal(profile), message);
    fix();
  }
  // The last change left the declaration type empty, which is accepted.
  EXPECT_EQ(refusal(profile), "<no exception>");
  testing::LanguageScope english(2);
  profile["iin"] = "";
  EXPECT_EQ(refusal(profile),
            fill_message(i18n::translate("Для JSON поле «{0}» должно содержать {1} цифр."),
                         {i18n::translate("ИИН ИП"), "12"}));
  // The comparison above would also hold if translate returned its Russian argument, so the
  // beginning of the English text is checked too.
  EXPECT_EQ(refusal(profile).rfind("For the JSON export", 0), 0u);
}

// The third argument is the field name quoted in the message, the last one the largest length
// allowed.
TEST(UploadDocument, TextLimitsCountUtf16Units) {
  const auto check = [](const std::string& text, std::size_t max) {
    return thrown_text<std::invalid_argument>([&] { export_text(json{{"v", text}}, "v", "город точки", max); });
  };
  std::string cyrillic;
  // A limit counted in bytes would already refuse this text at half the length.
  for (int i = 0; i < 255; ++i) cyrillic += "Ж";  // 510 bytes, 255 units
  EXPECT_EQ(check(cyrillic, 255), "<no exception>");
  EXPECT_EQ(check(cyrillic + "Ж", 255), "Заполните поле «город точки» (до 255 символов) для выгрузки JSON.");
  // A character beyond the BMP counts two units.
  EXPECT_EQ(check("\U0001F3E0\U0001F3E0\U0001F3E0", 6), "<no exception>");
  EXPECT_EQ(check("\U0001F3E0\U0001F3E0\U0001F3E0", 5), "Заполните поле «город точки» (до 5 символов) для выгрузки JSON.");
  // Blanks alone are trimmed to nothing and refused with the same text as a value that is too
  // long.
  EXPECT_EQ(check(" \t\n", 5), "Заполните поле «город точки» (до 5 символов) для выгрузки JSON.");
  // Trimming comes before measuring: the raw value has 11 units, the trimmed one exactly the 6
  // allowed.
  EXPECT_EQ(export_text(json{{"v", "  Астана \r\n"}}, "v", "город точки", 6), "Астана");
}

// The last argument says whether the value may be absent. If so, a missing or blank member gives
// empty text.
TEST(UploadDocument, DigitRequisites) {
  const json record = {{"empty", " "}, {"bin", "123456789012"}, {"short", "12345678901"}, {"wide", "１２３４"}};
  EXPECT_EQ(export_digits(record, "empty", "БИН аппарата акима", 12, true), "");
  EXPECT_EQ(export_digits(record, "missing", "БИН аппарата акима", 12, true), "");
  EXPECT_EQ(export_digits(record, "bin", "БИН аппарата акима", 12, true), "123456789012");
  constexpr const char* bin_text = "Для JSON поле «БИН аппарата акима» должно содержать 12 цифр.";
  // Being optional excuses only an absent value; one that is given still needs all 12 digits.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { export_digits(record, "short", "БИН аппарата акима", 12, true); }),
            bin_text);
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { export_digits(record, "empty", "БИН аппарата акима", 12, false); }),
            bin_text);
  // Full-width digits are no ASCII digits.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { export_digits(record, "wide", "УГД точки", 4, false); }),
            "Для JSON поле «УГД точки» должно содержать 4 цифр.");
}

TEST(UploadDocument, TaxpayerResponsibility) {
  // The whole text can be compared because the JSON object keeps its keys sorted.
  EXPECT_EQ(taxpayer_responsibility(sample_profile()).dump(),
            R"({"declarationDate":null,"declarationIncomingNumber":"","declarationReceiptDate":null,)"
            R"("fullNameOfAuthorizedPerson":"","fullNameOfEmployeeWhoAcceptedDeclaration":"",)"
            R"("fullNameOfHead":"Сейткали А. М.","isResponsible":false,"postmarkDate":null})");
  // An empty legal name counts as missing, and the business name takes its place.
  EXPECT_EQ(taxpayer_responsibility(json{{"name", "ИП Сейткали"}, {"legal_name", ""}})["fullNameOfHead"],
            "ИП Сейткали");
}

TEST(UploadDocument, TextKeepsNonAsciiAndRefusesBrokenUtf8) {
  // The keys come out sorted, the indent is two spaces and an empty list stays on one line.
  EXPECT_EQ(upload_text(json{{"b", nullptr}, {"a", {{"name", "Ақ «жол»"}, {"list", json::array()}, {"x", 1.5}}}}),
            "{\n  \"a\": {\n    \"list\": [],\n    \"name\": \"Ақ «жол»\",\n    \"x\": 1.5\n  },\n  \"b\": null\n}");
  // These bytes cannot occur in UTF-8, so the JSON library throws its own type_error while
  // writing, not the std::invalid_argument of the requisite checks.
  EXPECT_THROW(upload_text(json{{"name", std::string("\xFF\xFE")}}), json::type_error);
}

}  // namespace
}  // namespace soleprop
