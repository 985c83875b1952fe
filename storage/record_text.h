#pragma once
// The compact JSON text in which the book stores a record, byte for byte what
// the JSON library's dump() writes (no white space, members in their sorted
// order, UTF-8 unescaped), written straight into a buffer the caller keeps.
#include <string>

#include "core/json.h"

namespace soleprop {

// Replaces `text` with the stored text of `record`. A record the library must
// refuse (a text that is not valid UTF-8) fails with the library's own error.
void write_record_text(const json& record, std::string& text);

}  // namespace soleprop
