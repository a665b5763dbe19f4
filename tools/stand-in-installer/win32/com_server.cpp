// kv_test_com.dll: the smallest in-process COM server that regsvr32 can register and unregister,
// for the uninstaller's checks under Wine. It serves no objects; registering writes its class key,
// unregistering removes it.
#include <windows.h>

namespace {

#define KV_TEST_CLASS_KEY L"Software\\Classes\\CLSID\\{6B1D3F7E-2C4A-4E59-9A51-0C7B5E3D8F21}"
constexpr wchar_t kClassKey[] = KV_TEST_CLASS_KEY;
constexpr wchar_t kServerKey[] = KV_TEST_CLASS_KEY L"\\InprocServer32";
HMODULE own_module = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) own_module = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(own_module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  const LSTATUS status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                        static_cast<DWORD>((n + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
