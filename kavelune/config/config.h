// kavelune/config/config.h: the configuration model, the typed tree every part of the service
// reads its settings from.
//
// `Config{}` is the default configuration: loading writes it out as the bottom layer and lays
// the system and user `config.toml` over it. The loaded configuration is held as an immutable
// snapshot, `std::shared_ptr<const Config>`.
#pragma once

#include <cstdint>
#include <string>

#include "kavelune/config/config_input.h"
#include "kavelune/config/config_keys.h"
#include "kavelune/config/config_schema.h"
#include "kavelune/config/config_ui.h"

namespace kavelune::config {

// [stats]
struct StatsConfig {
  bool enabled = true;
  bool track_english = true;
  friend bool operator==(const StatsConfig&, const StatsConfig&) = default;
};

// [debug]
struct DebugConfig {
  // "trace", "debug", "info", "warn", "error"; empty means "info". The logging filter
  // environment variable, when set, takes precedence.
  std::string log_level;
  uint64_t log_max_size_mb = 10;
  uint64_t log_max_files = 10;
  friend bool operator==(const DebugConfig&, const DebugConfig&) = default;
};

// [mobile.association]: association options of their own, beside input.association.
struct MobileAssociationConfig {
  std::string kind = "smart";       // "off", "word", "smart"
  std::string mode = "continuous";  // "one_shot", "continuous"
  bool punct = true;
  friend bool operator==(const MobileAssociationConfig&, const MobileAssociationConfig&) = default;
};

// [mobile]
struct MobileConfig {
  MobileAssociationConfig association;
  friend bool operator==(const MobileConfig&, const MobileConfig&) = default;
};

// The root; each section is a top-level TOML table of the same name, in this order.
struct Config {
  SchemaConfig schema;
  InputConfig input;
  KeysConfig keys;
  UiConfig ui;
  StatsConfig stats;
  DebugConfig debug;
  MobileConfig mobile;
  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace kavelune::config
