#pragma once
// The rules that turn an editor payload or an imported statement row into the
// one operation record the book stores, two readers of stored operations, and
// the place a point text stands for.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "core/json.h"

namespace soleprop {

// The 19-key operation record. `import_row` is null for a payload of the
// operation editor and the statement row for an imported row: an imported
// amount keeps the statement's sign, its fee, line and settlement flag come
// from the row. Throws std::runtime_error with a translated message.
json normalize_operation(const json& payload, const json& import_row);

// The sales day a settlement counts on: its settlement date, else the empty
// text while the payout still waits for one, else its movement date.
std::string settlement_day(const json& operation);

// Whether an operation whose bank copy still waits for the user's choice lies
// in [from, to] by any of its dates or its expense period.
bool touches_period(const json& operation, const std::string& from, const std::string& to);

// The places of the requisites (the settings' "profile" and "points"), which
// rows and operations may name by their address as well as by their name: the
// proprietor's own place (the activity address) is the main point, under its
// name as operations store it (empty when the requisites name none), and each
// sales point is itself. Addresses are compared as people write them
// (address_key); one that two places with different names share, or that is
// no place's, names no place.
class KnownPlaces {
 public:
  explicit KnownPlaces(const json& settings);

  // The name of the place whose address `point` is; null when the text is a
  // place's name itself or no known place's address, and so stays the point.
  const std::string* place_at(const std::string& point);
  // Sets the point of every operation that names a place by its address to
  // that place's name; of those at places [first, last) alone.
  void name_places(json& operations);
  void name_places(json& operations, std::size_t first, std::size_t last);

 private:
  void add_place(const std::string& name, const json& requisites);
  void add_address(const std::string& key, const std::string& name);

  std::set<std::string, std::less<>> names_;
  // address key -> the place's name; null for a key two places share
  std::map<std::string, const std::string*, std::less<>> by_address_;
  std::unordered_map<std::string, const std::string*> seen_;  // point text -> place_at's answer
};

}  // namespace soleprop
