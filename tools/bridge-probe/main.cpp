// kv_bridge_probe: talks to the service's bridge and push pipes.
//
//   kv_bridge_probe keys [--dev] [--pipe NAME] TEXT...   one key event per character, replies printed
//   kv_bridge_probe focus [--dev] [--pipe NAME] TOKEN    a focus-gained record
//   kv_bridge_probe stdin [--dev] [--pipe NAME]          lines "key 0x41", "text abc", "focus 0x1234"
//   kv_bridge_probe push [--dev] [--pipe NAME] [--token T] [--seconds N]   prints pushes
//   kv_bridge_probe selftest                             against servers of its own; exit 1 on a fault
//   kv_bridge_probe time [CLIENTS] [KEYS]                round trips through a server of its own
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/bridge/client.h"
#include "kavelune/bridge/dispatch.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/security.h"
#include "kavelune/bridge/server.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/process.h"

namespace kavelune::bridge {
namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line) {
  platform::write_stdout(line + "\n");
  platform::flush_stdout();
}

struct Options {
  std::string mode;
  std::string pipe;
  bool dev = false;
  uint64_t token = 0;
  int seconds = 5;
  std::vector<std::string> rest;
};

uint64_t number(const std::string& text) { return std::stoull(text, nullptr, 0); }

KeyEvent key_for(char ch) {
  const auto upper = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(ch)));
  return KeyEvent{.vk = upper, .key_word3 = static_cast<uint32_t>(static_cast<unsigned char>(ch)) << 16};
}

int type_text(BridgeClient& client, std::string_view text) {
  for (char ch : text) {
    auto reply = client.request(command::kKeyEvent, key_event_payload(key_for(ch)));
    if (!reply) {
      say(fmt::format("error: {}", reply.error().message));
      return 1;
    }
    say(fmt::format("key '{}' -> {}", ch, describe_message(*reply)));
  }
  return 0;
}

int send_focus(BridgeClient& client, uint64_t token) {
  auto reply = client.request(command::kFocusGained, focus_gained_payload(token));
  if (!reply) {
    say(fmt::format("error: {}", reply.error().message));
    return 1;
  }
  say(fmt::format("focus 0x{:016X} -> {}", token, describe_message(*reply)));
  return 0;
}

