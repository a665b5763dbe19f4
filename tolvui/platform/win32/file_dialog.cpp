/*
 * Shows the system's common item dialog for a file request and turns the chosen items into UTF-8
 * paths. A request enters through run_pending_request, which hands it to the replaceable runner
 * and passes the outcome to the request's completion; deferred callbacks are simply run. The
 * dialog is modal, so the calling thread stays in run_file_dialog until it closes. Cancelling and
 * failing look the same to the caller, and a returned list is never empty.
 */
#include "tolvui/platform/win32/file_dialog.h"

#include <objbase.h>
#include <shobjidl.h>

#include <utility>

#include "kavelune/platform/win32/wide.h"
#include "tolvui/platform/win32/graphics.h"

namespace tolvui::platform::win32 {
namespace {

// Text that is not UTF-8 becomes empty: the dialog then shows its own default.
std::wstring wide(std::string_view text) { return kavelune::platform::win32::to_wide(text).value_or(std::wstring()); }

// COM for the dialog's lifetime; released only when this call took it.
struct ComApartment {
  // S_FALSE, for a thread already in such an apartment, is a success and needs its own
  // CoUninitialize. RPC_E_CHANGED_MODE is a failure: the dialog is still tried in the apartment
  // the thread has, and nothing is released.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComApartment() = default;
  // A copy would call CoUninitialize a second time for one initialisation.
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

std::optional<std::string> item_path(IShellItem* item) {
  wchar_t* name = nullptr;
  // Fails for an item that has no file system path. On success the string belongs to this
  // function, which must free it with CoTaskMemFree whether or not the conversion works.
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return std::nullopt;
  std::optional<std::string> path;
  if (auto utf8 = kavelune::platform::win32::from_wide(name)) path = std::move(*utf8);
  CoTaskMemFree(name);
  return path;
}

}  // namespace

std::optional<std::vector<std::string>> run_file_dialog(HWND owner, const FileDialogRequest& request) {
  using Kind = FileDialogRequest::Kind;
  // Declared before every COM pointer so that it is destroyed last: the dialog and its items must
  // be released before CoUninitialize, on the early returns too.
  ComApartment com;
  const bool save = request.kind == Kind::SaveFile;
  const bool folders = request.kind == Kind::PickFolder || request.kind == Kind::PickFolders;
  const bool several = request.kind == Kind::OpenFiles || request.kind == Kind::PickFolders;
  Com<IFileDialog> dialog;
  // The open and save interfaces both derive from IFileDialog, so either pointer can be held as
  // the base and set up by the same code.
  const HRESULT made = save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                               reinterpret_cast<void**>(dialog.GetAddressOf()))
                            : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                               reinterpret_cast<void**>(dialog.GetAddressOf()));
  if (FAILED(made) || !dialog.Get()) return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  // Read first so that the dialog's default options are kept and the new ones added to them.
  dialog->GetOptions(&options);
  if (several) options |= FOS_ALLOWMULTISELECT;
  if (folders) options |= FOS_PICKFOLDERS;
  dialog->SetOptions(options | FOS_FORCEFILESYSTEM);
  if (!request.title.empty()) dialog->SetTitle(wide(request.title).c_str());
  if (request.start_folder) {
    Com<IShellItem> folder;
    // A folder that cannot be resolved is not an error; the dialog then opens where it would by
    // itself.
    if (SUCCEEDED(SHCreateItemFromParsingName(wide(*request.start_folder).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.GetAddressOf())))) {
      dialog->SetFolder(folder.Get());
    }
  }
  // The wide texts outlive SetFileTypes, which copies them.
  std::vector<std::wstring> filter_texts;
  std::vector<COMDLG_FILTERSPEC> filters;
  if (!folders) {
    filter_texts.reserve(request.filters.size() * 2);
    for (const auto& [name, pattern] : request.filters) {
      filter_texts.push_back(wide(name));
      filter_texts.push_back(wide(pattern));
    }
    // Pointers are taken only once all texts are in place, since a growing vector moves its
    // strings and short ones keep their characters inside the object. Two filters give four texts,
    // paired at i = 0 and i = 2.
    for (size_t i = 0; i + 1 < filter_texts.size(); i += 2) {
      filters.push_back({filter_texts[i].c_str(), filter_texts[i + 1].c_str()});
    }
    if (!filters.empty()) dialog->SetFileTypes(UINT(filters.size()), filters.data());
    if (request.file_name) dialog->SetFileName(wide(*request.file_name).c_str());
  }
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, or failed
  std::vector<std::string> paths;
  // GetResult serves a single selection only; GetResults exists on the open dialog alone, which is
  // what both multiple kinds create.
  if (several) {
    Com<IFileOpenDialog> open;
    Com<IShellItemArray> items;
    if (FAILED(dialog->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void**>(open.GetAddressOf()))) ||
        FAILED(open->GetResults(items.GetAddressOf()))) {
      return std::nullopt;
    }
    // Stays 0 if GetCount fails, which ends as no choice at all.
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      Com<IShellItem> item;
      // An item that cannot be read is left out and the others are kept: three chosen with one
      // unreadable give two paths.
      if (FAILED(items->GetItemAt(i, item.GetAddressOf()))) continue;
      if (std::optional<std::string> path = item_path(item.Get())) paths.push_back(std::move(*path));
    }
  } else {
    Com<IShellItem> item;
    if (FAILED(dialog->GetResult(item.GetAddressOf()))) return std::nullopt;
    if (std::optional<std::string> path = item_path(item.Get())) paths.push_back(std::move(*path));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

// One runner for the whole process, returned by reference so that it can be replaced; a
// replacement stays until another is assigned.
FileDialogRunner& file_dialog_runner() {
  static FileDialogRunner runner = run_file_dialog;
  return runner;
}

void run_pending_request(HWND owner, PendingRequest& request) {
  if (auto* dialog = std::get_if<FileDialogRequest>(&request)) {
    std::optional<std::vector<std::string>> paths = file_dialog_runner()(owner, *dialog);
    // The completion is optional, and it is also called with none after a cancelled dialog.
    if (dialog->done) dialog->done(std::move(paths));
  } else {
    std::get<DeferredCallbacks>(request).run();
  }
}

}  // namespace tolvui::platform::win32
