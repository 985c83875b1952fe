/*
 * Throws with the text already translated, so what() carries the interface language.
 */
#include "core/messages.h"

#include <stdexcept>

namespace soleprop {

void fail(const std::string& message) { throw std::invalid_argument(i18n::translate(message)); }
void fail(const char* message) { throw std::invalid_argument(i18n::translate(message)); }

}  // namespace soleprop
