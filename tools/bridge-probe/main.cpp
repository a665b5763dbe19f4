// kv_bridge_probe: talks to the service's bridge and push pipes.
//
//   kv_bridge_probe keys [--dev] [--pipe NAME] TEXT...   one key event per character, replies printed
//   kv_bridge_probe focus [--dev] [--pipe NAME] TOKEN    a focus-gained record
//   kv_bridge_probe stdin [--dev] [--pipe NAME]          lines "key 0x41", "text abc", "focus 0x1234",
//                                                        "menu 7" (a menu action id)
//   kv_bridge_probe push [--dev] [--pipe NAME] [--token T] [--seconds N]   prints pushes
//   kv_bridge_probe selftest                             against servers of its own; exit 1 on a fault
//   kv_bridge_probe time [CLIENTS] [KEYS]                round trips through a server of its own
//   kv_bridge_probe type [--dev] [--pipe NAME] WORD...   types as a user does and prints what the
//                                                        user would see; a word is letters, digits and
//                                                        punctuation, or {space} {enter} {esc} {shift}
//                                                        {backspace}; --log FILE also shows what the
//                                                        service logs of its candidate window
//   kv_bridge_probe bench [--dev] [--pipe NAME] [--rounds N] [--caret] CODE...   round trips into the
//                                                        running service: each code typed letter by
//                                                        letter, then Space; --caret reports a caret
//                                                        after each key (untimed), so the window shows;
//                                                        prints p50/p99 of all keys, of letters and
//                                                        Space, and of letters by place in the code
//   kv_bridge_probe ctrl [--dev] [--pipe NAME] METHOD [JSON]   one request on the control pipe; the
//                                                        response printed; exit 1 on an error answer
//   kv_bridge_probe events [--dev] [--pipe NAME] [--seconds N]   prints the events pipe's frames
//   kv_bridge_probe ctrlbench [--dev] [--rounds N] [--clients C] [METHOD]   control round trips:
//                                                        kept connection, one per request, C at once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/security.h"
#include "kavelune/bridge/server.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/pipes.h"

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
  int rounds = 20;
  std::string log;  // type: the service's log file, for what its candidate window shows
  bool caret = false;  // bench: report the caret after each key, as an application does
  int clients = 64;    // ctrlbench: clients at once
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
    } else if (verb == "menu") {
      const auto id = static_cast<uint32_t>(number(arg));
      const Bytes payload{uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
      auto reply = client->request(command::kMenuActionId, payload);
      say(reply ? fmt::format("menu {} -> {}", id, describe_message(*reply)) : "error: " + reply.error().message);
      rc = reply ? 0 : 1;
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

struct NamedKey {
  std::string_view name;
  uint32_t vk;
  char ch;
};
constexpr NamedKey kNamedKeys[] = {
    {"space", 0x20, ' '}, {"enter", 0x0D, '\r'}, {"esc", 0x1B, 0}, {"backspace", 0x08, 0}, {"shift", 0xA0, 0},
};

// The virtual key of a character on a US keyboard; punctuation keys have their OEM codes.
KeyEvent key_of(char ch) {
  static constexpr std::pair<char, uint32_t> kOem[] = {
      {',', 0xBC}, {'.', 0xBE}, {';', 0xBA}, {'/', 0xBF}, {'\'', 0xDE}, {'[', 0xDB}, {']', 0xDD}, {'-', 0xBD},
      {'=', 0xBB}, {'`', 0xC0}, {'\\', 0xDC},
  };
  for (const auto& [c, vk] : kOem) {
    if (c == ch) return KeyEvent{.vk = vk, .key_word3 = uint32_t(uint8_t(ch)) << 16};
  }
  return key_for(ch);
}

// What a user sees of one reply: the composition, a commit, or the key left to the application.
std::string as_seen(ByteView reply) {
  const auto header = decode_header(reply);
  if (!header) return "(unreadable reply)";
  const ByteView p = reply.subspan(kHeaderSize, std::min<size_t>(header->length, reply.size() - kHeaderSize));
  auto text = [&](size_t at, size_t n) {
    return at <= p.size() && n <= p.size() - at ? std::string(reinterpret_cast<const char*>(p.data() + at), n) : std::string();
  };
  auto u32 = [&](size_t at) {
    return at + 4 <= p.size() ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24 : 0u;
  };
  switch (header->command) {
    case reply::kInsertText: {
      const uint32_t n = u32(4), comp = u32(8);
      std::string out = fmt::format("commit 「{}」", text(12, n));
      if (comp) out += fmt::format(", composition 「{}」", text(12 + n, comp));
      return out;
    }
    case reply::kUpdateComposition: return fmt::format("composition 「{}」", text(4, p.size() >= 4 ? p.size() - 4 : 0));
    case reply::kClearComposition: return "composition cleared";
    case reply::kNotHandled: return "left to the application";
    case reply::kConsumed: return "taken";
    default: return describe_message(reply);
  }
}

// x, y, height, composition start x and y, source.
Bytes caret_payload(int32_t x, int32_t y, int32_t h, int32_t comp_x, int32_t comp_y, uint32_t source) {
  Bytes p;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (int32_t v : {x, y, h, comp_x, comp_y}) put(static_cast<uint32_t>(v));
  put(source);
  return p;
}

int type_as_user(const Options& o) {
  const std::string name = o.pipe.empty() ? pipe_name(kBridgePipeBase, o.dev ? "_dev" : "", user_sid_suffix()) : o.pipe;
  auto client = BridgeClient::connect(name);
  if (!client) {
    say(fmt::format("cannot connect to {}: {}", name, client.error().message));
    return 1;
  }
  // The service's stand-in for its candidate window logs what the window would show.
  std::ifstream log;
  if (!o.log.empty()) {
    log.open(o.log, std::ios::binary);
    log.seekg(0, std::ios::end);
  }
  auto window_lines = [&] {
    if (!log.is_open()) return;
    std::string line;
    for (int quiet = 0; quiet < 10;) {  // the log is written a moment later
      if (!std::getline(log, line)) {
        log.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++quiet;
        continue;
      }
      const size_t at = line.find("kavelune_input::ui: ");
      if (at != std::string::npos) say(fmt::format("  {:<10} window: {}", "", line.substr(at + 20)));
    }
  };
  auto press = [&](std::string_view label, KeyEvent key) -> bool {
    auto reply = client->request(command::kKeyEvent, key_event_payload(key));
    if (!reply) {
      say(fmt::format("  {:<10} error: {}", label, reply.error().message));
      return false;
    }
    say(fmt::format("  {:<10} {}", label, as_seen(*reply)));
    // As an application does: the caret of the composition follows each key, so the window
    // shows at once instead of after its fallback delay.
    const Bytes caret = caret_payload(400, 300, 20, 400, 300, 2);
    (void)client->request(command::kCaretUpdate, caret);
    window_lines();
    return true;
  };
  for (const std::string& word : o.rest) {
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] == '{') {
        const size_t close = word.find('}', i);
        const std::string_view key = std::string_view(word).substr(i + 1, close - i - 1);
        i = close;
        const NamedKey* named = nullptr;
        for (const NamedKey& k : kNamedKeys) {
          if (k.name == key) named = &k;
        }
        if (!named) {
          say(fmt::format("unknown key {{{}}}", key));
          return 2;
        }
        KeyEvent event{.vk = named->vk, .key_word3 = uint32_t(uint8_t(named->ch)) << 16};
        if (named->vk == 0xA0) {  // a tap of the left Shift, as the text service reports it: down, then up
          event.modifiers = 1;
          if (!press("Shift down", event)) return 1;
          event.event_type = 1;
          event.modifiers = 0;
          if (!press("Shift up", event)) return 1;
          continue;
        }
        std::string label(key);
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        if (!press(label, event)) return 1;
        continue;
      }
      if (!press(std::string(1, word[i]), key_of(word[i]))) return 1;
    }
  }
  return 0;
}

