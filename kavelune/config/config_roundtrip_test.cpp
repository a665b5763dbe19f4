// Writing a configuration as a TOML value and reading it back gives the same configuration.
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/config/config_fields.h"
#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"
#include "kavelune/config/config_write.h"

namespace kavelune::config {
namespace {

Config round_trip(const Config& config) {
  auto table = serialize_config_toml_value(config);
  EXPECT_TRUE(table) << (table ? "" : table.error().message);
  if (!table) return {};
  // Through the text as well, as a saved layer would go.
  std::ostringstream text;
  text << *table;
  auto read = deserialize_config(testing::parse_toml(text.str()));
  EXPECT_TRUE(read) << (read ? "" : read.error().to_string());
  return read ? *read : Config{};
}

TEST(ConfigRoundTrip, DefaultsReadBackUnchanged) {
  const Config defaults;
  EXPECT_EQ(round_trip(defaults), defaults);
}

TEST(ConfigRoundTrip, EveryFieldChangedReadsBackUnchanged) {
  const Config changed = testing::changed_config();
  EXPECT_EQ(round_trip(changed), changed);
}

// Every field of every record is changed by the fixture, so a field left out of the round trip
// cannot hide behind its default.
bool same_value(const FieldRef& a, const FieldRef& b);

bool all_fields_differ(const RecordDesc& desc, const void* a, const void* b, std::string& where) {
  bool all_differ = true;
  for (const FieldDesc& f : desc.fields) {
    const FieldRef ra = f.ref(const_cast<void*>(a));
    const FieldRef rb = f.ref(const_cast<void*>(b));
    if (const auto* ref = std::get_if<RecordRef>(&ra)) {
      all_differ &= all_fields_differ(*ref->desc, ref->record, std::get<RecordRef>(rb).record, where);
    } else if (same_value(ra, rb)) {
      where += std::string(desc.name) + "." + std::string(f.key) + " ";
      all_differ = false;
    }
  }
  return all_differ;
}

bool same_value(const FieldRef& a, const FieldRef& b) {
  return std::visit(
      [&](auto pa) {
        using T = decltype(pa);
        auto pb = std::get<T>(b);
        if constexpr (std::is_same_v<T, EnumRef>) {
          return *pa.tag == *pb.tag;
        } else if constexpr (std::is_same_v<T, RecordListRef>) {
          return pa.ops->size(pa.list) == pb.ops->size(pb.list);
        } else if constexpr (std::is_same_v<T, RecordRef>) {
          return false;
        } else {
          return *pa == *pb;
        }
      },
      a);
}

TEST(ConfigRoundTrip, FixtureChangesEveryField) {
  const Config defaults;
  const Config changed = testing::changed_config();
  std::string unchanged;
  EXPECT_TRUE(all_fields_differ(record_desc<Config>(), &defaults, &changed, unchanged)) << unchanged;
}

}  // namespace
}  // namespace kavelune::config
