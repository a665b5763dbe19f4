// The user data's own folders as links: each root is resolved once, as the service does at
// start-up, and then every listing and every writer works from what it points at, so what a
// listing shows is what the writers act on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/platform/log_folder.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/data_dispatch.h"

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class Root { Themes, Schemas, Cache, Logs, StoreFolder };

const char* root_name(Root root) {
  switch (root) {
    case Root::Themes: return "themes";
    case Root::Schemas: return "schemas";
    case Root::Cache: return "cache";
    case Root::Logs: return "logs";
    case Root::StoreFolder: return "the store's folder (the user data folder)";
  }
  return "?";
}

constexpr std::string_view kSeedScheme =
    "[schema]\nid = \"seed\"\nname = \"seed\"\n[engine]\ntype = \"codetable\"\n"
    "[[dictionaries]]\nid = \"d0\"\npath = \"seed.dict.yaml\"\ndefault = true\n";
constexpr std::string_view kSeedTable = "---\nname: t\n...\n我\tq\n";

void put_seed(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(replace_file(path, text));
}

// A user data folder and a local data folder whose root `root` is a link to a folder in
// `outside`, which holds a theme "seed", a scheme "seed" and a compiled cache file; the core is
// built over the folders as the service resolves them.
class LinkedRoot {
 public:
  explicit LinkedRoot(Root root) : root_(root) {
    // Where each folder truly is: behind the link for the linked root, else in place.
    const fs::path user_home = root == Root::StoreFolder ? outside_ / "user" : user_;
    themes_ = root == Root::Themes ? outside_ / "themes" : user_home / "themes";
    schemas_ = root == Root::Schemas ? outside_ / "schemas" : user_home / "schemas";
    cache_ = root == Root::Cache ? outside_ / "cache" : local_ / "cache";
    logs_ = root == Root::Logs ? outside_ / "logs" : local_ / "logs";
    put_seed(themes_ / "seed" / "theme.toml", "[meta]\nname = 'seed'\n");
    put_seed(schemas_ / "seed.schema.toml", kSeedScheme);
    put_seed(schemas_ / "seed.dict.yaml", kSeedTable);
    put_seed(cache_ / "old.qdat", "stale");
    fs::create_directories(logs_);
    fs::create_directories(local_);
    if (root != Root::StoreFolder) fs::create_directories(user_);
    const fs::path at = root == Root::Themes    ? user_ / "themes"
                        : root == Root::Schemas ? user_ / "schemas"
                        : root == Root::Cache   ? local_ / "cache"
                        : root == Root::Logs    ? local_ / "logs"
                                                : user_;
    const fs::path target = root == Root::Themes    ? themes_
                            : root == Root::Schemas ? schemas_
                            : root == Root::Cache   ? cache_
                            : root == Root::Logs    ? logs_
                                                    : user_home;
    link_ = std::make_unique<platform::testing::FolderLink>(target, at);
  }
  ~LinkedRoot() {
    core_.reset();
    if (root_ == Root::Cache) engine::reset_cache_folder_for_testing();
  }

  ::testing::AssertionResult made() const { return link_->made(); }

  // False when the shipped tables are not installed.
  bool open() {
    const auto data = engine::testing::shared_shipped_resources(
        "tables_phrases_and_themes", {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}, [](const fs::path& dir) {
          const fs::path src = fs::path(std::getenv("KV_TEST_DATA")) / "data";
          fs::copy_file(src / "system.phrases.toml", dir / "system.phrases.toml");
          fs::copy_file(src / "system.quick.toml", dir / "system.quick.toml");
          fs::copy(src / "themes", dir / "themes", fs::copy_options::recursive);
        });
    if (!data) return false;
    // The shared layout sets the test program's cache folder, whose compiled tables every other
    // row maps; the cache row lets the core set up its own, as the service's start does.
    if (root_ == Root::Cache) engine::reset_cache_folder_for_testing();
    coordinator::CoordinatorParts parts;
    parts.config = coordinator::testing::shipped_config("wubi86");
    parts.system_data_dir = *data;
    parts.user_data_dir = config::data_root(user_);
    parts.local_data_dir = config::data_root(local_);
    auto store = store::Store::open(*parts.user_data_dir);
    EXPECT_TRUE(store) << store.error().message;
    if (store) parts.store = *store;
    core_ = coordinator::make_coordinator(std::move(parts));
    return true;
  }