// Keys typed into the running service as a user types words: letters, then a committing Space.
int bench_service(const Options& o, int rounds) {
  const std::string name = o.pipe.empty() ? pipe_name(kBridgePipeBase, o.dev ? "_dev" : "", user_sid_suffix()) : o.pipe;
  auto client = BridgeClient::connect(name);
  if (!client) {
    say(fmt::format("cannot connect to {}: {}", name, client.error().message));
    return 1;
  }
  std::vector<double> micros, letters, spaces;
  // Letters by their place in the code: the first letters span the most of a table.
  std::vector<std::vector<double>> by_place;
  size_t place = 0;
  size_t commits = 0;
  auto press = [&](const KeyEvent& key) -> bool {
    const Bytes payload = key_event_payload(key);
    const auto start = Clock::now();
    auto reply = client->request(command::kKeyEvent, payload);
    const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    micros.push_back(took);
    (key.vk == 0x20 ? spaces : letters).push_back(took);
    if (key.vk != 0x20) {
      if (by_place.size() <= place) by_place.resize(place + 1);
      by_place[place++].push_back(took);
    } else {
      place = 0;
    }
    if (!reply) return false;
    // Untimed: with a caret the candidate window shows, so the service also paints it per key.
    if (o.caret && !client->request(command::kCaretUpdate, caret_payload(400, 300, 20, 400, 300, 2))) return false;
    if (reply->size() >= 4 && (*reply)[2] == 0x01 && (*reply)[3] == 0x01) ++commits;  // insert text
    return true;
  };
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& code : o.rest) {
      for (char ch : code) {
        if (!press(key_for(ch))) return 1;
      }
      if (!press(KeyEvent{.vk = 0x20, .key_word3 = uint32_t{' '} << 16})) return 1;
    }
  }
  auto at = [](std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
  };
  const double p50 = at(micros, 0.50), p99 = at(micros, 0.99), max = micros.empty() ? 0.0 : micros.back();
  say(fmt::format("{} keys, {} commits: p50 {:.1f} us, p99 {:.1f} us, max {:.1f} us", micros.size(), commits, p50, p99,
                  max));
  // The committing Space does the bookkeeping of a commit besides its query: apart, it shows
  // which kind of key makes the tail.
  const double l50 = at(letters, 0.50), l99 = at(letters, 0.99), s50 = at(spaces, 0.50), s99 = at(spaces, 0.99);
  say(fmt::format("  letters p50 {:.1f} us, p99 {:.1f} us; Space p50 {:.1f} us, p99 {:.1f} us", l50, l99, s50, s99));
  std::string places = "  p50/p99 us by letters typed:";
  for (size_t i = 0; i < by_place.size(); ++i) {
    places += fmt::format(" {}: {:.1f}/{:.1f} ({})", i + 1, at(by_place[i], 0.5), at(by_place[i], 0.99), by_place[i].size());
  }
  say(places);
  return 0;
}

