// kavelune/ui/popup_menu.h: the service's own context menu: one layered window per open level,
// mouse and keyboard navigation, submenus beside their parent item. The outcome goes back to the
// coordinator as MenuPicked (the item's command value, never interpreted here) or MenuDismissed.
// Handlers only record; drawing and closing happen in the next poll of the UI loop.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kavelune/base/channel.h"
#include "kavelune/ui/candidate_placement.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/layered_window.h"
#include "kavelune/ui/ui_command.h"
#include "kavelune/ui/window_palette.h"

namespace kavelune::ui {

inline constexpr std::string_view kPopupMenuClass = "KaveluneInputPopupMenu";

// A row's hit rectangle in its window's client pixels.
struct MenuHit {
  size_t index = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

struct MenuLevel {
  std::vector<MenuItem> items;
  std::vector<MenuHit> hits;
  std::optional<size_t> highlight;
  platform::ScreenRect rect;  // the level's content on screen
  bool opened_left = false;
};

struct MenuState {
  std::optional<Sender<view::UiEvent>> events;
  std::vector<MenuLevel> levels;
  bool dirty = false;
  bool close = false;
  Margins margins;  // around every level's content (the theme's shadow)
};

// One level laid out: the box tree arranged with its content at (left, top), the content size
// and the rows' hit rectangles.
struct MenuLevelLayout {
  draw::LayoutBox root;
  int32_t width = 0, height = 0;
  std::vector<MenuHit> hits;
};
MenuLevelLayout layout_menu_level(const std::vector<MenuItem>& items, std::optional<size_t> highlight,
                                  const MenuLook& look, float scale, draw::TextEngine& engine, float left = 0,
                                  float top = 0);

// Where the root level's content goes for a ShowMenu at (x, y) with the anchor's far corner
// (x2, y2), kept on the work area.
ScreenPoint place_menu(platform::WindowSystem& ws, MenuPlacement placement, int32_t x, int32_t y, int32_t x2,
                       int32_t y2, int32_t width, int32_t height, float scale);

// The next selectable item from the highlight in direction +1 or -1, wrapping; none when no
// item can be highlighted.
std::optional<size_t> step_highlight(const std::vector<MenuItem>& items, std::optional<size_t> from, int direction);

// CopyToClipboard and the other text copies: an empty text leaves the clipboard alone; a
// failure is logged ("写剪贴板失败: ...").
void copy_text_to_clipboard(std::string_view text);

class PopupMenu {
 public:
  static Result<std::unique_ptr<PopupMenu>> create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                   std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                   float scale);
  ~PopupMenu();

  void show(command::ShowMenu menu);
  void key(uint32_t vk);
  // Closes without telling anyone (CloseMenu: the coordinator asked).
  void close();
  // Closes and tells the coordinator, so that its keys stop going to the menu (the candidate
  // window went away under it).
  void dismiss();
  void poll();
  void apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme);

  bool is_open() const { return open_; }
  const MenuState& state() const { return *state_; }
  float scale() const { return scale_; }
  size_t window_count() const { return windows_.size(); }
  platform::WindowId window_id(size_t i) const { return windows_[i].window.id(); }
  // The pixels window i last presented (for screenshots).
  const draw::PixelBuffer& pixels(size_t i) const { return windows_[i].pixels; }

 private:
  struct RenderCache {
    std::vector<MenuItem> items;
    std::optional<size_t> highlight;
    platform::ScreenRect rect;
  };
  struct Window {
    LayeredWindow window;
    std::optional<RenderCache> cache;
    draw::PixelBuffer pixels;
  };

  PopupMenu(platform::WindowSystem& ws, draw::TextEngine engine, std::optional<Sender<view::UiEvent>> events,
            StageWriter stage, float scale);
  bool ensure_windows(size_t count);
  void draw_levels();
  bool handle(platform::WindowId window, const platform::PointerMessage& message);
  // (level, item) under a screen point; item none for empty space of that level.
  std::optional<std::pair<size_t, std::optional<size_t>>> hit(ScreenPoint point) const;
  void open_submenu(size_t level, bool keyboard);
  void send(view::UiEvent event);

  platform::WindowSystem& ws_;
  draw::TextEngine engine_;
  StageWriter stage_;
  std::vector<Window> windows_;
  std::shared_ptr<MenuState> state_;
  MenuLook look_;
  float scale_ = 1;
  ScreenPoint origin_;
  bool open_ = false;
  bool buttons_down_ = false;
};

}  // namespace kavelune::ui
