/*
 * Checks the key questions against key tables compiled from small configs, and the separator
 * question against an engine manager running over schemes written to a data folder. The
 * table-driven tests run rows of inputs and expected answers through the functions, with a label
 * or the inputs in the failure message. Bindings that a test doesn't set come from a
 * default-constructed config, so a change to those defaults can break expectations here. The
 * double-pinyin check needs a layout file found through an environment variable and is skipped
 * without it.
 */
#include "kavelune/coordinator/key_classify.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/engine/mixed/mixed_build.h"

namespace kavelune::coordinator {
namespace {

namespace fs = std::filesystem;

// Goes through the real compile step, so the tests also depend on the order and the contents of
// the rows it produces.
ConfigBundle bundle_of(const config::Config& config) { return compile_config_bundle(config, {}); }

bridge::KeyEvent key(uint32_t vk, uint32_t modifiers = 0) { return {.vk = vk, .modifiers = modifiers}; }

TEST(ClassifyNavKey, FirstRowOfTheKeyDecides) {
  config::Config config;
  // Gives the test a cancel key (End, 0x23) and a binding that exists only with Shift (Home,
  // 0x24). The Tab, arrow, paging and minus rows come from the defaults.
  config.keys.session_actions = {{"end", "cancel"}, {"shift+home", "page_next"}};
  const ConfigBundle b = bundle_of(config);
  const NavContext idle{};
  const NavContext listing{.has_candidates = true, .has_input = true};
  const NavContext flipped{.has_candidates = true, .has_input = true, .list_flipped = true};
  // Input without candidates tells the two conditions apart: Cancel has to work here while paging
  // has to be refused.
  const NavContext typed_only{.has_candidates = false, .has_input = true};
  struct Case {
    const char* what;
    bridge::KeyEvent event;
    bool symbols;
    NavContext context;
    NavStep want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"tab", key(9), true, listing, NavStep::HighlightNext},
           {"shift+tab", key(9, kModShift), true, listing, NavStep::HighlightPrevious},
           {"up", key(0x26), true, listing, NavStep::HighlightPrevious},
           {"up, list flipped", key(0x26), true, flipped, NavStep::HighlightNext},
           {"down, list flipped", key(0x28), true, flipped, NavStep::HighlightPrevious},
           {"pageup", key(0x21), true, listing, NavStep::PagePrevious},
           {"pagedown", key(0x22), true, listing, NavStep::PageNext},
           {"pagedown without candidates", key(0x22), true, typed_only, NavStep::NotMine},
           {"minus", key(0xBD), true, listing, NavStep::PagePrevious},
           {"minus, symbol rows passed over", key(0xBD), false, listing, NavStep::NotMine},
           {"shift+minus has no row", key(0xBD, kModShift), true, listing, NavStep::NotMine},
           {"semicolon selects, not navigates", key(0xBA), true, listing, NavStep::NotMine},
           {"home without shift: the row needs shift", key(0x24), true, listing, NavStep::NotMine},
           {"shift+home", key(0x24, kModShift), true, listing, NavStep::PageNext},
           {"cancel with input", key(0x23), true, typed_only, NavStep::Cancel},
           {"cancel with nothing to cancel", key(0x23), true, idle, NavStep::NotMine},
           {"unbound key", key('A'), true, listing, NavStep::NotMine},
       }) {
    EXPECT_EQ(classify_nav_key(b, c.event, c.symbols, c.context), c.want) << c.what;
  }
}

TEST(ClassifyNavKey, AnotherActionOnTheFirstRowEndsTheSearch) {
  config::Config config;
  // The capital "T" comes before the small "t" in byte order, which is what puts this row first.
  config.keys.session_actions = {{"Tab", "select_char:1"}};  // sorts before the group's "tab"
  const ConfigBundle b = bundle_of(config);
  // The select_char action lies outside the navigation range, so the answer is NotMine although a
  // later row binds the same key to a highlight move.
  EXPECT_EQ(classify_nav_key(b, key(9), true, {.has_candidates = true, .has_input = true}), NavStep::NotMine);
  // The same first row answers here: select_char:1 is row 0.
  EXPECT_EQ(select_key_index(b, 9), 0u);
}

TEST(SelectKeys, RowsByKindAndShift) {
  config::Config config;
  config.keys.select_char_keys = {"brackets"};
  // Shift+slash is there to be ignored, as the select lookups consider unshifted rows only.
  // Comma's +4 has to come out as index 3.
  config.keys.session_actions = {{"shift+slash", "select_char:3"}, {"comma", "select_candidate:+4"}};
  const ConfigBundle b = bundle_of(config);
  EXPECT_EQ(select_key_index(b, 0xDB), 0u);
  EXPECT_EQ(select_key_index(b, 0xDD), 1u);
  EXPECT_EQ(select_key_index(b, 0xBF), std::nullopt) << "only unshifted rows";
  EXPECT_EQ(select_key_index(b, 0xBA), std::nullopt) << "a select_candidate row";
  // Semicolon and quote aren't bound in this test; their rows come from the default select key
  // groups and stand for the second and third candidates.
  EXPECT_EQ(lookup_compiled_key(b, 0xBA), 1u);
  EXPECT_EQ(lookup_compiled_key(b, 0xDE), 2u);
  EXPECT_EQ(lookup_compiled_key(b, 0xBC), 3u);
  // The bracket has an unshifted row, but of the select_char kind, so the candidate lookup has to
  // refuse it.
  EXPECT_EQ(lookup_compiled_key(b, 0xDB), std::nullopt);
}

