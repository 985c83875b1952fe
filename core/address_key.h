#pragma once
// Addresses compared as people write them: «г. Алматы, ул. Абая, д. 1» and
// «АЛМАТЫ АБАЯ 1» are one address, «ул. Абая 1» and «ул. Абая 10» are two.
#include <string>
#include <string_view>

namespace soleprop {

// The words and numbers of an address (UTF-8), lower case, with «ё» as «е»,
// joined by single blanks. Punctuation and blanks between them do not count,
// nor do the words that only say what follows (город, улица, проспект,
// микрорайон, дом, квартира, офис and their short forms, in Russian and
// Kazakh). A house or flat number is kept whole: «12/1», «12-3» and «12а»
// (also written «12-а») stay one word each. Empty for a text with no word or
// number, or that is not UTF-8.
std::string address_key(std::string_view address);

// Two texts that are one non-empty address.
bool same_address(std::string_view a, std::string_view b);

}  // namespace soleprop