  Result<json> call(std::string_view method, const json& params = json::object()) {
    return dispatch_webdata_method({.coordinator = core_}, method, params);
  }
  json ok(std::string_view method, const json& params = json::object()) {
    auto r = call(method, params);
    EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error().message);
    return r ? *r : json();
  }

  std::vector<std::string> theme_names() {
    std::vector<std::string> out;
    for (const json& t : ok("theme.list")) {
      if (!t["builtin"].get<bool>()) out.push_back(t["name"]);
    }
    return out;
  }
  bool scheme_listed(std::string_view id) {
    const json list = ok("schema.list", {{"includeHidden", true}});
    return std::any_of(list.begin(), list.end(), [&](const json& s) { return s["id"] == id; });
  }

  Root root() const { return root_; }
  const fs::path& themes() const { return themes_; }
  const fs::path& schemas() const { return schemas_; }
  const fs::path& cache() const { return cache_; }
  const fs::path& logs() const { return logs_; }
  fs::path written_logs() const { return local_ / "logs"; }
  fs::path backup_path() const { return dir_.path() / "b.zip"; }

 private:
  Root root_;
  kavelune::testing::TempDir dir_;
  fs::path user_ = dir_.path() / "user";
  fs::path local_ = dir_.path() / "local";
  fs::path outside_ = dir_.path() / "elsewhere";
  fs::path themes_, schemas_, cache_, logs_;
  std::unique_ptr<platform::testing::FolderLink> link_;
  std::shared_ptr<coordinator::Coordinator> core_;
};

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool backed_up(const json& answer, std::string_view path) {
  for (const json& entry : answer["manifest"]["contents"]) {
    if (entry["path"] == path) return true;
  }
  return false;
}

struct Operation {
  const char* name;
  std::vector<Root> roots;  // the roots it lists or writes
  std::function<void(LinkedRoot&)> run;
};

