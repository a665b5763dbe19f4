#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "kavelune/platform/command_line.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {
namespace {

void write_to(DWORD which, std::FILE* stream, std::string_view text) {
  std::fflush(stream);
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16 whatever its code page; invalid bytes would be a fault of ours.
    auto wide = win32::to_wide(text);
    if (wide) {
      DWORD written = 0;
      WriteConsoleW(handle, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr);
      return;
    }
  }
  // A pipe or a file gets the bytes as they are, so output compares equal on every system.
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

// A standard handle the parent redirected (`> file`, a pipe, Wine's handles onto a Unix
// terminal or pipe) keeps its target; only one that leads nowhere is pointed at the console.
bool leads_nowhere(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

void redirect(DWORD which, const wchar_t* device) {
  if (!leads_nowhere(GetStdHandle(which))) return;
  HANDLE handle = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  SetStdHandle(which, handle);
}

}  // namespace

Result<std::vector<std::string>> process_arguments(int, char**) {
  auto line = win32::from_wide(GetCommandLineW());
  if (!line) return fail("命令行参数不是有效的 Unicode: {}", line.error().message);
  return split_windows_command_line(*line);
}

bool attach_parent_console() {
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    redirect(STD_OUTPUT_HANDLE, L"CONOUT$");
    redirect(STD_ERROR_HANDLE, L"CONOUT$");
    redirect(STD_INPUT_HANDLE, L"CONIN$");
  }
  return !leads_nowhere(GetStdHandle(STD_ERROR_HANDLE));
}

void write_stdout(std::string_view text) { write_to(STD_OUTPUT_HANDLE, stdout, text); }
void write_stderr(std::string_view text) { write_to(STD_ERROR_HANDLE, stderr, text); }
void flush_stdout() { std::fflush(stdout); }

}  // namespace kavelune::platform
