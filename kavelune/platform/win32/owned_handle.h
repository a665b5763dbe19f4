// kavelune/platform/win32/owned_handle.h: the platform layer's names for the owning handle
// that base keeps for both (kavelune/base/win32/owned_handle.h).
#pragma once

#include <cstdint>

#include "kavelune/base/win32/owned_handle.h"

namespace kavelune::platform::win32 {

using kavelune::win32::ChangeNotificationKind;
using kavelune::win32::FindHandleKind;
using kavelune::win32::KernelHandleKind;
using kavelune::win32::LocalMemoryKind;
using kavelune::win32::MappedViewKind;
using kavelune::win32::Owned;
using kavelune::win32::OwnedChangeNotification;
using kavelune::win32::OwnedFind;
using kavelune::win32::OwnedHandle;
using kavelune::win32::OwnedLocal;
using kavelune::win32::OwnedMappedView;
using kavelune::win32::OwnedRegistryKey;
using kavelune::win32::RegistryKeyKind;

// The platform's portable headers keep a kernel handle as an integer, -1 for none; -1 is
// INVALID_HANDLE_VALUE, which no owner closes.
inline HANDLE handle_of(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace kavelune::platform::win32
