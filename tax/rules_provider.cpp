/*
 * Picks the rules for a date, testing the provider first because calling an empty std::function
 * throws.
 */
#include "tax/rules_provider.h"

#include "tax/calculation_defaults.h"
#include "tax/payroll_taxes.h"

namespace soleprop {

json provided_rules(const RulesProvider& provider, const std::string& date) {
  return provider ? with_calculation_defaults(provider(date)) : calculation_defaults();
}

}  // namespace soleprop
