// The UI thread's capture commands: pictures of the windows as they were last presented, to
// files and the clipboard, reported by a toast.
#include "kavelune/base/log.h"
#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/ui/screenshot.h"
#include "kavelune/ui/ui_manager.h"

namespace kavelune::ui {

namespace {

// Joins the lambdas into one overload set for std::visit; a lambda naming its command type wins
// over the generic one at the end.
template <class... F>
struct OverloadUiCapture : F... {
  using F::operator()...;
};

}  // namespace

// Reached from execute() on the UI thread for the five capture and copy commands; others would
// fall to the empty generic handler. candidate_ is used without a test because create() fails
// without it, while the other windows may be null.
void UiManager::capture(const UiCommand& command) {
  // Taken once, so the files of one capture share a stamp.
  const std::string stamp = screenshot_stamp(local_now());
  std::visit(
      OverloadUiCapture{
          [&](const command::CaptureAllWindows& c) {
            // The entries point at the windows' own pixel buffers, so no window may be redrawn or
            // destroyed between here and capture_all_windows.
            std::vector<CaptureSource> sources;
            sources.push_back({"candidate", &candidate_->last_pixels(), candidate_->shown(), std::nullopt});
            // A window that was never created is left out of the list; one that exists but is
            // hidden is listed with its flag false.
            if (toolbar_) sources.push_back({"toolbar", &toolbar_->pixels(), toolbar_->visible(), std::nullopt});
            if (status_tip_) {
              sources.push_back({"status_tip", &status_tip_->tip().pixels(), status_tip_->tip().visible(), std::nullopt});
            }
            if (tooltip_) sources.push_back({"tooltip", &tooltip_->tip().pixels(), tooltip_->tip().visible(), std::nullopt});
            if (menu_ && menu_->is_open()) {
              // An open menu may have no window yet. pixels(0) is then not called; the entry
              // carries a null picture and the reason instead.
              if (menu_->window_count() > 0) {
                sources.push_back({"popup_menu", &menu_->pixels(0), true, std::nullopt});
              } else {
                sources.push_back({"popup_menu", nullptr, true, std::string("no menu window")});
              }
            }
            if (toast_) sources.push_back({"toast", &toast_->tip().pixels(), toast_->tip().visible(), std::nullopt});
            const CaptureOutcome outcome = capture_all_windows(sources, path_from_utf8(c.folder), stamp);
            show_toast(outcome.toast);
          },
          [&](const command::CopyCandidateImage&) {
            show_toast(copy_candidate_image(&candidate_->last_pixels(), candidate_->shown()));
          },
          [&](const command::CaptureStatusTip& c) {
            const bool visible = status_tip_ && status_tip_->tip().visible();
            // A tip that was never created is passed as a null picture and not visible, so the
            // user still gets a toast about the outcome.
            show_toast(capture_one_window("status_tip", status_tip_ ? &status_tip_->tip().pixels() : nullptr, visible,
                                          path_from_utf8(c.folder), stamp));
          },
          [&](const command::CaptureTooltip& c) {
            const bool visible = tooltip_ && tooltip_->tip().visible();
            show_toast(capture_one_window("tooltip", tooltip_ ? &tooltip_->tip().pixels() : nullptr, visible,
                                          path_from_utf8(c.folder), stamp));
          },
          [&](const command::CopyTooltipText&) {
            // The tooltip need not be visible: its text alone decides. Empty text leaves the
            // clipboard as it was and says so in a toast.
            if (tooltip_ && !tooltip_->tip().text().empty()) {
              copy_text_to_clipboard(tooltip_->tip().text());
              show_toast({"提示内容已复制", 3000, ToastKind::success, ToastPosition::bottom_right});
            } else {
              show_toast({"提示内容为空，无法复制", 3000, ToastKind::info, ToastPosition::bottom_right});
            }
          },
          [&](const auto&) {},
      },
      command);
}

}  // namespace kavelune::ui
