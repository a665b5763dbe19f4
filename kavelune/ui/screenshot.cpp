/*
 * Turns window pixels into PNG files and clipboard images, and reports each result as a toast for
 * the caller to show. The three capture functions share copy_image_to_clipboard(), which
 * validates, crops and flattens a picture. Where a file is written, it is saved first and the
 * clipboard copy follows only on success, so a failed copy never costs the file. The functions
 * keep no state between calls; the caller supplies the folder and the stamp.
 */
#include "kavelune/ui/screenshot.h"

#include <algorithm>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/clipboard.h"
#include "kavelune/ui/draw/png_write.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetScreenshot = "kavelune_ui::screenshot";

command::ShowToast toast(std::string text, ToastKind kind, uint64_t ms = 3000) {
  return command::ShowToast{std::move(text), ms, kind, ToastPosition::bottom_right};
}

}  // namespace

std::string screenshot_stamp(const LocalTime& t) {
  // Zero padding gives each field a fixed width, so the files of one stem sort by time when sorted
  // by name.
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

Result<void> copy_image_to_clipboard(const draw::PixelBuffer& picture) {
  if (picture.width == 0 || picture.height == 0 || picture.pixels.empty()) return fail("empty buffer or zero size");
  // Has to come before the crop and the loop below, so that a size larger than the byte count is
  // refused, not read.
  if (!draw::pixel_buffer_ok(picture)) {
    return fail("cannot build the image buffer: {} bytes for {}x{}", picture.pixels.size(), picture.width, picture.height);
  }
  const draw::PixelBuffer cropped = draw::crop_to_content(picture);
  platform::ClipboardImage image{cropped.width, cropped.height, cropped.pixels};
  for (size_t i = 0; i < image.bgra.size(); i += 4) {
    // The colours are premultiplied by alpha, so laying them over white means adding 255 - alpha.
    // With alpha 64 and a channel of 50 the lift is 191 and the result 241; a fully transparent
    // pixel becomes 255, white. The cap at 255 stops a channel greater than its alpha from
    // wrapping. Alpha is read here before it is overwritten with 255.
    const uint32_t lift = 255u - image.bgra[i + 3];
    for (size_t k = 0; k < 3; ++k) image.bgra[i + k] = uint8_t(std::min<uint32_t>(255, image.bgra[i + k] + lift));
    image.bgra[i + 3] = 255;
  }
  return platform::set_clipboard_image(image);
}

CaptureOutcome capture_all_windows(const std::vector<CaptureSource>& sources, const std::filesystem::path& folder,
                                   const std::string& stamp) {
  CaptureOutcome out;
  for (const CaptureSource& s : sources) {
    if (!s.shown) continue;
    const std::filesystem::path path = folder / fmt::format("{}_{}.png", s.stem, stamp);
    // An error given by the source wins over its pixels, and null pixels count as a failure too.
    // All three cases end in one Result, so a single branch logs the failure and goes on to the
    // next window.
    Result<void> saved = s.error ? Result<void>(fail("{}", *s.error))
                         : s.pixels ? draw::save_png(*s.pixels, path)
                                    : Result<void>(fail("empty buffer or zero size"));
    if (!saved) {
      log::warn(kLogTargetScreenshot, "Screenshot {}: {}", s.stem, saved.error().message);
      continue;
    }
    ++out.saved;
    log::info(kLogTargetScreenshot, "Screenshot saved: {}", path_to_utf8(path));
    if (s.stem == "candidate") {
      // The pixels cannot be null here: only the save_png branch can have succeeded. A failed copy
      // leaves the saved count alone and only drops the clipboard note from the toast.
      if (auto copied = copy_image_to_clipboard(*s.pixels); copied) {
        out.candidate_on_clipboard = true;
      } else {
        log::warn(kLogTargetScreenshot, "Screenshot clipboard: {}", copied.error().message);
      }
    }
  }
  log::info(kLogTargetScreenshot, "UI screenshots taken: {}, dir: {}", out.saved, path_to_utf8(folder));
  if (out.saved == 0) {
    out.toast = toast("没有可见的 UI 窗口可截图", ToastKind::info, 4000);
  } else {
    out.toast = toast(fmt::format("{}\n{}",
                                  out.candidate_on_clipboard ? fmt::format("已保存 {} 张截图（候选已复制到剪贴板）", out.saved)
                                                             : fmt::format("已保存 {} 张截图", out.saved),
                                  path_to_utf8(folder)),
                      ToastKind::success, 4000);
  }
  return out;
}

command::ShowToast capture_one_window(std::string_view stem, const draw::PixelBuffer* pixels, bool visible,
                                      const std::filesystem::path& folder, const std::string& stamp) {
  // The stem names the file and also picks the wording; anything but "status_tip" gets the tooltip
  // texts.
  const bool status = stem == "status_tip";
  if (!visible || !pixels) {
    return toast(status ? "状态提示气泡未显示，无法截图" : "提示气泡未显示，无法截图", ToastKind::info);
  }
  const std::filesystem::path path = folder / fmt::format("{}_{}.png", stem, stamp);
  if (auto saved = draw::save_png(*pixels, path); !saved) {
    log::warn(kLogTargetScreenshot, "Screenshot {}: {}", stem, saved.error().message);
    return toast(fmt::format("截图失败：{}", saved.error().message), ToastKind::error);
  }
  log::info(kLogTargetScreenshot, "Screenshot saved: {}", path_to_utf8(path));
  // The file already exists at this point, so a failed copy is logged and the toast stays a
  // success, without the clipboard suffix.
  const auto copied = copy_image_to_clipboard(*pixels);
  if (!copied) log::warn(kLogTargetScreenshot, "Screenshot {} clipboard: {}", stem, copied.error().message);
  return toast(fmt::format("{}{}\n{}", status ? "状态提示气泡已截图" : "提示气泡已截图", copied ? "（已复制到剪贴板）" : "",
                           path_to_utf8(path)),
               ToastKind::success);
}

command::ShowToast copy_candidate_image(const draw::PixelBuffer* pixels, bool shown) {
  if (!shown || !pixels) return toast("候选窗口未显示，无法截图", ToastKind::info);
  // No file is written here, so unlike in capture_one_window() a failed copy is the failure of the
  // whole command and gives an error toast.
  if (auto ok = copy_image_to_clipboard(*pixels); !ok) {
    log::warn(kLogTargetScreenshot, "Screenshot to clipboard failed: {}", ok.error().message);
    return toast(fmt::format("截图到剪贴板失败：{}", ok.error().message), ToastKind::error);
  }
  log::info(kLogTargetScreenshot, "Candidate screenshot copied to clipboard");
  return toast("候选窗口已截图到剪贴板", ToastKind::success);
}

}  // namespace kavelune::ui
