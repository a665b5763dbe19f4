#include "kavelune/base/log.h"

#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavelune::log {
namespace {

struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

class CaptureWriter final : public ByteWriter {
 public:
  explicit CaptureWriter(std::shared_ptr<Lines> out) : out_(std::move(out)) {}
  void write(std::string_view bytes) override {
    std::lock_guard lock(out_->mutex);
    out_->lines.emplace_back(bytes);
  }

 private:
  std::shared_ptr<Lines> out_;
};

std::shared_ptr<Lines> capture(std::string_view directive, size_t capacity = 128000) {
  auto lines = std::make_shared<Lines>();
  install({.filter = parse_filter(directive).value(), .queue_capacity = capacity},
          std::make_unique<CaptureWriter>(lines));
  return lines;
}

TEST(LogFilter, ParsesDirectives) {
  auto f = parse_filter("warn, kavelune::bridge=debug,kavelune::bridge::push=ERROR");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->level_for("kavelune::config"), Level::warn);
  EXPECT_EQ(f->level_for("kavelune::bridge"), Level::debug);
  EXPECT_EQ(f->level_for("kavelune::bridge::server"), Level::debug);
  EXPECT_EQ(f->level_for("kavelune::bridge::push"), Level::error);
  EXPECT_EQ(f->level_for("kavelune::bridgework"), Level::warn);  // a prefix of a name is not a parent
  EXPECT_EQ(parse_filter("")->fallback, Level::info);
  for (const char* bad : {"loud", "x=", "=debug", "info,kavelune=verbose"}) {
    auto r = parse_filter(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("invalid log filter item"), std::string::npos);
  }
}

TEST(Log, WritesOneFormattedLinePerEventAndFilters) {
  auto lines = capture("info,kavelune::noisy=error");
  info("kavelune::config", "loaded {} keys", 242);
  debug("kavelune::config", "hidden");
  warn("kavelune::noisy", "hidden too");
  error("kavelune::noisy", "失败: {}", "原因");
  flush();
  std::lock_guard lock(lines->mutex);
  ASSERT_EQ(lines->lines.size(), 2u);
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  INFO ThreadId\(\d\d+\) kavelune::config: loaded 242 keys\n)");
  EXPECT_TRUE(std::regex_match(lines->lines[0], line)) << lines->lines[0];
  const std::string thread = lines->lines[0].substr(lines->lines[0].find("ThreadId("), 12);
  EXPECT_TRUE(lines->lines[1].ends_with("ERROR " + thread + " kavelune::noisy: 失败: 原因\n")) << lines->lines[1];
}

TEST(Log, AFullQueueDropsAndCountsInsteadOfWaiting) {
  auto lines = std::make_shared<Lines>();
  // A writer that holds the writer thread until released, so the queue fills up.
  struct Gate final : ByteWriter {
    std::shared_ptr<Lines> out;
    std::mutex* gate;
    void write(std::string_view bytes) override {
      std::lock_guard hold(*gate);
      std::lock_guard lock(out->mutex);
      out->lines.emplace_back(bytes);
    }
  };
  std::mutex gate;
  gate.lock();
  auto writer = std::make_unique<Gate>();
  writer->out = lines;
  writer->gate = &gate;
  auto stats = install({.filter = {}, .queue_capacity = 4}, std::move(writer));
  for (int i = 0; i < 20; ++i) info("t", "line {}", i);
  gate.unlock();
  flush();
  std::lock_guard lock(lines->mutex);
  // At most one batch was taken before the gate closed, and at most four lines sat queued.
  EXPECT_LE(lines->lines.size(), 8u);
  EXPECT_EQ(lines->lines.size() + stats->dropped.load(), 20u);
  install({}, make_stderr_writer());  // let go of the gate before it goes out of scope
}

}  // namespace
}  // namespace kavelune::log