std::string settings_pipe(const Options& o, bool events) {
  if (!o.pipe.empty()) return o.pipe;
  const char* variant = o.dev ? "_dev" : "";
  return events ? rpc::events_pipe_name(variant, user_sid_suffix()) : rpc::ctrl_pipe_name(variant, user_sid_suffix());
}

int run_ctrl(const Options& o) {
  if (o.rest.empty()) {
    say("usage: kv_bridge_probe ctrl [--dev] [--pipe NAME] METHOD [JSON]");
    return 2;
  }
  nlohmann::json params;
  if (o.rest.size() > 1) {
    params = nlohmann::json::parse(o.rest[1], nullptr, false);
    if (params.is_discarded()) {
      say("not JSON: " + o.rest[1]);
      return 2;
    }
  }
  auto client = rpc::RpcClient::connect(settings_pipe(o, false));
  if (!client) {
    say(client.error().message);
    return 1;
  }
  auto response = client->call(o.rest[0], params);
  if (!response) {
    say(response.error().message);
    return 1;
  }
  if (response->error) {
    say("error: " + *response->error);
    return 1;
  }
  say(response->result->dump(2));
  return 0;
}

int run_events(const Options& o) {
  auto client = rpc::RpcClient::connect(settings_pipe(o, true));
  if (!client) {
    say(client.error().message);
    return 1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
  while (std::chrono::steady_clock::now() < end) {
    auto event = client->next_event(std::chrono::milliseconds(200));
    if (!event) {
      say(event.error().message);
      return 1;
    }
    if (*event) say((*event)->dump());
  }
  return 0;
}

// Round trips of one method on the control pipe: on one kept connection, with a new connection
// per request, and from many clients at once (errors counted).
int bench_ctrl(const Options& o, int rounds, int clients) {
  const std::string name = settings_pipe(o, false);
  const std::string method = o.rest.empty() ? "system.status" : o.rest[0];
  const nlohmann::json params = o.rest.size() > 1 ? nlohmann::json::parse(o.rest[1], nullptr, false) : nlohmann::json();
  auto quantiles = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    auto q = [&](double f) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(f * v.size()))]; };
    return fmt::format("p50 {:.1f} us, p99 {:.1f} us", q(0.5), q(0.99));
  };
  using Clock = std::chrono::steady_clock;
  auto micros = [](Clock::time_point a) { return std::chrono::duration<double, std::micro>(Clock::now() - a).count(); };
  {
    auto client = rpc::RpcClient::connect(name);
    if (!client) {
      say(client.error().message);
      return 1;
    }
    for (int i = 0; i < 100; ++i) (void)client->call(method, params);
    std::vector<double> kept;
    for (int i = 0; i < rounds; ++i) {
      const auto t = Clock::now();
      auto r = client->call(method, params);
      kept.push_back(micros(t));
      if (!r || r->error) {
        say("error: " + (r ? *r->error : r.error().message));
        return 1;
      }
    }
    say(fmt::format("{} kept connection, {} calls: {}", method, rounds, quantiles(kept)));
  }
  std::vector<double> fresh;
  for (int i = 0; i < std::min(rounds, 2000); ++i) {
    const auto t = Clock::now();
    auto client = rpc::RpcClient::connect(name);
    if (client) (void)client->call(method, params);
    fresh.push_back(micros(t));
  }
  say(fmt::format("{} one connection per request, {} calls: {}", method, fresh.size(), quantiles(fresh)));
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  const auto t = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      auto client = rpc::RpcClient::connect(name, std::chrono::seconds(30));
      if (!client) {
        errors += rounds;
        return;
      }
      for (int i = 0; i < rounds; ++i) {
        auto r = client->call(method, params);
        if (!r || r->error) ++errors;
      }
    });
  }
  for (auto& th : threads) th.join();
  say(fmt::format("{} clients x {} calls: {} errors in {:.0f} ms", clients, rounds, errors.load(), micros(t) / 1000));
  return errors.load() == 0 ? 0 : 1;
}

