/*
 * Supplies a complete set of built-in rates and limits as one JSON object, with amounts and
 * multiples as integers and percentages as texts.
 */
#include "tax/calculation_defaults.h"

namespace soleprop {

json calculation_defaults() {
  // Fractional values are texts so that they can be parsed as exact decimals, with no binary
  // rounding. The six ep_share_ values add up to exactly 100, so changing one means adjusting
  // another.
  return json{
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
}

}  // namespace soleprop
