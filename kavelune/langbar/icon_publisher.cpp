/*
 * Claims the sole right to write an icon section, creates that section, and redraws and publishes
 * the icon set when the key drawn from status and settings changes. IconPublisher::create hands
 * text engine, guard and section to the object, which holds them for its lifetime.
 * make_icon_publisher turns a failed creation into a warning and a null renderer.
 */
#include "kavelune/langbar/icon_publisher.h"

#include "kavelune/base/log.h"

namespace kavelune::langbar {

namespace {
constexpr std::string_view kLogTargetIcon = "kavelune::langbar";
}

Result<std::shared_ptr<IconPublisher>> IconPublisher::create(IconPublisherOptions options) {
  auto engine = options.text_engine ? options.text_engine() : ui::draw::TextEngine::create(16);
  if (!engine) return fail(engine.error());
  const std::string& name = options.section_name;
  // Claimed before the section is touched: write_icon_header zeroes sequence and active, so a
  // second process getting that far would reset the header under the first writer.
  platform::InstanceGuard mutex = platform::claim_single_instance(icon_writer_mutex_name(name));
  if (mutex.outcome != platform::InstanceGuard::Outcome::Owned) {
    return fail("创建图标共享内存失败: 图标共享内存 {} 已有活跃写者", name);
  }
  auto section = bridge::create_shared_memory(name, kIconSectionSize, bridge::read_only_security_descriptor());
  if (!section) return fail("创建图标共享内存失败: {}", section.error().message);
  // Agrees with writer_, which also starts at sequence 0 and active 0.
  write_icon_header(section->view());
  log::info(kLogTargetIcon, "语言栏图标共享内存已就绪 shm={}", name);
  return std::shared_ptr<IconPublisher>(new IconPublisher(std::move(*engine), std::move(mutex), std::move(*section)));
}

bool IconPublisher::render(const bridge::StatusUpdateData& status, const coordinator::menu::IconSettings& settings,
                           bool cached_valid) {
  IconKey key{status.icon_label, status.full_width, coordinator::menu::punct_kind_of(status), settings.frame};
  if (!cached_valid) published_.reset();
  if (published_ && *published_ == key) return false;
  const auto images = render_icon_set(engine_, key, settings);
  if (auto written = publish_icon_images(section_.view(), writer_, images); !written) {
    // With no key remembered, the next call draws again even for the same status.
    published_.reset();
    log::warn(kLogTargetIcon, "发布语言栏图标失败 error=发布图标共享内存失败: {}", written.error().message);
    return false;
  }
  log::debug(kLogTargetIcon, "语言栏图标已发布 seq={} label={} punct={}", writer_.sequence, key.label, key.punct);
  // Moved after the log line, which still reads key.label.
  published_ = std::move(key);
  return true;
}

std::shared_ptr<coordinator::menu::IconRenderer> make_icon_publisher(IconPublisherOptions options) {
  auto made = IconPublisher::create(std::move(options));
  if (!made) {
    log::warn(kLogTargetIcon, "语言栏图标共享内存创建失败，DLL 将退回本地绘制 error={}", made.error().message);
    return nullptr;
  }
  return std::move(*made);
}

}  // namespace kavelune::langbar
