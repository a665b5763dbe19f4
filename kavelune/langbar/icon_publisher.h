// kavelune/langbar/icon_publisher.h: the service's one writer of the icon memory: the text
// engine the labels are drawn with, the writer mutex that makes it the only one, the section,
// and what it last published.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kavelune/base/result.h"
#include "kavelune/bridge/security.h"
#include "kavelune/coordinator/menu/langbar_icon.h"
#include "kavelune/langbar/icon_compose.h"
#include "kavelune/langbar/icon_section.h"
#include "kavelune/platform/service_process.h"
#include "kavelune/ui/draw/text_engine.h"

namespace kavelune::langbar {

struct IconPublisherOptions {
  std::string section_name;  // icon_section_name(...)
  // None: the platform's text engine at 16 pixels.
  std::function<Result<ui::draw::TextEngine>()> text_engine;
};

class IconPublisher final : public coordinator::menu::IconRenderer {
 public:
  // Engine, writer mutex, section, header, in that order; the error says which failed. A
  // writer mutex held elsewhere (another service of the variant) is a failure: that process
  // publishes, this one never does.
  static Result<std::shared_ptr<IconPublisher>> create(IconPublisherOptions options);

  // The images of the status, published unless they equal the last publication's (same
  // label, full width, punctuation kind and frame while `cached_valid`). The caller serialises
  // calls (the icon state's lock).
  bool render(const bridge::StatusUpdateData& status, const coordinator::menu::IconSettings& settings,
              bool cached_valid) override;

  const std::string& section_name() const { return section_.name(); }
  IconPublication publication() const { return writer_; }

 private:
  IconPublisher(ui::draw::TextEngine engine, platform::InstanceGuard mutex, bridge::SharedMemory section)
      : engine_(std::move(engine)), mutex_(std::move(mutex)), section_(std::move(section)) {}

  ui::draw::TextEngine engine_;
  platform::InstanceGuard mutex_;
  bridge::SharedMemory section_;
  IconPublication writer_;
  std::optional<IconKey> published_;
};

// The publisher, or none after the warning that the text-service module draws its own icon.
std::shared_ptr<coordinator::menu::IconRenderer> make_icon_publisher(IconPublisherOptions options);

}  // namespace kavelune::langbar
