/*
 * Runs the control router against two temporary folders, a fake host and a hub that records
 * events. The fixture's `call` names the folders explicitly, so the configuration of the machine
 * running the tests is not involved; one test sends whole request bodies through answer_request
 * instead. Besides the answers, the tests check what a call leaves behind: the text of the user's
 * file, the number of reloads and the events published.
 */
#include "kavelune/rpc/control_router.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/rpc/request.h"
#include "kavelune/rpc/rpc_testing.h"

namespace kavelune::rpc {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for each test, so each one starts with its own folders, no
// config.toml in the user's folder, and a fresh host and hub.
struct DispatchFixture : ::testing::Test {
  kavelune::testing::TempDir system_dir;
  kavelune::testing::TempDir user_dir;
  std::shared_ptr<testing::FakeHost> host = std::make_shared<testing::FakeHost>();
  std::shared_ptr<testing::RecordingHub> hub = std::make_shared<testing::RecordingHub>();
  // Refers to the same host and hub as the two members above, so a test can change the host's
  // behaviour or clear the events after the state is set up.
  ControlServerState state;

  DispatchFixture() {
    state.host = host;
    state.events = hub;
    state.variant = "release";
    // EXPECT rather than ASSERT, because ASSERT returns from the function and GoogleTest does not
    // allow that in a constructor.
    EXPECT_TRUE(replace_file(system_dir / "config.toml", "[schema]\nactive = \"pinyin\"\n"));
  }
  config::ConfigFolders folders() const { return {system_dir.path(), user_dir.path()}; }
  Result<json> call(std::string_view method, const json& params = nullptr) {
    return dispatch_request(state, folders(), method, params);
  }
  // A missing file reads as empty text, so a check that some word is absent passes without a file
  // too. It proves something only next to a check that the file was written.
  std::string user_file() {
    auto text = read_file(user_dir / "config.toml");
    return text ? *text : std::string();
  }
};

TEST_F(DispatchFixture, GetItemFollowsTheRegisteredKeyThroughTheLayers) {
  EXPECT_EQ(call("config.getItem", {{"key", "schema.active"}}).value(), json({{"key", "schema.active"}, {"value", "pinyin"}}));
  struct Case {
    json params;
    std::string error;
  };
  // No parameters, an array and a key that is not a string are all reported as a missing key; only
  // a string gets as far as the registry.
  for (const Case& c : std::initializer_list<Case>{{nullptr, "invalid_params: key missing"},
                                                   {json::array({"schema.active"}), "invalid_params: key missing"},
                                                   {{{"key", 5}}, "invalid_params: key missing"},
                                                   {{{"key", "no.such"}}, "invalid_config: 键 'no.such' 未登记"}}) {
    auto r = call("config.getItem", c.params);
    ASSERT_FALSE(r) << c.params;
    EXPECT_EQ(r.error().message, c.error) << c.params;
  }
}

// An error answer quotes an excerpt of what the request sent, cut at a character: a megabyte of
// key, method name or id never comes back whole, neither from the router, the request reader nor
// the host behind it.
TEST_F(DispatchFixture, ErrorAnswersQuoteAnExcerptOfTheRequest) {
  // The character takes three bytes, so the loop stops at 1048578, the first multiple of three
  // that is not below 1048576. A cut at a fixed byte count could fall inside a character.
  std::string han;
  while (han.size() < (1u << 20)) han += "键";
  const std::string many(1u << 20, 'x');
  struct Case {
    const char* what;
    std::string body;
    bool with_host;
    std::string starts;
    std::string ends;
  };
  // The last body is written by hand, as its id is a text where a number belongs. The reported
  // column is that of the id's closing quote: 32 bytes come before the long text, so the quote is
  // byte 1048578 + 33 = 1048611.
  const Case cases[] = {
      {"a key of a megabyte", encode_request(1, "config.getItem", {{"key", "a" + han}}), true, "invalid_config: 键 'a键键",
       "键…' 未登记"},
      {"a method name the router does not know", encode_request(2, many, nullptr), false, "unknown method: xxx", "x…"},
      {"a method name the host does not know", encode_request(3, many, nullptr), true, "unknown method: xxx", "x…"},
      {"an id that is a long text", R"({"version":1,"method":"x","id":")" + han + "\"}", true,
       "invalid request: invalid type: string \"键键", "\", expected u64 at line 1 column " + std::to_string(han.size() + 33)},
  };
  for (const Case& c : cases) {
    // A default state has no host, so the router itself has to refuse the unknown name.
    ControlServerState alone;
    const std::string answer = answer_request(c.with_host ? state : alone, c.body);
    // The 64 bytes leave room for the JSON around the error text, which is itself held to
    // kMaxErrorText.
    EXPECT_LE(answer.size(), kMaxErrorText + 64) << c.what;
    // Fails if the excerpt was cut in the middle of a character.
    EXPECT_TRUE(is_valid_utf8(answer)) << c.what;
    auto response = parse_response(answer);
    ASSERT_TRUE(response && response->error) << c.what;
    EXPECT_TRUE(response->error->starts_with(c.starts)) << c.what << ": " << response->error->substr(0, 80);
    EXPECT_TRUE(response->error->ends_with(c.ends)) << c.what << ": " << response->error->substr(response->error->size() - 80);
  }
}

