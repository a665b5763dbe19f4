#include "apps/service/rpc_host.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/service/service_testing.h"
#include "kavelune/config/config_registry.h"

namespace kavelune::service {
namespace {

TEST(Capabilities, OneEntryPerRegisteredKeyWithBaselineDefaults) {
  testing::Machine m;
  testing::write_text(m.app() / "data" / "config.toml", "[ui.theme]\nname = \"ocean\"\n");
  auto caps = build_capabilities(m.app() / "data");
  ASSERT_TRUE(caps) << caps.error().message;
  EXPECT_EQ((*caps)["appVersion"], "0.110.3");
  const auto& keys = (*caps)["configKeys"];
  const auto registry = config::config_key_registry();
  ASSERT_EQ(keys.size(), registry.size());
  size_t enums = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i]["key"], registry[i].key);
    const bool is_enum = registry[i].kind == config::ConfigValueKind::enum_;
    EXPECT_EQ(keys[i].contains("values"), is_enum) << registry[i].key;
    enums += is_enum;
    if (registry[i].key == "ui.theme.name") {
      EXPECT_EQ(keys[i]["default"], "ocean");
    }
  }
  EXPECT_GT(enums, 0u);
  // A key whose value is a whole table keeps it as its default.
  for (const auto& k : keys) {
    if (k["type"] == "map" && k["key"] == "input.punct.custom_mappings") {
      EXPECT_TRUE(k["default"].is_object()) << k;
    }
  }
}

// A minimal sfnt file with one naming table holding the given (platform, language, id, text)
// records, written as UTF-16BE.
std::string font_with_names(const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, std::u16string>>& names) {
  auto be16 = [](std::string& s, uint32_t v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
  };
  auto be32 = [&](std::string& s, uint32_t v) {
    be16(s, v >> 16);
    be16(s, v & 0xFFFF);
  };
  std::string strings, table;
  be16(table, 0);
  be16(table, static_cast<uint32_t>(names.size()));
  be16(table, static_cast<uint32_t>(6 + 12 * names.size()));
  for (const auto& [platform, language, id, text] : names) {
    be16(table, platform);
    be16(table, platform == 3 ? 1 : 0);
    be16(table, language);
    be16(table, id);
    be16(table, static_cast<uint32_t>(text.size() * 2));
    be16(table, static_cast<uint32_t>(strings.size()));
    for (char16_t c : text) be16(strings, c);
  }
  table += strings;
  std::string file;
  be32(file, 0x00010000);
  be16(file, 1);
  be16(file, 16);
  be16(file, 0);
  be16(file, 0);
  file += "name";
  be32(file, 0);
  be32(file, 12 + 16);
  be32(file, static_cast<uint32_t>(table.size()));
  return file + table;
}

TEST(FontFamilies, EnglishFamilyWithChineseDisplayNameOneEntryPerFamily) {
  kavelune::testing::TempDir dir;
  testing::write_text(dir / "b_bold.ttf", font_with_names({{3, 0x0804, 1, u"思源黑体"}, {3, 0x0409, 1, u"Source Han Sans"}}));
  testing::write_text(dir / "a_regular.ttf", font_with_names({{3, 0x0409, 1, u"Source Han Sans"}, {3, 0x0804, 1, u"思源黑体"}}));
  testing::write_text(dir / "c.ttf", font_with_names({{3, 0x0409, 1, u"Arial"}, {3, 0x0409, 2, u"Regular"}}));
  testing::write_text(dir / "notes.txt", "not a font");
  testing::write_text(dir / "broken.ttf", font_with_names({{3, 0x0409, 1, u"Gone"}}).substr(0, 30));
  const auto fonts = list_font_families_in({dir.path(), dir / "missing"});
  EXPECT_EQ(fonts, (std::vector<FontFamily>{{"Arial", "Arial"}, {"Source Han Sans", "思源黑体"}}));
}

}  // namespace
}  // namespace kavelune::service