int run_client(const Options& o) {
  const std::string name = o.pipe.empty() ? pipe_name(kBridgePipeBase, o.dev ? "_dev" : "", user_sid_suffix()) : o.pipe;
  auto client = BridgeClient::connect(name);
  if (!client) {
    say(fmt::format("cannot connect to {}: {}", name, client.error().message));
    return 1;
  }
  if (o.mode == "keys") {
    for (const std::string& text : o.rest) {
      if (type_text(*client, text) != 0) return 1;
    }
    return 0;
  }
  if (o.mode == "focus") return send_focus(*client, o.rest.empty() ? 0 : number(o.rest[0]));
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    int rc = 0;
    if (verb == "key") {
      auto reply = client->request(command::kKeyEvent, key_event_payload({.vk = static_cast<uint32_t>(number(arg))}));
      say(reply ? describe_message(*reply) : "error: " + reply.error().message);
      rc = reply ? 0 : 1;
    } else if (verb == "text") {
      rc = type_text(*client, arg);
    } else if (verb == "focus") {
      rc = send_focus(*client, arg.empty() ? 0 : number(arg));
    } else if (!verb.empty()) {
      say("unknown line: " + line);
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int run_push(const Options& o) {
  const std::string name = o.pipe.empty() ? pipe_name(kPushPipeBase, o.dev ? "_dev" : "", user_sid_suffix()) : o.pipe;
  const uint64_t token = o.token ? o.token : uint64_t{platform::current_process_id()} << 32;
  auto client = PushClient::connect(name, token);
  if (!client) {
    say(fmt::format("cannot connect to {}: {}", name, client.error().message));
    return 1;
  }
  say(fmt::format("registered with token 0x{:016X}", token));
  const auto end = Clock::now() + std::chrono::seconds(o.seconds);
  while (Clock::now() < end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    auto message = client->next(std::max(left, std::chrono::milliseconds(1)));
    if (!message) break;
    say("push -> " + describe_message(*message));
  }
  return 0;
}

// A bridge and a push server of our own with a handler that echoes keys.
struct OwnServers {
  std::string bridge_name = testing::unique_pipe("\\\\.\\pipe\\kavelune_input_probe");
  std::string push_name = testing::unique_pipe("\\\\.\\pipe\\kavelune_input_push_probe");
  std::shared_ptr<testing::EchoHandler> handler = std::make_shared<testing::EchoHandler>();
  std::shared_ptr<PushRegistry> registry = std::make_shared<PushRegistry>();
  std::unique_ptr<BridgeServer> bridge;
  std::unique_ptr<PushServer> push;

  Result<void> start(uint32_t max_connections = kMaxBridgeConnections) {
    auto b = start_bridge_server({bridge_name, handler, nullptr, max_connections});
    if (!b) return fail(b.error());
    bridge = std::move(*b);
    auto p = start_push_server(push_name, registry);
    if (!p) return fail(p.error());
    push = std::move(*p);
    return {};
  }
};

int selftest() {
  OwnServers servers;
  if (auto started = servers.start(); !started) {
    say("cannot start the servers: " + started.error().message);
    return 1;
  }
  const uint64_t token = (uint64_t{platform::current_process_id()} << 32) | 1;
  int faults = 0;
  auto check = [&](bool ok, const std::string& what) {
    say(fmt::format("{} {}", ok ? "ok  " : "FAIL", what));
    if (!ok) ++faults;
  };
  auto push = PushClient::connect(servers.push_name, token);
  check(push.has_value(), "push handshake");
  auto client = BridgeClient::connect(servers.bridge_name);
  check(client.has_value(), "bridge connect");
  if (!push || !client) return 1;
  check(type_text(*client, "nihao") == 0, "typed nihao");
  auto reply = client->request(command::kKeyEvent, key_event_payload(key_for('a')));
  check(reply && describe_message(*reply).find("insert text '65:0'") != std::string::npos, "reply matches the key");
  check(send_focus(*client, token) == 0, "focus gained");
  // The push reaches the registered client only once it is the active one.
  for (int i = 0; i < 500 && servers.registry->client_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  servers.registry->set_active_token(token);
  push_commit(*servers.registry, encode_insert_text("你好", std::nullopt, false, true, false, false));
  auto pushed = push->next(std::chrono::seconds(5));
  if (pushed) say("push -> " + describe_message(*pushed));
  check(pushed && describe_message(*pushed).find("'你好'") != std::string::npos, "commit pushed to the focused client");
  return faults == 0 ? 0 : 1;
}

int time_round_trips(int clients, int keys) {
  OwnServers servers;
  if (auto started = servers.start(static_cast<uint32_t>(clients) + 8); !started) {
    say("cannot start the servers: " + started.error().message);
    return 1;
  }
  std::vector<std::vector<double>> micros(static_cast<size_t>(clients));
  std::atomic<int> errors{0};
  const auto begin = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      auto client = BridgeClient::connect(servers.bridge_name, std::chrono::seconds(30));
      if (!client) {
        errors.fetch_add(1);
        return;
      }
      auto& mine = micros[static_cast<size_t>(t)];
      mine.reserve(static_cast<size_t>(keys));
      for (int i = 0; i < keys; ++i) {
        const Bytes payload = key_event_payload({.vk = static_cast<uint32_t>(t), .key_word2 = static_cast<uint32_t>(i)});
        const auto start = Clock::now();
        auto reply = client->request(command::kKeyEvent, payload);
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!reply || describe_message(*reply).find(fmt::format("'{}:{}'", t, i)) == std::string::npos) errors.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::vector<double> all;
  for (const auto& m : micros) all.insert(all.end(), m.begin(), m.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
  say(fmt::format("{} clients x {} keys: {} round trips in {:.2f} s, {:.0f}/s, p50 {:.1f} us, p99 {:.1f} us, errors {}",
                  clients, keys, all.size(), seconds, all.size() / seconds, at(0.50), at(0.99), errors.load()));
  return errors.load() == 0 ? 0 : 1;
}

int run(std::vector<std::string> args) {
  Options o;
  if (args.size() < 2) {
    say("usage: kv_bridge_probe keys|focus|stdin|push|selftest|time ...");
    return 2;
  }
  o.mode = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dev") o.dev = true;
    else if (a == "--pipe" && i + 1 < args.size()) o.pipe = args[++i];
    else if (a == "--token" && i + 1 < args.size()) o.token = number(args[++i]);
    else if (a == "--seconds" && i + 1 < args.size()) o.seconds = static_cast<int>(number(args[++i]));
    else o.rest.push_back(a);
  }
  if (o.mode == "keys" || o.mode == "focus" || o.mode == "stdin") return run_client(o);
  if (o.mode == "push") return run_push(o);
  if (o.mode == "selftest") return selftest();
  if (o.mode == "time") {
    return time_round_trips(o.rest.size() > 0 ? static_cast<int>(number(o.rest[0])) : 1,
                            o.rest.size() > 1 ? static_cast<int>(number(o.rest[1])) : 10000);
  }
  say("unknown mode: " + o.mode);
  return 2;
}

}  // namespace
}  // namespace kavelune::bridge

int main(int argc, char** argv) {
  auto args = kavelune::platform::process_arguments(argc, argv);
  if (!args) {
    kavelune::platform::write_stderr(args.error().message + "\n");
    return 2;
  }
  try {
    return kavelune::bridge::run(std::move(*args));
  } catch (const std::exception& e) {
    kavelune::platform::write_stderr(std::string("kv_bridge_probe: ") + e.what() + "\n");
    return 2;
  }
}
