// tolvui/signal.h: reactive values of the UI thread. A Signal is a copyable (index,
// generation) handle into the thread's SignalRuntime; a scope owns the signals made while it
// is open and frees their slots when disposed, so a closed window's signals are recycled and
// a handle that outlived them is stale, never an alias of the new occupant.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvui {

struct SignalId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const SignalId&, const SignalId&) = default;
};

// Computes a derived signal's value from its source's value.
using DeriveFn = std::shared_ptr<const std::function<std::any(const std::any&)>>;

class SignalScope {
 public:
  SignalScope() = default;
  explicit SignalScope(std::vector<SignalId> ids) : ids_(std::move(ids)) {}
  const std::vector<SignalId>& ids() const { return ids_; }
  // Frees the recorded slots that still belong to these handles.
  void dispose() &&;

 private:
  std::vector<SignalId> ids_;
};

struct SignalStats {
  uint64_t live = 0, free = 0, slots = 0, peak = 0;
};

namespace runtime {
SignalId create(std::any value);
SignalId create_derived(SignalId source, DeriveFn derive);
// The value, checked against `type`; fatal for a stale handle when `must_live`, else none.
std::optional<std::any> read(SignalId id, const std::type_info& type, bool must_live);
void write(SignalId id, std::any value);
bool is_alive(SignalId id);
uint64_t version(SignalId id);
void open_scope();
SignalScope close_scope();
SignalStats stats();
// The statistics step from TOLVUI_SIGNALS: none when off.
std::optional<uint64_t> stats_step(const char* value);
// Tests: the step in force on this thread (none: off) and where its lines go.
void set_stats_for_test(std::optional<uint64_t> step, std::function<void(const std::string&)> sink);
}  // namespace runtime

template <typename T>
class Signal {
 public:
  Signal() = default;
  explicit Signal(SignalId id) : id_(id) {}
  static Signal make(T value) { return Signal(runtime::create(std::any(std::move(value)))); }
  // A signal whose value is `derive` of the source's, computed at every read.
  template <typename S>
  static Signal derived(Signal<S> source, std::function<T(const S&)> derive) {
    auto fn = std::make_shared<const std::function<std::any(const std::any&)>>(
        [d = std::move(derive)](const std::any& v) { return std::any(d(std::any_cast<const S&>(v))); });
    return Signal(runtime::create_derived(source.id(), std::move(fn)));
  }

  T get() const { return std::any_cast<T>(std::move(*runtime::read(id_, typeid(T), true))); }
  std::optional<T> try_get() const {
    auto v = runtime::read(id_, typeid(T), false);
    if (!v) return std::nullopt;
    return std::any_cast<T>(std::move(*v));
  }
  void set(T value) const { runtime::write(id_, std::any(std::move(value))); }
  bool is_alive() const { return runtime::is_alive(id_); }
  SignalId id() const { return id_; }
  friend bool operator==(const Signal&, const Signal&) = default;

 private:
  SignalId id_;
};

// A colour-role signal read leniently: a stale handle gives 255 (no role).
inline uint8_t try_get_role(const Signal<uint8_t>& s) { return s.try_get().value_or(255); }

// A label's or button's text: owned, or read from a string signal.
struct TextSource {
  std::string owned;
  std::optional<Signal<std::string>> signal;
  std::string read() const { return signal ? signal->get() : owned; }
};

}  // namespace tolvui
