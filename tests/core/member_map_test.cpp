#include "core/member_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/json_parsing.h"
#include "core/json_readers.h"
#include "member_order_checks.h"

namespace soleprop {
namespace {

// The tree-of-nodes record the flat members stand in for.
using tree_json = nlohmann::json;

// Both records go through the same steps and must read, compare and dump alike.
TEST(MemberMap, ReadsEditsAndDumpsAsTheTreeOfNodes) {
  const char* const texts[] = {
      R"({})",
      R"({"z":1,"a":{"y":[1,2,{"q":null,"b":true}],"c":"x"},"m":-2,"é":"ü","B":1,"a0":0})",
      R"({"k":1,"k":2,"b":{"k":3,"k":[4]}})",  // a repeated name keeps its last value
      R"([{"settlement_needs_date":false,"settlement_date":"","account":"KZ"},{"x":{}}])",
  };
  for (const char* text : texts) {
    json flat = json::parse(text);
    tree_json tree = tree_json::parse(text);
    EXPECT_EQ(flat.dump(), tree.dump()) << text;
    json& object = flat.is_array() ? flat[0] : flat;
    tree_json& tree_object = tree.is_array() ? tree[0] : tree;
    for (const char* name : {"m", "aa", "", "zz", "A"}) {
      object[name] = name;
      tree_object[name] = name;
    }
    object.erase("z");
    tree_object.erase("z");
    object.emplace("aa", 5);  // emplace keeps the member that is there
    tree_object.emplace("aa", 5);
    object.erase(object.find("A"));
    tree_object.erase(tree_object.find("A"));
    object.update(json{{"b", 7}, {"0", 8}});
    tree_object.update(tree_json{{"b", 7}, {"0", 8}});
    EXPECT_EQ(flat.dump(2), tree.dump(2)) << text;
    EXPECT_EQ(json::parse(flat.dump()), flat);
    EXPECT_TRUE(object.contains("aa"));
    EXPECT_FALSE(object.contains("z"));
    EXPECT_EQ(object.count("m"), 1u);
  }
}

TEST(MemberMap, BuiltFromListsAndMapsInAnyOrder) {
  const json listed = {{"d", 1}, {"a", 2}, {"d", 3}, {"c", {{"y", 1}, {"x", 2}}}};
  const tree_json tree_listed = {{"d", 1}, {"a", 2}, {"d", 3}, {"c", {{"y", 1}, {"x", 2}}}};
  EXPECT_EQ(listed.dump(), tree_listed.dump());
  const std::map<std::string, int> map = {{"b", 1}, {"a", 2}};
  const json from_map = map;
  EXPECT_EQ(from_map.dump(), R"({"a":2,"b":1})");
  EXPECT_EQ(from_map.get<decltype(map)>(), map);
  json copy = listed;
  EXPECT_EQ(copy, listed);
  copy["e"] = 0;
  EXPECT_NE(copy, listed);
  EXPECT_LT(listed, copy);
  EXPECT_THROW(static_cast<void>(listed.at("zz")), json::out_of_range);
}

// Names of the program's table and names kept as their own text mix in one
// record: the order, look-ups and copies are those of plain texts.
TEST(MemberMap, SharedAndOwnedNamesOrderAndFindAlike) {
  ASSERT_NE(shared_member_name("amount"), nullptr);
  ASSERT_NE(shared_member_name("settlement_needs_date"), nullptr);
  ASSERT_EQ(shared_member_name("amount_"), nullptr);
  ASSERT_EQ(shared_member_name("Дата"), nullptr);
  const char* const names[] = {"amount", "amount_", "amoun", "settlement_needs_date", "settlement_needs_dat", "Дата",
                               "", "account", "b", "z\"q", "settlement_date"};
  json flat = json::object();
  tree_json tree = tree_json::object();
  for (const char* name : names) {
    flat[name] = name;
    tree[name] = name;
  }
  EXPECT_EQ(flat.dump(), tree.dump());
  for (const char* name : names) {
    EXPECT_EQ(flat.at(name), name) << name;
    EXPECT_EQ(flat.find(std::string(name)).key(), name);
    EXPECT_TRUE(flat.contains(std::string_view(name)));
  }
  EXPECT_FALSE(flat.contains("settlement"));
  EXPECT_FALSE(flat.contains("amount\x01"));
  const json copy = flat;
  EXPECT_EQ(copy, flat);
  json::object_t::value_type first = *flat.get_ref<const json::object_t&>().begin();
  EXPECT_EQ(first.first, "");
  MemberName owned("Дата");
  MemberName shared("amount");
  EXPECT_EQ(owned.shared_text(), nullptr);
  EXPECT_EQ(shared.shared_text(), shared_member_name("amount"));
  MemberName moved = std::move(owned);
  EXPECT_EQ(moved, "Дата");
  owned = moved;
  EXPECT_EQ(owned, moved);
  EXPECT_LT(shared, moved);
}

// A look-up starts at the place where the same text was last found in an
// object of the same size: objects of other names, a text rewritten in the
// same buffer, members added and removed between look-ups and names that are
// absent, before the first or after the last, must all still be found or
// missed exactly as the tree of nodes finds them.
TEST(MemberMap, LookUpsFromTheLastPlaceFindWhatTheTreeFinds) {
  const std::vector<std::string> pool = {"", "a", "account", "amount", "b", "date", "kind", "movement", "point",
                                         "zz", "Дата", "amount_", "month_A0", "month_A1", "month_B0"};
  std::mt19937 random(20261217);
  std::vector<json> flats;
  std::vector<tree_json> trees;
  // Objects of five members each, of different names.
  for (int k = 0; k < 40; ++k) {
    json flat = json::object();
    tree_json tree = tree_json::object();
    while (flat.size() < 5) {
      const std::string& name = pool[random() % pool.size()];
      flat[name] = k;
      tree[name] = k;
    }
    flats.push_back(std::move(flat));
    trees.push_back(std::move(tree));
  }
  // One buffer that holds each name in turn: the same address, other texts.
  std::string buffer(16, '\0');
  std::size_t found = 0;
  for (int step = 0; step < 20000; ++step) {
    const std::size_t k = random() % flats.size();
    const std::string& name = pool[random() % pool.size()];
    if (step % 97 == 0) {
      // Members come and go between look-ups.
      if (flats[k].contains(name)) {
        flats[k].erase(name);
        trees[k].erase(name);
      } else {
        flats[k][name] = -1;
        trees[k][name] = -1;
      }
    }
    std::copy(name.begin(), name.end(), buffer.begin());
    const std::string_view in_buffer(buffer.data(), name.size());
    const bool in_tree = trees[k].contains(name);
    const auto& members = flats[k].get_ref<const json::object_t&>();
    const auto at = members.find(in_buffer);
    ASSERT_EQ(at != members.end(), in_tree) << name << " in object " << k << " at step " << step;
    if (in_tree) {
      EXPECT_EQ(at->first, name);
      EXPECT_EQ(at->second, json(trees[k][name].get<int>()));
      ++found;
    }
    ASSERT_EQ(flats[k].contains(name.c_str()), in_tree) << name;
  }
  EXPECT_GT(found, 1000u);
  for (std::size_t k = 0; k < flats.size(); ++k) EXPECT_EQ(flats[k].dump(), trees[k].dump());
}

// A value that counts how often members are moved or copied.
struct Counted {
  static inline std::size_t moves = 0;
  int value = 0;
  Counted(int v = 0) : value(v) {}
  Counted(const Counted& other) : value(other.value) { ++moves; }
  Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++moves;
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    value = other.value;
    ++moves;
    return *this;
  }
};

// Members appended as a text gives them, in any order, come out in the
// order of their names, as the tree orders them, and the last of a repeated
// name stays, as when each is assigned in turn.
TEST(MemberMap, AppendedMembersAreOrderedOnceWithTheLastOfARepeatedName) {
  std::vector<std::string> names = {"amount", "amount_", "Дата", "", "account", "settlement_date", "b", "z"};
  for (int i = 0; i < 300; ++i) names.push_back("n" + std::to_string(i * 7919 % 1000));  // repeats among them
  std::mt19937 random(11);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    MemberMap<std::string, Counted> members;
    std::map<std::string, int> tree;
    for (std::size_t i = 0; i < names.size(); ++i) {
      members.append(names[i], Counted(static_cast<int>(i)));
      tree[names[i]] = static_cast<int>(i);
    }
    members.finish_appending();
    ASSERT_EQ(members.size(), tree.size());
    auto member = members.begin();
    for (const auto& [name, value] : tree) {
      EXPECT_EQ(member->first, name);
      EXPECT_EQ(member->second.value, value) << name;
      EXPECT_EQ(members.find(name), member);
      ++member;
    }
  }
}