// The answers are kept between calls: every edit of a layer file, of any size and however soon
// after the last, is in the next answer of both readers, as a fresh load would give it.
TEST_F(DispatchFixture, GetItemAndGetSeeEveryEditOfTheLayerFiles) {
  // Asks the router again at each use, so it shows the files as they are at that moment.
  const auto item = [&] { return call("config.getItem", {{"key", "ui.candidate.per_page"}}).value()["value"]; };
  // Taken while the user's folder has no file yet: this is the value to expect whenever the user's
  // layer does not count.
  const json defaults = item();
  struct Case {
    std::optional<std::string> user_text;  // none: the user's file removed
    json want;
  };
  // Going from 6 to 7 leaves the file's size unchanged, so a kept answer compared by size would
  // still say 6. The repeated 7 can be served from the kept answer. The line without a value is
  // not valid TOML: the user's layer then drops out and the default comes back, without an error.
  for (const Case& c : std::initializer_list<Case>{{"[ui.candidate]\nper_page = 6\n", 6},
                                                   {"[ui.candidate]\nper_page = 7\n", 7},  // same size
                                                   {"[ui.candidate]\nper_page = 7\n", 7},
                                                   {"[ui.candidate]\nper_page = \n", defaults},  // invalid: skipped
                                                   {std::nullopt, defaults},
                                                   {"[ui.candidate]\nper_page = 8\n", 8}}) {
    if (c.user_text) {
      ASSERT_TRUE(replace_file(user_dir / "config.toml", *c.user_text));
    } else {
      std::filesystem::remove(user_dir / "config.toml");
    }
    const std::string shown = c.user_text.value_or("(removed)");
    EXPECT_EQ(item(), c.want) << shown;
    EXPECT_EQ(call("config.get").value()["ui"]["candidate"]["per_page"], c.want) << shown;
    // The system layer has to show through at each step, also while the user's file is broken or
    // gone.
    EXPECT_EQ(call("config.getItem", {{"key", "schema.active"}}).value()["value"], "pinyin") << shown;
  }
  // An edit of the other layer has to be noticed as well. The user's file sets only per_page here,
  // so nothing hides the new schema.
  ASSERT_TRUE(replace_file(system_dir / "config.toml", "[schema]\nactive = \"wubi86\"\n"));
  EXPECT_EQ(call("config.getItem", {{"key", "schema.active"}}).value()["value"], "wubi86");
}

