#include "kavelune/platform/folder_watch.h"

#include <windows.h>

#include <utility>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {

namespace {

class ChangeNotificationWatch final : public FolderWatch {
 public:
  explicit ChangeNotificationWatch(win32::OwnedChangeNotification handle) : handle_(std::move(handle)) {}

  bool wait(std::chrono::milliseconds timeout) override {
    if (WaitForSingleObject(handle_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return false;
    FindNextChangeNotification(handle_.get());  // re-arms for the next change
    return true;
  }

 private:
  win32::OwnedChangeNotification handle_;
};

}  // namespace

Result<std::unique_ptr<FolderWatch>> FolderWatch::open(const std::filesystem::path& folder) {
  const DWORD filter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE;
  win32::OwnedChangeNotification handle(FindFirstChangeNotificationW(folder.wstring().c_str(), FALSE, filter));
  if (!handle) {
    return fail("watch {}: error {}", path_to_utf8(folder), static_cast<unsigned long>(GetLastError()));
  }
  return std::unique_ptr<FolderWatch>(new ChangeNotificationWatch(std::move(handle)));
}

}  // namespace kavelune::platform
