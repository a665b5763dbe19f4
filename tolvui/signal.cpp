/*
 * Stores each thread's signal values in a table of reusable slots. Creating a signal fills a freed
 * slot or appends one and records its id in the innermost open scope; disposing of that scope
 * empties the slots and raises their generations, so old handles no longer match. Reads copy a
 * value out, or run a derived signal's function on its source, under a read borrow. Creating,
 * writing and disposing take the write borrow, so doing them inside a derive function is fatal.
 */
#include "tolvui/signal.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "kavelune/base/thread_object.h"
#include "tolvui/fatal.h"
#include "tolvui/frame.h"

namespace tolvui {
namespace {

constexpr std::string_view kStale =
    "signal 句柄已失效：槽位已被回收（SignalScope/dispose）。可能失效的句柄请改用 try_with/try_get";
constexpr std::string_view kWrongType = "signal 值类型与句柄不符";
constexpr std::string_view kDerivedWrongType = "派生信号的值类型与句柄不符";

struct Slot {
  std::any value;  // empty: free
  uint64_t version = 0;
  uint32_t generation = 0;
  DeriveFn derive;
  SignalId source;
};

// Between operations each slot is either filled or listed in `free`, so live + free.size() equals
// slots.size(); the table never shrinks.
struct Runtime {
  std::vector<Slot> slots;
  std::vector<uint32_t> free;
  std::vector<std::vector<SignalId>> scopes;
  uint64_t live = 0, peak = 0, last_reported = 0;
  int readers = 0;
  bool writing = false;
  bool stats_overridden = false;
  std::optional<uint64_t> test_step;
  std::function<void(const std::string&)> test_sink;