const Operation kOperations[] = {
    {"list",
     {Root::Themes, Root::Schemas, Root::StoreFolder},
     [](LinkedRoot& r) {
       EXPECT_TRUE(has(r.theme_names(), "seed"));
       EXPECT_TRUE(r.scheme_listed("seed"));
     }},
    {"import",
     {Root::Themes, Root::StoreFolder},
     [](LinkedRoot& r) {
       r.ok("theme.importFromText", {{"yaml", "[meta]\nname = 'fresh'\n"}});
       EXPECT_TRUE(fs::exists(r.themes() / "fresh" / "theme.toml"));
       EXPECT_TRUE(has(r.theme_names(), "fresh"));
     }},
    {"delete",
     {Root::Themes, Root::Schemas, Root::StoreFolder},
     [](LinkedRoot& r) {
       ASSERT_TRUE(has(r.theme_names(), "seed"));
       r.ok("theme.delete", {{"name", "seed"}});
       EXPECT_FALSE(fs::exists(r.themes() / "seed"));
       EXPECT_FALSE(has(r.theme_names(), "seed"));
       ASSERT_TRUE(r.scheme_listed("seed"));
       const json answer = r.ok("schema.delete", {{"id", "seed"}});
       EXPECT_EQ(answer["deleted"].size(), 2u) << answer.dump();
       EXPECT_FALSE(fs::exists(r.schemas() / "seed.schema.toml"));
       EXPECT_FALSE(fs::exists(r.schemas() / "seed.dict.yaml"));
       EXPECT_FALSE(r.scheme_listed("seed"));
     }},
    {"backup",
     {Root::Themes, Root::Schemas, Root::StoreFolder},
     [](LinkedRoot& r) {
       const json answer = r.ok("backup.create", {{"path", path_to_utf8(r.backup_path())}});
       EXPECT_FALSE(answer.contains("leftOut")) << answer.dump();
       EXPECT_TRUE(backed_up(answer, "themes/seed/theme.toml")) << answer.dump();
       EXPECT_TRUE(backed_up(answer, "schemas/seed.schema.toml")) << answer.dump();
     }},
    {"restore",
     {Root::Themes, Root::Schemas, Root::StoreFolder},
     [](LinkedRoot& r) {
       r.ok("backup.create", {{"path", path_to_utf8(r.backup_path())}});
       fs::remove_all(r.themes() / "seed");
       fs::remove(r.schemas() / "seed.schema.toml");
       r.ok("backup.restore", {{"path", path_to_utf8(r.backup_path())}});
       EXPECT_TRUE(fs::exists(r.themes() / "seed" / "theme.toml"));
       EXPECT_TRUE(fs::exists(r.schemas() / "seed.schema.toml"));
       EXPECT_TRUE(has(r.theme_names(), "seed"));
       EXPECT_TRUE(r.scheme_listed("seed"));
     }},
    {"rebuild",
     {Root::Cache},
     [](LinkedRoot& r) {
       const json answer = r.ok("schema.rebuildCache");
       EXPECT_GE(answer["removed"].get<uint64_t>(), 1u) << answer.dump();
       EXPECT_FALSE(fs::exists(r.cache() / "old.qdat"));
     }},
    // The log's rotation lists its copies and moves and prunes them: with the listing blind to
    // a linked folder, each rotation moved the file over the one copy and kept no more.
    {"rotate",
     {Root::Logs},
     [](LinkedRoot& r) {
       log::RotatingWriter w = log::make_rotating_writer({.dir = config::data_root(r.written_logs()),
                                                          .file_name = "kavelune_input.log",
                                                          .max_bytes = 8,
                                                          .max_files = 2,
                                                          .folder = platform::log_folder_ops()});
       ASSERT_TRUE(w.has_file);
       for (int i = 0; i < 5; ++i) w.writer->write("12345678");
       w.writer.reset();
       EXPECT_TRUE(fs::exists(r.logs() / "kavelune_input.log"));
       EXPECT_TRUE(fs::exists(r.logs() / "kavelune_input.1.log"));
       EXPECT_TRUE(fs::exists(r.logs() / "kavelune_input.2.log"));
       EXPECT_FALSE(fs::exists(r.logs() / "kavelune_input.3.log"));
     }},
};

TEST(DataRoots, ListingsAndWritersAgreeOnARootThatIsALink) {
  for (const Root root : {Root::Themes, Root::Schemas, Root::Cache, Root::Logs, Root::StoreFolder}) {
    for (const Operation& op : kOperations) {
      if (std::find(op.roots.begin(), op.roots.end(), root) == op.roots.end()) continue;
      SCOPED_TRACE(std::string(root_name(root)) + " x " + op.name);
      LinkedRoot r(root);
      ASSERT_TRUE(r.made());
      if (!r.open()) GTEST_SKIP() << engine::testing::kNoShippedData;
      op.run(r);
    }
  }
}

// Resolved once: a root that was a plain folder when first seen is not taken for the user's
// choice when it is swapped for a link later, and its listing does not pass through that link.
TEST(DataRoots, ARootSwappedForALinkLaterIsNotFollowed) {
  kavelune::testing::TempDir dir;
  const fs::path themes = dir / "user" / "themes";
  put_seed(themes / "mine" / "theme.toml", "[meta]\nname = 'mine'\n");
  EXPECT_EQ(config::data_root(themes), themes);
  fs::rename(themes, dir / "moved");
  put_seed(dir / "outside" / "theirs" / "theme.toml", "[meta]\nname = 'theirs'\n");
  const platform::testing::FolderLink link(dir / "outside", themes);
  ASSERT_TRUE(link.made());
  EXPECT_EQ(config::data_root(themes), themes);
  EXPECT_FALSE(platform::list_directory(config::data_root(themes)));
  EXPECT_FALSE(bundle::join_inside(config::data_root(themes), "theirs/theme.toml"));
}

}  // namespace
}  // namespace kavelune::webdata
