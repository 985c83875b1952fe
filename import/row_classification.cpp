/*
 * Sorts statement rows by fixed phrases looked up in their texts. Kind, direction and channel are
 * found by normalising the text, asking a KeywordSearch for the mask of lists that occur in it,
 * and testing the bits in a fixed order, so the order of the tests settles texts that fit several
 * lists. The status checks expect text normalised beforehand. settlement_date_of instead walks the
 * dates in a raw description and judges each by the words just before it.
 */
#include "import/row_classification.h"

#include <algorithm>
#include <array>
#include <set>

#include "import/keyword_search.h"
#include "import/operation_date.h"
#include "import/statement_text.h"
#include "platform/regex.h"

namespace soleprop {

const std::u16string_view bank_web_domain = u"kaspi kz";

namespace {

using Keywords = std::initializer_list<std::u16string_view>;

// Keywords are matched anywhere in the text, without word boundaries, so stems cover the inflected
// forms: "комисси" finds both "комиссия" and "комиссии".
constexpr Keywords fee_keywords = {u"комисси",
                                   u"обработке данных",
                                   u"информационно технологические услуги",
                                   u"услуги операций по картам",
                                   u"по обеспечению платежей",
                                   u"расчетно кассовое обслуживание"};
// These outrank the settlement phrases, so "списание комиссии по операциям kaspi" is a fee and not
// a payout.
constexpr Keywords explicit_fee_phrases = {u"возврат комиссии", u"сторно комиссии", u"списание комиссии",
                                           u"удержание комиссии"};
constexpr Keywords fee_starts = {u"комиссия", u"комиссионное вознаграждение"};
// "внесение выручки" also contains the income stem "выручк"; operation_kind tests transfers first,
// so depositing one's own takings does not count as income.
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

constexpr Keywords refund_texts = {u"возврат", u"возвращен", u"сторно", u"қайтар", u"refund"};

KeywordSearch::List as_list(Keywords keywords) { return {keywords.begin(), keywords.size()}; }

// Settlement descriptions, with the bank's web domain as normalising writes it.
KeywordSearch::List settlement_keywords() {
  // Both arrays must be static: the search keeps views into these strings for as long as it lives,
  // and the returned span points into the array below.
  static const std::array<std::u16string, 2> with_domain = {
      std::u16string(u"продажа с ") + std::u16string(bank_web_domain),
      std::u16string(u"продажи с ") + std::u16string(bank_web_domain)};
  static const std::array<std::u16string_view, 11> keywords = {with_domain[0],
                                                               with_domain[1],
                                                               u"продажа через kaspi",
                                                               u"продажи через kaspi",
                                                               u"по картам kaspi",
                                                               u"по операциям kaspi",
                                                               u"сумма за прием оплаты",
                                                               u"возврат продаж",
                                                               u"выплата эквайринг",
                                                               u"зачисление эквайринг",
                                                               u"выплата kaspi pay"};
  return keywords;
}

// Phrases saying that no fee is charged do not make a row a fee.
std::u16string without_no_fee_phrases(std::u16string n) {
  // Each alternative of the pattern begins with one of these two words, so a text with neither
  // skips the regular expression.
  if (n.find(u"без ") == std::u16string::npos && n.find(u"комиссия ") == std::u16string::npos) return n;
  static const platform::Regex no_fee(
      u"без (?:банковской )?комиссии|комиссия (?:банка )?(?:не взимается|отсутствует)");
  const auto matches = no_fee.search_all(n);
  if (matches.empty()) return n;
  std::u16string result;
  std::size_t at = 0;
  for (const auto& match : matches) {
    result.append(n, at, match.groups[0].start - at);
    // The space keeps the words on either side from joining. "оплата без комиссии за товар" loses
    // its fee word and, with a negative amount, becomes an expense.
    result.push_back(u' ');
    at = match.groups[0].start + match.groups[0].length;
  }
  result.append(n, at, std::u16string::npos);
  return result;
}

// A zero amount counts as a fee, not as a refund of one.
std::string fee_kind(std::int64_t amount) { return amount > 0 ? "fee_refund" : "fee"; }

}  // namespace

std::string operation_kind(std::int64_t amount, std::u16string_view text) {
  // The bits follow the order of the lists given to `search` below; a list added or moved there
  // needs the same change here.
  enum : std::uint64_t {
    fee_word = 1 << 0,
    explicit_fee = 1 << 1,
    settlement = 1 << 2,
    transfer = 1 << 3,
    owner_move = 1 << 4,
    loan = 1 << 5,
    income = 1 << 6,
    refund_word = 1 << 7,
    expense = 1 << 8,
    refund_text = 1 << 9,
  };
  // Every list at once: one pass over a description however long it is.
  static const KeywordSearch search{as_list(fee_keywords),    as_list(explicit_fee_phrases), settlement_keywords(),
                                    as_list(transfer_keywords), as_list(owner_keywords),     as_list(loan_keywords),
                                    as_list(income_keywords),  as_list(refund_keywords),      as_list(expense_keywords),
                                    as_list(refund_texts)};
  const std::u16string n = without_no_fee_phrases(normalize_text(text));
  const std::uint64_t found = search.lists_in(n);
  const bool fee = (found & fee_word) != 0;
  if (fee && (found & explicit_fee) != 0) return fee_kind(amount);
  if (fee && starts_with_any(n, fee_starts)) return fee_kind(amount);
  // Comes before the plain fee test, so a payout that merely mentions a commission stays a
  // settlement.
  if ((found & settlement) != 0) return "settlement";
  if ((found & transfer) != 0) return "transfer";
  if ((found & owner_move) != 0) return "owner_move";
  if ((found & loan) != 0) return "loan";
  if (amount > 0 && (found & income) != 0) return "income";
  // A fee word in passing decides only now, after income: a positive payment "от клиента" that
  // mentions a commission is income, while a negative row with such a word becomes a fee before
  // refund or expense is considered.
  if (fee) return fee_kind(amount);
  // Needs both a word of returning and a word of selling. It precedes the expense test because
  // "покупк" is in both lists: "возврат за покупку" is a refund.
  if (amount < 0 && (found & refund_text) != 0 && (found & refund_word) != 0) return "refund";
  if (amount < 0 && (found & expense) != 0) return "expense";
  return "unknown";
}

int direction_of(std::u16string_view text) {
  static constexpr Keywords in_words = {u"зачисл", u"входящ", u"приход", u"пополн", u"поступл",
                                        u"credit", u"inflow", u"кіріс",  u"түсім"};
  static constexpr Keywords out_words = {u"списан", u"исходящ", u"расход", u"debit", u"outflow", u"шығыс"};
  static const KeywordSearch search{as_list(in_words), as_list(out_words)};
  const std::u16string n = normalize_text(text);
  // Counts only as the whole text, since the word also names a loan: "погашение кредита" gives 0.
  // "дебет" below is treated the same way.
  if (n == u"кредит") return 1;
  const std::uint64_t found = search.lists_in(n);
  // Incoming words win when a text has both kinds.
  if ((found & 1) != 0) return 1;
  if (n == u"дебет") return -1;
  if ((found & 2) != 0) return -1;
  return 0;
}

std::string payment_channel(std::u16string_view text) {
  // In this order: the first list with a keyword in the text names the channel.
  static constexpr Keywords other_pos = {u"pos другого банк", u"терминал другого банк", u"стороннего банк"};
  // Must stand before the cash list, because "безналичный" and "без наличных" both contain
  // "наличн". It is reported as "card".
  static constexpr Keywords cashless = {u"безнал", u"без налич"};
  static constexpr Keywords cash = {u"наличн", u"қолма қол", u" cash "};
  // The spaces around " red " make it match as a whole word, so "credit" does not trigger it. A
  // word at either edge of the text relies on the padding that padded_normalized adds.
  static constexpr Keywords installment = {u"рассроч", u" red ", u"кредит", u" kredit ", u"бөліп"};
  static constexpr Keywords qr = {u" qr ", u"куар"};
  static constexpr Keywords card = {u"карт",      u" card ",          u"kaspi gold",
                                    u"smart pos", u"удаленная оплата", u"платежи на kaspi"};
  // Last, because "банк" also occurs in texts about cards: "банковская карта" has to give "card".
  static constexpr Keywords bank = {u"банк", u"перевод", u"аударым", u" bank "};
  static const KeywordSearch search{as_list(other_pos),   as_list(cashless), as_list(cash), as_list(installment),
                                    as_list(qr),          as_list(card),     as_list(bank)};
  // Entry i names the channel of list i in `search`, so the two orders must stay the same.
  static constexpr const char* channels[] = {"other_pos", "card", "cash", "installment", "qr", "card", "bank"};
  const std::uint64_t found = search.lists_in(padded_normalized(text));
  for (std::size_t i = 0; i < std::size(channels); ++i) {
    if ((found >> i) & 1) return channels[i];
  }
  return "unknown";
}

bool is_completed_status(std::u16string_view status) {
  // Compared as whole statuses, not as substrings; otherwise "не оплачен" would pass through
  // "оплачен". Finished refunds count as completed too.
  static const std::set<std::u16string_view> completed = {
      u"оплачен",  u"оплачена",  u"оплачено",  u"успешно",     u"успешен",   u"успешная оплата",
      u"оплата прошла успешно",  u"проведен",  u"проведена",   u"проведено", u"операция проведена",
      u"завершен", u"завершена", u"завершено", u"выполнен",    u"выполнена", u"выполнено",
      u"подтвержден", u"подтверждена", u"подтверждено", u"возврат", u"возвращен", u"возвращено",
      u"возврат выполнен", u"төленді", u"төленген", u"сәтті", u"орындалды", u"аяқталды", u"қайтарылды",
      u"success", u"successful", u"succeeded", u"completed", u"approved", u"paid", u"settled", u"refunded"};
  // A row without a status is taken as completed.
  return status.empty() || completed.contains(status);
}

bool is_unconfirmed_status(std::u16string_view text) {
  // Stems found anywhere in the text, with both the joined and the separate spelling of the
  // Russian negations.
  static constexpr Keywords unconfirmed = {
      u"ожида",      u"не оплачен", u"неоплачен",  u"не подтвержд", u"неподтвержд",
      u"не провед",  u"не выполн",  u"неуспеш",    u"не успеш",     u"выставлен",
      u"отклон",     u"отмен",      u"отказ",      u"ошиб",         u"аннулир",
      u"в обработк", u"төленбеген", u"күтіл",      u"бас тарт",     u"қабылданба",
      u"сәтсіз",     u"қате",       u"pending",    u"cancel",       u"fail",
      u"declin",     u"reject",     u"unpaid",     u"unsuccess",    u"not paid",
      u"error"};
  static const KeywordSearch search{as_list(unconfirmed)};
  return search.lists_in(text) != 0;
}

bool is_refund_text(std::u16string_view text) {
  static const KeywordSearch search{as_list(refund_texts)};
  return search.lists_in(text) != 0;
}

SettlementDate settlement_date_of(std::u16string_view description) {
  // Anchored at the end, so the phrase has to stand directly before the date; the leading
  // alternative keeps "за" from matching the tail of a longer word.
  static const platform::Regex sale_date_phrase(u"(?:^| )(?:за(?: дату| день)?|дата продаж[и]?|продажи от)$");
  // Recognises a date that belongs to a contract, invoice or other document, as in "по договору 7
  // от 10.01.2025", with an optional number in between.
  static const platform::Regex document_reference(
      u"(?:договор[ау]?|счет[ау]?|заявк[ае]|акт[ау]?|документ[ау]?)(?: №? ?[\\dа-яa-z-]+)? от$");
  // Sets, so a date repeated in the description counts once.
  std::set<std::string> all_dates;
  std::set<std::string> sale_dates;
  bool document_seen = false;
  std::size_t previous_end = 0;
  for (auto found = find_date(description); found; found = find_date(description, previous_end)) {
    std::string date;
    try {
      // Only the date itself is passed, so a malformed time after it cannot fail the row. With its
      // two separators it is never read as a serial, and the 1904 flag has no effect.
      date = parse_operation_date(description.substr(found->start, found->length), false).date;
    } catch (const std::exception&) {
      // One impossible date, such as "31.02.2025", ends the search and drops the dates already
      // found.
      return {{}, true};
    }
    all_dates.insert(date);
    // Only the words since the previous date are examined, so one phrase cannot vouch for two
    // dates.
    const std::u16string before = normalize_text(description.substr(previous_end, found->start - previous_end));
    if (sale_date_phrase.contains(before)) sale_dates.insert(date);
    if (document_reference.contains(before)) document_seen = true;
    previous_end = found->start + found->length;
  }
  // A single date marked as a sale date wins over any others: "за 15.01.2025 по договору 7 от
  // 10.01.2025" gives 2025-01-15.
  if (sale_dates.size() == 1) return {*sale_dates.begin(), false};
  // An unmarked date is accepted only when it is the sole one and no document reference was seen.
  if (all_dates.size() == 1 && !document_seen) return {*all_dates.begin(), false};
  // Dates that leave the choice open ask for a date; a description without dates gives an empty
  // date and false.
  return {{}, !all_dates.empty()};
}

}  // namespace soleprop
