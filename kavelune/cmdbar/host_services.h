// kavelune/cmdbar/host_services.h: the host services through which every side effect of the command-bar
// language leaves it. The service implements them; the language only checks arguments and calls
// one operation. An operation that did nothing (no client to send to, a start that failed)
// reports an error rather than success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::cmdbar {

class ClipboardHost {
 public:
  virtual ~ClipboardHost() = default;
  virtual Result<void> copy(std::string_view text) = 0;
  virtual Result<std::string> get() = 0;
  virtual Result<void> paste() = 0;
};

// Key combinations ("Ctrl+C", "Shift+End") are parsed by the injector, not by the language.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  virtual Result<void> tap(std::string_view combo) = 0;
  virtual Result<void> seq(const std::vector<std::string>& combos) = 0;
  virtual Result<void> hold(std::string_view combo) = 0;
  virtual Result<void> release(std::string_view combo) = 0;
  virtual Result<void> type_text(std::string_view text) = 0;
};

class OpenHost {
 public:
  virtual ~OpenHost() = default;
  // A file, program, folder or web address.
  virtual Result<void> open(std::string_view target) = 0;
};

struct ProcRunRequest {
  std::string program;
  std::vector<std::string> args;  // one entry per argument; the host quotes them for the platform
  std::string cwd;                // empty: the host's default
  std::string verb;               // empty, or one of open runas edit print explore properties
  std::string show;               // empty, or one of normal min max hidden

  friend bool operator==(const ProcRunRequest&, const ProcRunRequest&) = default;
};

class ProcessHost {
 public:
  virtual ~ProcessHost() = default;
  virtual Result<void> run(const ProcRunRequest& request) = 0;
  // `cwd` empty: the default directory. The flags are handed on; none is defined yet.
  virtual Result<void> shell(std::string_view command, const std::vector<std::string>& flags, std::string_view cwd) = 0;
  // The service's own program with these arguments (a subcommand first).
  virtual Result<void> cli(const std::vector<std::string>& args) = 0;
};

class DictHost {
 public:
  virtual ~DictHost() = default;
  // `code` empty: derive it under the active scheme.
  virtual Result<void> add_word(std::string_view text, std::string_view code) = 0;
};

class ImeHost {
 public:
  virtual ~ImeHost() = default;
  virtual Result<void> toggle(std::string_view target) = 0;
  virtual Result<void> open_settings(std::string_view page, std::string_view args) = 0;
  virtual Result<void> open_settings_web(std::string_view page, std::string_view args) = 0;
  virtual Result<void> switch_schema(std::string_view id) = 0;
  // The selected theme's display name.
  virtual Result<std::string> cycle_theme(std::string_view direction) = 0;
  virtual Result<void> undo_commit() = 0;
  virtual Result<void> pair(std::string_view left, std::string_view right, uint32_t jump) = 0;
};

class ConfigHost {
 public:
  virtual ~ConfigHost() = default;
  virtual Result<std::string> get(std::string_view key) = 0;
  virtual Result<void> set(std::string_view key, std::string_view value) = 0;
  // The new value.
  virtual Result<std::string> toggle(std::string_view key) = 0;
};

// Any field may be empty; a function that needs an empty one fails as service unavailable.
struct HostServices {
  std::shared_ptr<ClipboardHost> clipboard;
  std::shared_ptr<KeyInjector> keys;
  std::shared_ptr<OpenHost> opener;
  std::shared_ptr<ProcessHost> process;
  std::shared_ptr<DictHost> dict;
  std::shared_ptr<ImeHost> ime;
  std::shared_ptr<ConfigHost> config;
};

}  // namespace kavelune::cmdbar