  bool valid(SignalId id) const {
    return id.index < slots.size() && slots[id.index].generation == id.generation &&
           slots[id.index].value.has_value();
  }
};

struct RuntimeCell {
  Runtime runtime;
  bool alive = true;
  ~RuntimeCell() { alive = false; }
};

Runtime& rt() {
  RuntimeCell& cell = kavelune::thread_object<RuntimeCell>();
  if (!cell.alive) fatal("signal runtime used after its thread's storage was torn down");
  return cell.runtime;
}

// Many readers or one writer; a write during a read (a set from a derive function) is misuse.
struct ReadBorrow {
  Runtime& r;
  explicit ReadBorrow(Runtime& rr) : r(rr) {
    if (r.writing) fatal("signal runtime already borrowed for writing");
    // A count, not a flag: a derive function may itself read signals, which nests the borrows.
    ++r.readers;
  }
  ~ReadBorrow() { --r.readers; }
};
struct WriteBorrow {
  Runtime& r;
  explicit WriteBorrow(Runtime& rr) : r(rr) {
    if (r.writing || r.readers > 0) fatal("signal runtime already borrowed");
    r.writing = true;
  }
  ~WriteBorrow() { r.writing = false; }
};

const std::optional<uint64_t>& process_step() {
  static const std::optional<uint64_t> step = runtime::stats_step(std::getenv("TOLVUI_SIGNALS"));
  return step;
}

void report(Runtime& r) {
  const std::optional<uint64_t> step = r.stats_overridden ? r.test_step : process_step();
  // With a step of 100, lines come at 100 and 200 live signals. Falling to 10 and climbing again
  // prints nothing before 200, as last_reported does not follow the count down.
  if (!step || r.live < r.last_reported + *step) return;
  r.last_reported = r.live;
  const std::string line = fmt::format("[tolvui] signals live={} free={} cap={} peak={}\n", r.live,
                                       r.free.size(), r.slots.size(), r.peak);
  if (r.test_sink) {
    r.test_sink(line);
  } else {
    std::fputs(line.c_str(), stderr);
  }
}

SignalId fill(Runtime& r, std::any value, DeriveFn derive, SignalId source) {
  SignalId id;
  {
    // Released before report(), whose test sink is a callback and could not read signals under a
    // write borrow.
    WriteBorrow borrow(r);
    if (!r.free.empty()) {
      id.index = r.free.back();
      r.free.pop_back();
      Slot& s = r.slots[id.index];
      s.value = std::move(value);
      s.version = 0;
      s.derive = std::move(derive);
      s.source = source;
      id.generation = s.generation;
    } else {
      id.index = static_cast<uint32_t>(r.slots.size());
      r.slots.push_back(Slot{std::move(value), 0, 0, std::move(derive), source});
    }
    ++r.live;
    r.peak = std::max(r.peak, r.live);
    if (!r.scopes.empty()) r.scopes.back().push_back(id);
  }
  report(r);
  return id;
}

}  // namespace

namespace runtime {

SignalId create(std::any value) { return fill(rt(), std::move(value), nullptr, {}); }

SignalId create_derived(SignalId source, DeriveFn derive) {
  // The slot holds a marker value so that it counts as filled; reads go through `derive`.
  return fill(rt(), std::any(true), std::move(derive), source);
}

std::optional<std::any> read(SignalId id, const std::type_info& type, bool must_live) {
  Runtime& r = rt();
  // Held across the derive call, so that nothing can grow `slots` meanwhile and leave the
  // references into it dangling.
  ReadBorrow borrow(r);
  if (!r.valid(id)) {
    if (must_live) fatal(kStale);
    return std::nullopt;
  }
  const Slot& s = r.slots[id.index];
  if (!s.derive) {
    if (s.value.type() != type) fatal(kWrongType);
    return s.value;
  }
  // A derived signal can outlive its source. It then reads as stale, though is_alive() checks its
  // own slot alone and still says true.
  if (!r.valid(s.source)) {
    if (must_live) fatal(kStale);
    return std::nullopt;
  }
  std::any out = (*s.derive)(r.slots[s.source.index].value);
  if (out.type() != type) fatal(kDerivedWrongType);
  return out;
}

void write(SignalId id, std::any value) {
  Runtime& r = rt();
  {
    WriteBorrow borrow(r);
    // A stale or derived target is left alone without an error, but the repaint below is requested
    // all the same.
    if (r.valid(id) && !r.slots[id.index].derive) {
      Slot& s = r.slots[id.index];
      s.value = std::move(value);
      ++s.version;
    }
  }
  FrameContext& frame = frame_context();
  frame.repaint_all = true;
  request_update(frame);
}

bool is_alive(SignalId id) { return rt().valid(id); }

uint64_t version(SignalId id) {
  Runtime& r = rt();
  // 0 stands for a stale handle as well as a signal never written; a derived signal stays at 0
  // even when its source changes.
  return r.valid(id) ? r.slots[id.index].version : 0;
}

void open_scope() {
  Runtime& r = rt();
  WriteBorrow borrow(r);
  r.scopes.emplace_back();
}

SignalScope close_scope() {
  Runtime& r = rt();
  WriteBorrow borrow(r);
  if (r.scopes.empty()) return SignalScope();
  SignalScope scope(std::move(r.scopes.back()));
  r.scopes.pop_back();
  return scope;
}

SignalStats stats() {
  const Runtime& r = rt();
  return {r.live, r.free.size(), r.slots.size(), r.peak};
}

std::optional<uint64_t> stats_step(const char* value) {
  if (!switch_on(value)) return std::nullopt;
  std::string_view v(value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  uint64_t n = 0;
  bool digits = !v.empty();
  for (const char c : v) {
    // The bound is the largest n for which n * 10 + 9 still fits, so the multiplication cannot
    // wrap; a number too long for it gives a step of 1.
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) {
      digits = false;
      break;
    }
    n = n * 10 + uint64_t(c - '0');
  }
  return digits && n != 0 ? n : 1;
}

void set_stats_for_test(std::optional<uint64_t> step, std::function<void(const std::string&)> sink) {
  Runtime& r = rt();
  r.stats_overridden = true;
  r.test_step = step;
  r.test_sink = std::move(sink);
  r.last_reported = 0;
}

}  // namespace runtime

void SignalScope::dispose() && {
  if (ids_.empty()) return;
  Runtime& r = rt();
  {
    WriteBorrow borrow(r);
    for (const SignalId id : ids_) {
      // An id already freed, say through a copy of this scope, fails here on its generation;
      // otherwise its slot would enter `free` twice and be given to two signals.
      if (!r.valid(id)) continue;
      Slot& s = r.slots[id.index];
      // The value's destructor runs under the write borrow, so it must not read, write or create
      // signals.
      s.value.reset();
      s.version = 0;
      s.derive.reset();
      ++s.generation;
      r.free.push_back(id.index);
      --r.live;
    }
  }
  ids_.clear();
}

}  // namespace tolvui