int run(std::vector<std::string> args) {
  Options o;
  if (args.size() < 2) {
    say("usage: kv_bridge_probe keys|focus|stdin|push|selftest|time|type|bench|ctrl|events|ctrlbench ...");
    return 2;
  }
  o.mode = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dev") o.dev = true;
    else if (a == "--pipe" && i + 1 < args.size()) o.pipe = args[++i];
    else if (a == "--token" && i + 1 < args.size()) o.token = number(args[++i]);
    else if (a == "--seconds" && i + 1 < args.size()) o.seconds = static_cast<int>(number(args[++i]));
    else if (a == "--rounds" && i + 1 < args.size()) o.rounds = static_cast<int>(number(args[++i]));
    else if (a == "--log" && i + 1 < args.size()) o.log = args[++i];
    else if (a == "--caret") o.caret = true;
    else if (a == "--clients" && i + 1 < args.size()) o.clients = static_cast<int>(number(args[++i]));
    else o.rest.push_back(a);
  }
  if (o.mode == "keys" || o.mode == "focus" || o.mode == "stdin") return run_client(o);
  if (o.mode == "push") return run_push(o);
  if (o.mode == "selftest") return selftest();
  if (o.mode == "bench") return bench_service(o, o.rounds);
  if (o.mode == "type") return type_as_user(o);
  if (o.mode == "ctrl") return run_ctrl(o);
  if (o.mode == "events") return run_events(o);
  if (o.mode == "ctrlbench") return bench_ctrl(o, o.rounds, o.clients);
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
