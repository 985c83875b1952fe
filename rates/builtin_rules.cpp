/*
 * Builds constant JSON tables at program start: the rate values, their Russian labels, and a rules
 * document whose single period embeds a copy of the rates. effective_rules falls back on that
 * document when no usable package is installed or the package does not cover the date, while the
 * keys and JSON kinds of the values decide what counts as a rate. The tables are filled during
 * static initialisation, so static initialisers in other source files must not read them: their
 * order against these is not fixed.
 */
#include "rates/builtin_rules.h"

namespace soleprop {
namespace {

constexpr std::string_view government_portal = "https://www.gov.kz";
constexpr std::string_view legal_acts_site = "https://adilet.zan.kz";

// Copies default_rates into the period, so it may only run once that table is built. The local
// rates are keyed as normalize_city returns a city, and effective_rules puts them in place of snr:
// Astana gets 3 instead of the general 4.
json make_default_rules() {
  const auto source = [](std::string_view site, std::string_view path) { return std::string(site) + std::string(path); };
  json period = {
      {"from", "2026-01-01"},
      {"to", "2026-12-31"},
      {"rates", default_rates},
      {"sources",
       json::array({
           source(government_portal, "/org/kgd-akmola/documents/details/1084149?lang=ru"),
           source(legal_acts_site, "/rus/docs/K2300000224"),
           source(legal_acts_site, "/rus/docs/Z1500000405"),
           source(government_portal, "/article/17157?lang=ru"),
           source(government_portal, "/org/kgd-vko/press/news/details/1288957?lang=ru"),
           source(legal_acts_site, "/rus/docs/G25LA30944M"),
           source(government_portal, "/org/astana/press/news/details/1156395?lang=ru"),
           source(government_portal, "/org/kgd-vko/press/news/details/1337268?lang=ru"),
           source(government_portal, "/org/kgd-ulytau/press/news/details/1335360?lang=ru"),
           source(government_portal, "/org/minfin/press/article/details/235407?lang=ru"),
           source(government_portal, "/org/kgd-sko/press/news/details/1323431?lang=ru"),
       })},
      {"local_rates", {{"kyzylorda", "2"}, {"astana", "3"}}},
  };
  // The version is compared, not just shown: a package that covers the date under another version
  // switches off the built-in local rates and the values read on official pages, while one with
  // the same version leaves them in force.
  return json{
      {"schema", 1},
      {"version", "РК-2026.11.29"},
      {"published_on", "2026-11-29"},
      {"periods", json::array({std::move(period)})},
  };
}

}  // namespace

// Declared in this order so that default_rules sees the complete default_rates.
const json default_rates = {
    {"mrp", 4325},
    {"mzp", 85000},
    {"snr", "4"},
    {"opv", "10"},
    {"opvr", "3.5"},
    {"so", "5"},
    {"vosms", "2"},
    {"oosms", "3"},
    {"oppv", "5"},
    {"owner_vosms", "5"},
    {"owner_vosms_mzp", "1.4"},
    {"iit", "10"},
    {"iit_high", "15"},
    {"iit_threshold_mrp", 8500},
    {"deduction_month_mrp", 30},
    {"deduction_year_mrp", 360},
    {"snr_payroll_threshold_mrp", 24000},
    {"disability_12_year_mrp", 5000},
    {"disability_3_year_mrp", 882},
    {"snr_limit_mrp", 600000},
    {"bookkeeping_limit_mrp", 135000},
    {"ep", "24.8"},
    {"opv_max_mzp", 50},
    {"opvr_max_mzp", 50},
    {"so_max_mzp", 7},
    {"vosms_max_mzp", 20},
    {"oosms_max_mzp", 40},
    {"ep_share_iit", "7.3"},
    {"ep_share_opv", "40.3"},
    {"ep_share_opvr", "14.1"},
    {"ep_share_so", "18.1"},
    {"ep_share_vosms", "8.1"},
    {"ep_share_oosms", "12.1"},
};

// Has the same keys as default_rates; a new rate needs an entry in both, since the page parsers
// look labels up with at(), which throws on a missing key. The unit after the comma tells how to
// read the value: snr_limit_mrp is 600000 МРП, which at 4325 ₸ each makes 2 595 000 000 ₸.
const json rate_labels = {
    {"mrp", "МРП, ₸"},
    {"mzp", "МЗП, ₸"},
    {"snr", "ИПН по СНР, %"},
    {"opv", "ОПВ, %"},
    {"opvr", "ОПВР, %"},
    {"so", "Социальные отчисления, %"},
    {"vosms", "ВОСМС работника, %"},
    {"oosms", "ООСМС работодателя, %"},
    {"oppv", "ОППВ, %"},
    {"owner_vosms", "ВОСМС ИП, %"},
    {"owner_vosms_mzp", "База ВОСМС ИП, МЗП"},
    {"iit", "ИПН работника до порога, %"},
    {"iit_high", "ИПН работника сверх порога, %"},
    {"iit_threshold_mrp", "Годовой порог ИПН, МРП"},
    {"deduction_month_mrp", "Базовый вычет за месяц, МРП"},
    {"deduction_year_mrp", "Базовый вычет за год, МРП"},
    {"snr_payroll_threshold_mrp", "Порог уменьшения на оплату труда, МРП"},
    {"disability_12_year_mrp", "Социальный вычет при I и II группе за год, МРП"},
    {"disability_3_year_mrp", "Социальный вычет при III группе за год, МРП"},
    {"snr_limit_mrp", "Годовой предел режима, МРП"},
    {"bookkeeping_limit_mrp", "Предел освобождения от бухучёта, МРП"},
    {"ep", "Единый платёж, %"},
    {"opv_max_mzp", "Верхняя граница базы ОПВ, МЗП"},
    {"opvr_max_mzp", "Верхняя граница базы ОПВР, МЗП"},
    {"so_max_mzp", "Верхняя граница базы СО, МЗП"},
    {"vosms_max_mzp", "Верхняя граница базы ВОСМС, МЗП"},
    {"oosms_max_mzp", "Верхняя граница базы ООСМС, МЗП"},
    {"ep_share_iit", "Доля ИПН в ЕП, %"},
    {"ep_share_opv", "Доля ОПВ в ЕП, %"},
    {"ep_share_opvr", "Доля ОПВР в ЕП, %"},
    {"ep_share_so", "Доля СО в ЕП, %"},
    {"ep_share_vosms", "Доля ВОСМС в ЕП, %"},
    {"ep_share_oosms", "Доля ООСМС в ЕП, %"},
};

const json default_rules = make_default_rules();

const json& get_rate_labels() { return rate_labels; }

// The city keys "astana" and "kyzylorda" are not rate keys, so apply_public_rates passes over them
// and local_rate_of picks them up.
bool is_rate_key(std::string_view key) { return default_rates.contains(key); }

// The kind follows how the default is written, not its size: 4325 is a number and gives true,
// while snr is the text "4" and gives false, as does an unknown key.
bool is_integer_rate(std::string_view key) {
  const auto it = default_rates.find(key);
  return it != default_rates.end() && it->is_number_integer();
}

}  // namespace soleprop