TEST_F(DispatchFixture, SetItemsSavesTheValidItemsOnceThenReloadsAndPublishes) {
  auto r = call("config.setItems",
                {{"items", json::array({{{"key", "ui.candidate.per_page"}, {"value", 9}},
                                        {{"key", "ui.candidate.per_page"}},  // no value: null
                                        {{"key", "no.such"}, {"value", 1}},
                                        {{"key", "input.url.candidate_layout"}, {"value", "diagonal"}},
                                        {{"key", "schema.active"}, {"value", "pinyin"}}})}});  // the baseline's value
  // The call succeeds although three of its five items are refused: one without a value, one
  // unregistered key and one value outside the enum's choices. The two others make up `applied`.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["applied"], 2);
  EXPECT_EQ((*r)["needsRestart"], false);
  ASSERT_EQ((*r)["skipped"].size(), 3u);
  // The same key was set to 9 by the item before. Skipping this one does not undo that, as the
  // file check below shows.
  EXPECT_EQ((*r)["skipped"][0], json({{"key", "ui.candidate.per_page"}, {"reason", "不支持 null 配置值"}}));
  EXPECT_EQ((*r)["skipped"][1]["key"], "no.such");
  EXPECT_EQ((*r)["skipped"][1]["reason"], "未登记的配置键");
  EXPECT_EQ((*r)["skipped"][2]["key"], "input.url.candidate_layout");
  // One reload for the whole batch, not one for each saved item.
  EXPECT_EQ(host->reloads, 1);
  EXPECT_NE(user_file().find("per_page = 9"), std::string::npos) << user_file();
  EXPECT_EQ(user_file().find("active"), std::string::npos) << user_file();  // equal to the baseline: not kept
  ASSERT_EQ(hub->events.size(), 1u);  // no change hook is installed here; the method's own event
  EXPECT_EQ(hub->events[0].second, json({{"needsRestart", false}, {"reason", "setItems"}}));
}

TEST_F(DispatchFixture, ARefusedSaveWritesNothingAndNeitherReloadsNorPublishes) {
  // A first save gives the user's file some content, so that `before` can show an unwanted write
  // as well as a lost one.
  ASSERT_TRUE(call("config.setItems", {{"items", json::array({{{"key", "ui.candidate.per_page"}, {"value", 6}}})}}));
  const std::string before = user_file();
  // Clears the traces of that first save; from here on any reload or event comes from the refused
  // calls.
  host->reloads = 0;
  hub->events.clear();
  // The second item would make the configuration unloadable: neither item is written.
  auto r = call("config.setItems", {{"items", json::array({{{"key", "ui.candidate.per_page_extended"}, {"value", 9}},
                                                           {{"key", "ui.candidate.per_page"}, {"value", -1}}})}});
  // The -1 has a valid type and is refused only by the save, so the call fails as a whole instead
  // of listing the item as skipped.
  ASSERT_FALSE(r);
  EXPECT_EQ(user_file(), before);
  EXPECT_EQ(host->reloads, 0);
  EXPECT_TRUE(hub->events.empty());
  // An item without a key fails the whole call before anything is written.
  auto no_key = call("config.setItems", {{"items", json::array({{{"key", "ui.candidate.per_page"}, {"value", 5}}, {{"value", 1}}})}});
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().message, "invalid_params: item.key missing");
  // The first item of that call was valid, yet its 5 is not in the file: the loop stopped at the
  // second item before anything was saved.
  EXPECT_EQ(user_file(), before);
  EXPECT_EQ(call("config.setItems", json::object()).error().message, "invalid_params: items missing");
}

TEST_F(DispatchFixture, ReloadReallyReloadsAndAFailedReloadIsAnError) {
  EXPECT_EQ(call("config.reload").value(), json({{"ok", true}}));
  EXPECT_EQ(host->reloads, 1);
  ASSERT_EQ(hub->events.size(), 1u);
  EXPECT_EQ(hub->events[0].second, json({{"reason", "reload"}}));
  // From here the fake host reports that the running configuration was kept.
  host->reload_fails = true;
  EXPECT_FALSE(call("config.reload"));
  // Still the one event of the successful reload.
  EXPECT_EQ(hub->events.size(), 1u);
}