// Ordering the members moves each a few times per doubling of their count,
// not once per member added before it: 4,096 names in reverse order would
// take eight million moves added one by one in their places.
TEST(MemberMap, OrderingAppendedMembersIsNotQuadratic) {
  constexpr std::size_t count = 4096;
  for (const bool reverse : {true, false}) {
    MemberMap<std::string, Counted> members;
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t number = reverse ? count - i : i;
      members.append("n" + std::to_string(100000 + number), Counted(static_cast<int>(number)));
    }
    Counted::moves = 0;
    members.finish_appending();
    EXPECT_LE(Counted::moves, reverse ? 4 * count * 12 : 0) << reverse;
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  }
}

// Names that differ only past a common beginning (a byte near the end, the
// eighth or a later one) are ordered by every byte: each is found after the
// ordering, whatever order they were appended in.
TEST(MemberMap, NamesSharingTheirFirstBytesAreEachFoundAfterOrdering) {
  std::vector<std::string> names;
  for (char letter = 'A'; letter <= 'G'; ++letter) {
    for (char digit = '0'; digit <= '9'; ++digit) names.push_back(std::string("month_") + letter + digit);
  }
  for (int i = 0; i < 70; ++i) names.push_back("operation_" + std::to_string(1000 + i * 37 % 70));
  for (int day = 1; day <= 28; ++day) names.push_back("2026-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
  std::mt19937 random(5);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    MemberMap<std::string, Counted> members;
    for (std::size_t i = 0; i < names.size(); ++i) members.append(names[i], Counted(static_cast<int>(i)));
    members.finish_appending();
    ASSERT_EQ(members.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto found = members.find(names[i]);
      ASSERT_NE(found, members.end()) << names[i];
      EXPECT_EQ(found->second.value, static_cast<int>(i)) << names[i];
    }
  }
}