TEST(KeyCharacters, UsLayout) {
  using C = std::optional<char32_t>;
  // An empty `{}` in the rows below means that no character is expected. Keeping the three answers
  // side by side shows where the functions part: key 96 is '0' for key_char alone, and the space
  // key likewise has a character only there.
  struct Case {
    uint32_t vk;
    bool shift;
    C oem, vk_char, key_char_flag;
  };
  // key_char is asked with the flag equal to `shift` here.
  for (const Case& c : std::initializer_list<Case>{
           {'A', false, {}, 'a', 'a'},
           {'Z', true, {}, 'Z', 'Z'},
           {'0', false, '0', '0', '0'},
           {'2', true, '@', '@', '@'},
           {'0', true, ')', ')', ')'},
           {186, false, ';', ';', ';'},
           {186, true, ':', ':', ':'},
           {192, false, '`', '`', '`'},
           {220, true, '|', '|', '|'},
           {222, false, '\'', '\'', '\''},
           {222, true, '"', '"', '"'},
           {32, false, {}, {}, ' '},
           {96, false, {}, {}, '0'},
           {105, true, {}, {}, '9'},
           {106, false, {}, {}, '*'},
           {108, false, {}, {}, {}},
           {111, false, {}, {}, '/'},
           {0x70, false, {}, {}, {}},
       }) {
    EXPECT_EQ(oem_key_char(c.vk, c.shift), c.oem) << c.vk << " " << c.shift;
    EXPECT_EQ(vk_to_char(c.vk, c.shift), c.vk_char) << c.vk << " " << c.shift;
    // The row for key 105 with the flag set still expects '9', because the keypad fallback doesn't
    // look at the flag.
    EXPECT_EQ(key_char(c.vk, c.shift), c.key_char_flag) << c.vk << " " << c.shift;
  }
  // Key 96 would give '0' by itself, so 'x' proves that a character passed in wins over the
  // keypad.
  EXPECT_EQ(url_key_char(U'x', 96), U'x');
  EXPECT_EQ(url_key_char(std::nullopt, 107), '+');
  EXPECT_EQ(url_key_char(std::nullopt, 108), std::nullopt);
  EXPECT_EQ(keypad_char(110), '.');
}

TEST(CodeCharacters, LeadingSetWithoutCompositionInputSetWithIt) {
  // The first argument is the input set and the second the leading set. That leaves 'z', ';' and
  // '1' valid only while composing, which the pairs of checks below rely on.
  const auto chars = config::CodeCharset::resolve("a-z;1", "a-y", "test");
  EXPECT_TRUE(accepts_letter(&chars, false, U'a'));
  EXPECT_FALSE(accepts_letter(&chars, false, U'z'));
  EXPECT_TRUE(accepts_letter(&chars, true, U'z'));
  // The letter é is above 127 and is turned down before the table is looked at.
  EXPECT_FALSE(accepts_letter(&chars, true, U'é'));
  // Without a table the range a to z applies whether or not something is composed, so 'z' passes
  // and ';' doesn't.
  EXPECT_TRUE(accepts_letter(nullptr, false, U'z'));
  EXPECT_FALSE(accepts_letter(nullptr, true, U';'));

  EXPECT_EQ(code_char_of_key(true, &chars, true, 186, 0), ';');
  EXPECT_EQ(code_char_of_key(true, &chars, false, 186, 0), std::nullopt) << "not a leading character";
  EXPECT_EQ(code_char_of_key(true, &chars, true, '1', 0), '1');
  EXPECT_EQ(code_char_of_key(true, &chars, true, '1', kModShift), std::nullopt) << "shift+1 is !";
  EXPECT_EQ(code_char_of_key(true, &chars, true, 186, kModCtrl), std::nullopt);
  EXPECT_EQ(code_char_of_key(true, &chars, true, 'A', 0), std::nullopt) << "letters go the letter road";
  // This line and the next take away the table and the engine in turn; the same key was accepted
  // above with both present, so each is shown to be required.
  EXPECT_EQ(code_char_of_key(true, nullptr, true, 186, 0), std::nullopt);
  EXPECT_EQ(code_char_of_key(false, &chars, true, 186, 0), std::nullopt);
}

TEST(IsUrlPrefix, ExactMatchesOnly) {
  config::Config config;
  config.input.url.prefixes = {"www.", "http:"};
  EXPECT_TRUE(is_url_prefix(config, "www."));
  EXPECT_FALSE(is_url_prefix(config, "WWW."));
  // A shorter text isn't enough: the final dot has to be there.
  EXPECT_FALSE(is_url_prefix(config, "www"));
}