TEST_F(DispatchFixture, SchemaListsEveryRegisteredKeyWithOptionsOnEnumsOnly) {
  auto r = call("config.schema");
  ASSERT_TRUE(r);
  const json& fields = (*r)["fields"];
  ASSERT_EQ(fields.size(), config::config_key_registry().size());
  // Checks both directions: an enum without options fails, and so does another type that has them.
  for (const json& f : fields) EXPECT_EQ(f.contains("options"), f["type"] == "enum") << f;
  // Depends on the order of the registry: schema.available has to stay its second entry.
  EXPECT_EQ(fields[1], json({{"key", "schema.available"}, {"type", "string[]"}}));
}

TEST_F(DispatchFixture, SystemMethodsAndOtherNamesGoToTheHost) {
  EXPECT_EQ(call("system.status").value(), json({{"mode", "chinese"}, {"running", true}}));
  host->chinese = false;
  EXPECT_EQ(call("system.status").value()["mode"], "english");
  auto info = call("system.info").value();
  // The system file of this fixture says pinyin, so wubi86 can only come from the fake host: the
  // answer names the schema that is running, not the configured one.
  EXPECT_EQ(info["activeSchema"], "wubi86");
  EXPECT_EQ(info["version"], "0.110.3");
  EXPECT_EQ(info["variant"], "release");
  EXPECT_EQ(call("system.fonts").value(), json::parse(R"([{"display_name":"思源黑体","family":"Noto Sans CJK SC"}])"));
  // The capital letter misses the router's table, so the name reaches the host, whose refusal
  // comes back as the error.
  EXPECT_EQ(call("System.status").error().message, "unknown method: System.status");
  EXPECT_EQ(call("echo", {{"a", 1}}).value(), json({{"a", 1}}));
  EXPECT_EQ(call("config.getDefaults").value()["schema"]["active"], "pinyin");
}


// What a method answers, in short: an error's text, a list, or an object's member names.
std::string answer_outline(const Result<json>& r) {
  if (!r) return r.error().message;
  if (!r->is_object()) return r->type_name();
  std::string out;
  // A json object keeps its members sorted by name, so the outline is alphabetical whatever order
  // the handler wrote them in.
  for (const auto& item : r->items()) out += (out.empty() ? "" : ",") + item.key();
  return "{" + out + "}";
}

TEST_F(DispatchFixture, EveryMethodOfTheTableIsServedHereAndAnyOtherNameGoesToTheHost) {
  struct Case {
    std::string_view method;
    std::string_view outline;
  };
  std::vector<std::string_view> listed;
  // Called without parameters. For config.getItem and config.setItems the expected outline is
  // their own complaint about a missing parameter, which shows that the handler was reached.
  for (const Case& c : std::initializer_list<Case>{
           {"config.get", "{debug,input,keys,mobile,schema,stats,ui}"},
           {"config.getItem", "invalid_params: key missing"},
           {"config.setItems", "invalid_params: items missing"},
           {"config.getDefaults", "{debug,input,keys,mobile,schema,stats,ui}"},
           {"config.schema", "{fields}"},
           {"config.reload", "{ok}"},
           {"system.info", "{activeSchema,dataDir,engine,platform,running,variant,version}"},
           {"system.fonts", "array"},
           {"system.status", "{mode,running}"},
           {"system.capabilities", "{}"},
           {"system.notifyReload", "{ok}"},
       }) {
    listed.push_back(c.method);
    EXPECT_EQ(answer_outline(call(c.method)), c.outline) << c.method;
  }
  // Compares names and order, so a row added to, removed from or moved within the router's table
  // needs the same change in the list above.
  EXPECT_EQ(router_method_names(), listed);
  // Names are matched byte for byte: one that differs by a letter's case or a space is the host's.
  for (std::string_view name : {"Config.get", "config.get ", "config.getitem", "system", "", "dict.add"}) {
    EXPECT_EQ(answer_outline(call(name)), "unknown method: " + std::string(name));
  }
  // With no host the router gives the refusal itself, in the same words, and the status is still
  // answered.
  state.host = nullptr;
  EXPECT_EQ(answer_outline(call("dict.add")), "unknown method: dict.add");
  EXPECT_EQ(answer_outline(call("system.status")), "{mode,running}");
}

}  // namespace
}  // namespace kavelune::rpc
