#include "import/row_classification.h"

#include <algorithm>
#include <array>
#include <set>

#include "import/operation_date.h"
#include "import/statement_text.h"
#include "platform/regex.h"

namespace soleprop {

const std::u16string_view bank_web_domain = u"kaspi kz";

namespace {

using Keywords = std::initializer_list<std::u16string_view>;

constexpr Keywords fee_keywords = {u"комисси",
                                   u"обработке данных",
                                   u"информационно технологические услуги",
                                   u"услуги операций по картам",
                                   u"по обеспечению платежей",
                                   u"расчетно кассовое обслуживание"};
constexpr Keywords explicit_fee_phrases = {u"возврат комиссии", u"сторно комиссии", u"списание комиссии",
                                           u"удержание комиссии"};
constexpr Keywords fee_starts = {u"комиссия", u"комиссионное вознаграждение"};
constexpr Keywords transfer_keywords = {u"инкассац",        u"внесение выручки",  u"сдача выручки",
                                        u"сдача наличных",  u"внесение из кассы", u"со счета в кассу",
                                        u"снятие наличных в кассу"};
constexpr Keywords owner_keywords = {u"личные средства", u"личных средств", u"изъятие ип", u"собственных средств ип",
                                     u"собственное внесение ип"};
constexpr Keywords loan_keywords = {u"получение займа", u"получение кредита", u"погашение основного долга",
                                    u"возврат основного долга", u"предоставление займа"};
constexpr Keywords income_keywords = {u"от покупател", u"выручк", u"от клиента", u"розничная продажа"};
constexpr Keywords refund_keywords = {u"покупател", u"покупк", u"продаж"};
constexpr Keywords expense_keywords = {u"за товар", u"услуг",  u"покупк",     u"аренд",
                                       u"связь",    u"интернет", u"канцеляр", u"коммунальн"};

bool contains_settlement_keyword(std::u16string_view n) {
  static const std::array<std::u16string, 11> keywords = {
      std::u16string(u"продажа с ") + std::u16string(bank_web_domain),
      std::u16string(u"продажи с ") + std::u16string(bank_web_domain),
      u"продажа через kaspi",
      u"продажи через kaspi",
      u"по картам kaspi",
      u"по операциям kaspi",
      u"сумма за прием оплаты",
      u"возврат продаж",
      u"выплата эквайринг",
      u"зачисление эквайринг",
      u"выплата kaspi pay"};
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](const std::u16string& keyword) { return n.find(keyword) != std::u16string_view::npos; });
}

// Phrases saying that no fee is charged do not make a row a fee.
std::u16string without_no_fee_phrases(std::u16string n) {
  if (n.find(u"без ") == std::u16string::npos && n.find(u"комиссия ") == std::u16string::npos) return n;
  static const platform::Regex no_fee(
      u"без (?:банковской )?комиссии|комиссия (?:банка )?(?:не взимается|отсутствует)");
  const auto matches = no_fee.search_all(n);
  if (matches.empty()) return n;
  std::u16string result;
  std::size_t at = 0;
  for (const auto& match : matches) {
    result.append(n, at, match.groups[0].start - at);
    result.push_back(u' ');
    at = match.groups[0].start + match.groups[0].length;
  }
  result.append(n, at, std::u16string::npos);
  return result;
}

std::string fee_kind(std::int64_t amount) { return amount > 0 ? "fee_refund" : "fee"; }

}  // namespace

std::string operation_kind(std::int64_t amount, std::u16string_view text) {
  const std::u16string n = without_no_fee_phrases(normalize_text(text));
  const bool fee = contains_any(n, fee_keywords);
  if (fee && contains_any(n, explicit_fee_phrases)) return fee_kind(amount);
  if (fee && starts_with_any(n, fee_starts)) return fee_kind(amount);
  if (contains_settlement_keyword(n)) return "settlement";
  if (contains_any(n, transfer_keywords)) return "transfer";
  if (contains_any(n, owner_keywords)) return "owner_move";
  if (contains_any(n, loan_keywords)) return "loan";
  if (amount > 0 && contains_any(n, income_keywords)) return "income";
  if (fee) return fee_kind(amount);
  if (amount < 0 && is_refund_text(n) && contains_any(n, refund_keywords)) return "refund";
  if (amount < 0 && contains_any(n, expense_keywords)) return "expense";
  return "unknown";
}

