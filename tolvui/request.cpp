#include "tolvui/request.h"

#include "kavelune/base/thread_object.h"
#include "tolvui/fatal.h"

namespace tolvui {
namespace {

struct DeferredList {
  std::vector<std::function<void()>> callbacks;
  bool borrowed = false;
};
DeferredList& deferred_list() {
  return kavelune::thread_object<DeferredList>();
}

// Holds the list for one operation; a second use meanwhile (a callback's destructor deferring
// again while the list is moved) is a fault.
struct Borrow {
  explicit Borrow(DeferredList& l) : list(l) {
    if (list.borrowed) fatal("延迟回调列表正被使用");
    list.borrowed = true;
  }
  ~Borrow() { list.borrowed = false; }
  DeferredList& list;
};

}  // namespace

void DeferredCallbacks::run() {
  std::vector<std::function<void()>> list = std::move(callbacks);
  callbacks.clear();
  for (std::function<void()>& cb : list) {
    if (cb) cb();
  }
}

void defer(std::function<void()> callback) {
  Borrow b(deferred_list());
  b.list.callbacks.push_back(std::move(callback));
}

std::optional<PendingRequest> take_deferred() {
  std::vector<std::function<void()>> taken;
  {
    Borrow b(deferred_list());
    if (b.list.callbacks.empty()) return std::nullopt;
    taken.swap(b.list.callbacks);
  }
  return PendingRequest{DeferredCallbacks{std::move(taken)}};
}

}  // namespace tolvui
