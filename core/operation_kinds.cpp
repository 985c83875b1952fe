/*
 * Keeps the labels as JSON objects whose keys are also the accepted values, so adding a label
 * makes its key valid for normalize_operation as well.
 */
#include "core/operation_kinds.h"

namespace soleprop {

// Kinds named in signed_by_kind get their sign there; a new kind missing from its lists keeps the
// sign as typed.
const json kind_labels = {
    {"income", "Доход"},
    {"expense", "Расход"},
    {"refund", "Возврат покупателю"},
    {"fee", "Комиссия"},
    {"fee_refund", "Возврат комиссии"},
    {"settlement", "Зачисление от POS"},
    {"transfer", "Перевод между кассой и счётом"},
    {"owner_move", "Личные средства ИП"},
    {"payroll_payment", "Выплата зарплаты"},
    {"tax_payment", "Уплата налога или взноса"},
    {"loan", "Основной долг"},
    {"cost", "Себестоимость продаж"},
    {"unknown", "Уточнить назначение"},
};

const json channel_labels = {
    {"bank", "Счёт"},
    {"cash", "Наличные"},
    {"qr", "Kaspi QR"},
    {"card", "Карта"},
    {"installment", "Рассрочка / кредит"},
    {"other_pos", "POS другого банка"},
    {"unknown", "Канал не определён"},
};

bool is_operation_kind(std::string_view kind) { return kind_labels.contains(kind); }
bool is_payment_channel(std::string_view channel) { return channel_labels.contains(channel); }

}  // namespace soleprop
