#include "kavelune/platform/folder_watch.h"

#include <windows.h>

#include "kavelune/base/utf8.h"

namespace kavelune::platform {

namespace {

class ChangeNotificationWatch final : public FolderWatch {
 public:
  explicit ChangeNotificationWatch(HANDLE handle) : handle_(handle) {}
  ~ChangeNotificationWatch() override { FindCloseChangeNotification(handle_); }

  bool wait(std::chrono::milliseconds timeout) override {
    if (WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return false;
    FindNextChangeNotification(handle_);  // re-arms for the next change
    return true;
  }

 private:
  HANDLE handle_;
};

}  // namespace

Result<std::unique_ptr<FolderWatch>> FolderWatch::open(const std::filesystem::path& folder) {
  const DWORD filter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE;
  HANDLE handle = FindFirstChangeNotificationW(folder.wstring().c_str(), FALSE, filter);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail("watch {}: error {}", path_to_utf8(folder), static_cast<unsigned long>(GetLastError()));
  }
  return std::unique_ptr<FolderWatch>(new ChangeNotificationWatch(handle));
}

}  // namespace kavelune::platform
