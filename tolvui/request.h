// tolvui/request.h: what a window hands to the platform after an event, outside the node tree:
// a native file dialog, or the thread's deferred callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolvui {

struct FileDialogRequest {
  enum class Kind : uint8_t { OpenFile = 0, OpenFiles = 1, PickFolder = 2, PickFolders = 3, SaveFile = 4 };
  Kind kind = Kind::OpenFile;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // name, pattern ("*.txt")
  std::optional<std::string> start_folder, file_name;
  // The chosen paths; none when cancelled or the dialog failed.
  std::function<void(std::optional<std::vector<std::string>>)> done;
};

// Callbacks deferred to after the current event, run once each in the order they were added.
struct DeferredCallbacks {
  std::vector<std::function<void()>> callbacks;
  void run();
};

using PendingRequest = std::variant<FileDialogRequest, DeferredCallbacks>;

// Appends to the calling thread's deferred list; the platform runs it after the event.
void defer(std::function<void()> callback);
// The whole list as one request (the list is left empty); none when it is empty.
std::optional<PendingRequest> take_deferred();

}  // namespace tolvui