int direction_of(std::u16string_view text) {
  const std::u16string n = normalize_text(text);
  if (n == u"кредит") return 1;
  if (contains_any(n, {u"зачисл", u"входящ", u"приход", u"пополн", u"поступл", u"credit", u"inflow", u"кіріс",
                       u"түсім"})) {
    return 1;
  }
  if (n == u"дебет") return -1;
  if (contains_any(n, {u"списан", u"исходящ", u"расход", u"debit", u"outflow", u"шығыс"})) return -1;
  return 0;
}

std::string payment_channel(std::u16string_view text) {
  const std::u16string p = padded_normalized(text);
  if (contains_any(p, {u"pos другого банк", u"терминал другого банк", u"стороннего банк"})) return "other_pos";
  if (contains_any(p, {u"безнал", u"без налич"})) return "card";
  if (contains_any(p, {u"наличн", u"қолма қол", u" cash "})) return "cash";
  if (contains_any(p, {u"рассроч", u" red ", u"кредит", u" kredit ", u"бөліп"})) return "installment";
  if (contains_any(p, {u" qr ", u"куар"})) return "qr";
  if (contains_any(p, {u"карт", u" card ", u"kaspi gold", u"smart pos", u"удаленная оплата", u"платежи на kaspi"})) {
    return "card";
  }
  if (contains_any(p, {u"банк", u"перевод", u"аударым", u" bank "})) return "bank";
  return "unknown";
}

bool is_completed_status(std::u16string_view status) {
  static const std::set<std::u16string_view> completed = {
      u"оплачен",  u"оплачена",  u"оплачено",  u"успешно",     u"успешен",   u"успешная оплата",
      u"оплата прошла успешно",  u"проведен",  u"проведена",   u"проведено", u"операция проведена",
      u"завершен", u"завершена", u"завершено", u"выполнен",    u"выполнена", u"выполнено",
      u"подтвержден", u"подтверждена", u"подтверждено", u"возврат", u"возвращен", u"возвращено",
      u"возврат выполнен", u"төленді", u"төленген", u"сәтті", u"орындалды", u"аяқталды", u"қайтарылды",
      u"success", u"successful", u"succeeded", u"completed", u"approved", u"paid", u"settled", u"refunded"};
  return status.empty() || completed.contains(status);
}

bool is_unconfirmed_status(std::u16string_view text) {
  return contains_any(text, {u"ожида",      u"не оплачен", u"неоплачен",  u"не подтвержд", u"неподтвержд",
                             u"не провед",  u"не выполн",  u"неуспеш",    u"не успеш",     u"выставлен",
                             u"отклон",     u"отмен",      u"отказ",      u"ошиб",         u"аннулир",
                             u"в обработк", u"төленбеген", u"күтіл",      u"бас тарт",     u"қабылданба",
                             u"сәтсіз",     u"қате",       u"pending",    u"cancel",       u"fail",
                             u"declin",     u"reject",     u"unpaid",     u"unsuccess",    u"not paid",
                             u"error"});
}

bool is_refund_text(std::u16string_view text) {
  return contains_any(text, {u"возврат", u"возвращен", u"сторно", u"қайтар", u"refund"});
}

SettlementDate settlement_date_of(std::u16string_view description) {
  static const platform::Regex sale_date_phrase(u"(?:^| )(?:за(?: дату| день)?|дата продаж[и]?|продажи от)$");
  static const platform::Regex document_reference(
      u"(?:договор[ау]?|счет[ау]?|заявк[ае]|акт[ау]?|документ[ау]?)(?: №? ?[\\dа-яa-z-]+)? от$");
  std::set<std::string> all_dates;
  std::set<std::string> sale_dates;
  bool document_seen = false;
  std::size_t previous_end = 0;
  for (auto found = find_date(description); found; found = find_date(description, previous_end)) {
    std::string date;
    try {
      date = parse_operation_date(description.substr(found->start, found->length), false).date;
    } catch (const std::exception&) {
      return {{}, true};
    }
    all_dates.insert(date);
    const std::u16string before = normalize_text(description.substr(previous_end, found->start - previous_end));
    if (sale_date_phrase.contains(before)) sale_dates.insert(date);
    if (document_reference.contains(before)) document_seen = true;
    previous_end = found->start + found->length;
  }
  if (sale_dates.size() == 1) return {*sale_dates.begin(), false};
  if (all_dates.size() == 1 && !document_seen) return {*all_dates.begin(), false};
  return {{}, !all_dates.empty()};
}

}  // namespace soleprop
