// kavelune/ui/screenshot.h: pictures of the service's own windows, taken from the pixels each
// window last presented: cropped to what is visible, written as 8-bit RGBA PNG files
// (draw/png_write.h) or put on the clipboard over white. Every length is checked before a byte is
// read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/base/time.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

// "20250101_093005": all files of one command share it.
std::string screenshot_stamp(const LocalTime& time);

// Cropped (draw::crop_to_content) and composed over opaque white.
Result<void> copy_image_to_clipboard(const draw::PixelBuffer& picture);

// One window as a capture of all windows sees it.
struct CaptureSource {
  std::string_view stem;          // "candidate", "toolbar", ...
  const draw::PixelBuffer* pixels = nullptr;
  bool shown = false;
  std::optional<std::string> error;  // a window that is shown but cannot be read ("no menu window")
};

struct CaptureOutcome {
  size_t saved = 0;
  bool candidate_on_clipboard = false;
  command::ShowToast toast;
};

// Every shown source to "<stem>_<stamp>.png" in the folder, the candidate window also to the
// clipboard; logs each file and failure and builds the result toast.
CaptureOutcome capture_all_windows(const std::vector<CaptureSource>& sources, const std::filesystem::path& folder,
                                   const std::string& stamp);
// The status tip or row tooltip (`stem` "status_tip" or "tooltip") to a file and the clipboard.
command::ShowToast capture_one_window(std::string_view stem, const draw::PixelBuffer* pixels, bool visible,
                                      const std::filesystem::path& folder, const std::string& stamp);
// CopyCandidateImage.
command::ShowToast copy_candidate_image(const draw::PixelBuffer* pixels, bool shown);

}  // namespace kavelune::ui