// The parser orders an object whose names are out of order once.
TEST(MemberMap, TheParserOrdersAnObjectOutOfOrderOnce) {
  testing::expect_reversed_members_ordered_once([](const std::string& text) { return parse_json(text); });
}

// A copy of a record is a record of its own: a member read from the
// original, through the program's readers or the JSON library's, stays valid
// and as it was whatever is done to a copy, however the original is read
// meanwhile (the address checker reports a member that went with a copy).
TEST(MemberMap, ACopyIsARecordOfItsOwn) {
  const std::string text = R"({"amount":5,"date":"2026-03-01","description":")" + std::string(40, 'x') +
                           R"(","kind":"income","point":"А"})";
  const std::vector<std::pair<const char*, std::function<void(json&)>>> changes = {
      {"assigned", [](json& r) { r["description"] = "другое"; }},
      {"added in its place", [](json& r) { r["b"] = 1; }},
      {"erased", [](json& r) { r.erase("description"); }},
      {"through at", [](json& r) { r.at("description") = "Б"; }},
      {"through an iterator", [](json& r) { r.find("description").value() = 0; }},
      {"cleared", [](json& r) { r.get_ref<json::object_t&>().clear(); }},
      {"a text rewritten", [](json& r) { r["description"].get_ref<std::string&>()[0] = 'y'; }},
      {"dropped", [](json& r) { r = json(); }},
  };
  for (const auto& [name, change] : changes) {
    json original = json::parse(text);
    const json& reader = original;
    const std::string& described = reader.at("description").get_ref<const std::string&>();
    const std::string& kind = json_text_ref(reader, "kind");
    {
      json copy = original;
      EXPECT_TRUE(reader.contains("point")) << name;
      EXPECT_EQ(reader.value("amount", 0), 5) << name;
      change(copy);
      EXPECT_EQ(described, std::string(40, 'x')) << name;
      EXPECT_EQ(kind, "income") << name;
    }
    EXPECT_EQ(described, std::string(40, 'x')) << name;
    EXPECT_EQ(original.dump(), text) << name;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Adding a member moves the members of the object: a reference to one of them
// held across the addition points into freed memory. Records come from the
// general allocator, so the address checker reports the write through it.
TEST(MemberMapDeathTest, ReferenceHeldAcrossAnAddedMemberIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        json record = json::object();
        json& amount = record["amount"];
        for (const char* name : {"b", "c", "d", "e", "f", "g", "h", "i"}) record[name] = "x";
        amount = 5;
      },
      "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace soleprop
