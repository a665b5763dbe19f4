// The control methods served by the router (the configuration and system families) on arbitrary
// parameters, over configuration folders of their own in the temporary folder.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target rpc_dispatch_fuzz
//   build/fuzz/kavelune/rpc/rpc_dispatch_fuzz -max_total_time=600 /tmp/rpc-dispatch-corpus kavelune/rpc/fuzz/dispatch_seeds
//
// Input: a byte choosing the method, then the params as JSON text (a text that does not read as
// JSON is passed as a JSON string when it is UTF-8, else as null). Properties: no method throws;
// every outcome is written as a response that reads back with its id and its result or error;
// what config.setItems saved loads again, and each key it took is read back by config.getItem.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/rpc/control_router.h"
#include "kavelune/rpc/request.h"
#include "kavelune/rpc/rpc_testing.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The router's methods in its table's order, then a name it hands to the host: a seed's first
// byte indexes this.
const std::vector<std::string_view>& methods() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out = kavelune::rpc::router_method_names();
    out.push_back("echo");
    return out;
  }();
  return names;
}

using kavelune::fuzzing::check;

struct Setup {
  fs::path root = kavelune::fuzzing::scratch_dir("kv_rpc_dispatch_fuzz");  // removed when the run ends
  kavelune::config::ConfigFolders folders{root / "system", root / "user"};
  kavelune::rpc::ControlServerState state;

  Setup() {
    kavelune::log::install({.filter = *kavelune::log::parse_filter("off")}, kavelune::log::make_stderr_writer());
    fs::create_directories(*folders.system);
    fs::create_directories(*folders.user);
    check(kavelune::replace_file(*folders.system / "config.toml",
                                 "[schema]\nactive = \"pinyin\"\n[ui.candidate]\nper_page = 5\n[input.default]\nchinese_mode = true\n")
              .has_value());
    state.host = std::make_shared<kavelune::rpc::testing::FakeHost>();
    state.events = std::make_shared<kavelune::rpc::testing::RecordingHub>();
    state.variant = "dev";
    state.capabilities = std::make_shared<const json>(json{{"appVersion", "0.110.3"}});
  }
};

Setup& setup() {
  static Setup* s = new Setup;  // lives to the end of the process
  return *s;
}

kavelune::Result<json> call(std::string_view method, const json& params) {
  try {
    return kavelune::rpc::dispatch_request(setup().state, setup().folders, method, params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%.*s threw: %s\n", static_cast<int>(method.size()), method.data(), e.what());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Setup& s = setup();
  std::error_code ec;
  fs::remove(*s.folders.user / "config.toml", ec);  // each input starts from the system layer alone
  const std::string_view method = methods()[data[0] % methods().size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  json params = json::parse(text, nullptr, false);
  if (params.is_discarded()) params = kavelune::is_valid_utf8(text) ? json(std::string(text)) : json();

  const auto outcome = call(method, params);
  auto encoded = kavelune::rpc::encode_response(7, outcome);
  if (encoded) {
    auto back = kavelune::rpc::parse_response(*encoded);
    check(back && back->id == 7);
    if (outcome) check(back->result && back->result->dump() == outcome->dump());
    else check(back->error == outcome.error().message);
  } else {
    check(outcome.has_value());  // only a value can hold a text that is not UTF-8
  }

  if (method == "config.setItems" && outcome && outcome->value("applied", uint64_t{0}) > 0) {
    check(call("config.get", nullptr).has_value());
    for (const json& item : params["items"]) {
      const std::string& key = item["key"].get_ref<const std::string&>();
      bool skipped = false;
      for (const json& s : (*outcome)["skipped"]) skipped = skipped || s["key"] == key;
      if (!skipped) check(call("config.getItem", {{"key", key}}).has_value());
    }
  }
  return 0;
}
