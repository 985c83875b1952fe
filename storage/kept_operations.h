#pragma once
// What one connection to the book read of its operations, for the next
// readings: the facts of every operation, and the records of those the last
// takings chose, made ready with the key `preparation` (the members of a bank
// copy are set anew at every taking). They are kept while the book shows they
// are still its rows: SQLite's data version tells when another connection
// committed, and then all are read again; this connection's own writes name
// the rows they rewrote or added, and other rows added since are those of a
// larger id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "storage/database.h"
#include "storage/operation_facts.h"

namespace soleprop {

struct Database::KeptOperations {
  bool valid = false;
  std::int64_t data_version = 0;
  bool every_row_stale = false;
  std::vector<std::int64_t> stale;      // rows rewritten or added since they were read
  std::vector<OperationFacts> facts;    // of every operation, by id
  std::vector<json> records;            // beside the facts; null where none is kept
  std::vector<std::size_t> unprepared;  // places of records read whole since the last taking, not made ready
  std::string preparation;
  // The places the last taking gave out, and beside them whether the book
  // keeps each record once it is given back.
  std::vector<std::size_t> taken;
  std::vector<bool> keep_taken;
};

}  // namespace soleprop