// A full-pinyin, a double-pinyin and a code-table scheme over the real engines.
struct SchemeFolder : engine::testing::DataFolder {
  // As a member of the derived struct it is destroyed before the DataFolder base, whose settings
  // and resource path it was built with.
  std::unique_ptr<engine::EngineManager> engines;
  // Tells the test whether the double-pinyin layout was put in place, so it can skip that part
  // instead of failing.
  bool have_layout = false;
  explicit SchemeFolder(std::string_view active) {
    write_file("py.dict.yaml", "---\nname: py\nversion: \"1\"\nsort: by_weight\n...\n你\tni\t500\n好\thao\t400\n");
    write_file("wb.dict.yaml", "---\nname: wb\nversion: \"1\"\n...\n工\ta\t100\n");
    const std::string pinyin = "[engine]\ntype = \"pinyin\"\n\n[[dictionaries]]\nid = \"main\"\npath = \"py.dict.yaml\"\n"
                               "type = \"rime_pinyin\"\ndefault = true\n";
    write_scheme("py", "[schema]\nid = \"py\"\nname = \"p\"\n\n" + pinyin);
    // Uses the same dictionary as "py" and differs in its engine setting, so a different answer
    // comes from the double-pinyin layout and not from the words.
    write_scheme("sp", "[schema]\nid = \"sp\"\nname = \"s\"\n\n" + pinyin + "\n[engine.pinyin]\nscheme = \"shuangpin\"\n");
    write_scheme("wb", "[schema]\nid = \"wb\"\nname = \"w\"\n\n[engine]\ntype = \"codetable\"\n\n[[dictionaries]]\n"
                       "id = \"main\"\npath = \"wb.dict.yaml\"\ndefault = true\n");
    // The layout is copied from the test data root. With the variable set but the file absent,
    // copy_file throws and the test fails instead of being skipped.
    if (const char* root = std::getenv("KV_TEST_DATA")) {
      fs::create_directories(resource / "schemas" / "shuangpin");
      fs::copy_file(fs::path(root) / "data/schemas/shuangpin/xiaohe.toml", resource / "schemas/shuangpin/xiaohe.toml");
      have_layout = true;
    }
    settings.active = std::string(active);
    settings.available = {"py", "sp", "wb"};
    // Built last, once the scheme files, the layout and the settings are in place.
    engines = std::make_unique<engine::EngineManager>(settings, resource, nullptr, engine::mixed::engine_build_hooks());
  }
};

TEST(IsSeparatorKey, BySettingEngineAndLayout) {
  SchemeFolder f("py");
  // Kind 0 is pinyin. With another engine active every answer below would be false and the cases
  // would prove nothing, so the test stops here.
  ASSERT_EQ(f.engines->current_engine_kind(), 0);
  struct Case {
    std::string separator;
    bool quote_selects;  // the key table binds the quote key to select_candidate
    bool backtick, quote;
  };
  // The "quote" case keeps the quote key bound to a candidate and still expects it to be the
  // separator: an explicit setting ignores the key table. The two "auto" cases differ in that
  // binding alone, and the separator moves from quote to backtick.
  for (const Case& c : std::initializer_list<Case>{{"backtick", false, true, false},
                                                   {"quote", true, false, true},
                                                   {"none", false, false, false},
                                                   {"auto", false, false, true},
                                                   {"auto", true, true, false}}) {
    config::Config config;
    config.schema.pinyin.separator = c.separator;
    // The default groups bind the quote key, so emptying them is what frees it.
    if (!c.quote_selects) config.keys.select_key_groups.clear();
    const ConfigBundle b = bundle_of(config);
    EXPECT_EQ(is_separator_key(*f.engines, b, 192), c.backtick) << c.separator << " " << c.quote_selects;
    EXPECT_EQ(is_separator_key(*f.engines, b, 222), c.quote) << c.separator << " " << c.quote_selects;
    // Semicolon is neither of the two possible keys, so it has to be refused under every setting.
    EXPECT_FALSE(is_separator_key(*f.engines, b, 0xBA));
  }

  config::Config quote;
  quote.schema.pinyin.separator = "quote";
  // The separator is fixed to "quote" and this bundle is used for all the checks that follow, so
  // the answers can change only with the active scheme.
  const ConfigBundle b = bundle_of(quote);
  ASSERT_TRUE(f.engines->switch_schema("wb"));
  EXPECT_FALSE(is_separator_key(*f.engines, b, 222)) << "a code-table scheme has no separator";
  // The skip leaves the test at this point, after the setting and code-table checks have run.
  if (!f.have_layout) GTEST_SKIP() << "KV_TEST_DATA is not set";
  ASSERT_TRUE(f.engines->switch_schema("sp"));
  EXPECT_FALSE(is_separator_key(*f.engines, b, 222)) << "double pinyin has no separator";
  // Switching back after double pinyin matters: a layout remembered from "sp" would make the
  // answer for "py" false.
  ASSERT_TRUE(f.engines->switch_schema("py"));
  EXPECT_TRUE(is_separator_key(*f.engines, b, 222)) << "the layout cache follows the active scheme";
}

}  // namespace
}  // namespace kavelune::coordinator
