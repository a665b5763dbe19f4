/*
 * Decides whether this process may go on as the service: it must run in a proper user context and
 * be the only instance. Both checks either return or record a startup stage, write a console
 * message and exit with code 1. singleton_refusal turns the outcome of a claim into those two
 * texts, and nullopt means go on. The returned guard stands for the claim, so the caller has to
 * keep it.
 */
#include "apps/service/context_guard.h"

#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "kavelune/config/startup_stage.h"
#include "kavelune/platform/console.h"

namespace kavelune::service {

std::string singleton_name(std::string_view variant_suffix) {
  return fmt::format("Local\\KaveluneInputIMEService{}", variant_suffix);
}

void check_process_context() {
  const std::optional<std::string> reason = platform::wrong_process_context();
  if (!reason) return;
  config::write_startup_stage(
      fmt::format("context-WRONG {} 核心被拉起在非交互用户上下文，退出（避免用系统预置五笔占坑）", *reason));
  platform::write_stderr(fmt::format("KaveluneInput: 进程上下文异常（{}），本实例退出\n", *reason));
  std::exit(1);
}

std::optional<SingletonRefusal> singleton_refusal(const platform::InstanceGuard& guard) {
  using Outcome = platform::InstanceGuard::Outcome;
  switch (guard.outcome) {
    case Outcome::Owned: return std::nullopt;
    case Outcome::Blocked:
      return SingletonRefusal{"singleton-BLOCKED 另一实例已在运行，本实例退出", "KaveluneInput: 另一个实例已在运行中\n"};
    case Outcome::Inaccessible: break;
  }
  return SingletonRefusal{
      fmt::format("singleton-INACCESSIBLE err={} 打不开单例对象（本进程上下文受限），无从判断另一实例是否存在，本实例退出",
                  guard.error),
      fmt::format("KaveluneInput: 无法访问单例对象 (err={})，本进程上下文受限\n", guard.error)};
}

// `patience` matters only after a restart; otherwise a blocked claim is refused at the first try.
// At 100 ms a round, 2 seconds allow about 20 tries. A denied claim is refused at once.
platform::InstanceGuard acquire_singleton(std::string_view name, bool restarted, std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    platform::InstanceGuard guard = platform::claim_single_instance(name);
    if (guard.denied) {
      config::write_startup_stage(fmt::format(
          "singleton-CreateMutexW-DENIED err={}（互斥体确实存在，本进程权限不足以参与竞争）", guard.error));
    }
    // The process that relaunched this one holds the claim until it has exited.
    if (restarted && guard.outcome == platform::InstanceGuard::Outcome::Blocked && !guard.denied &&
        std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const std::optional<SingletonRefusal> refusal = singleton_refusal(guard);
    if (!refusal) return guard;
    config::write_startup_stage(refusal->stage);
    platform::write_stderr(refusal->message);
    std::exit(1);
  }
}

}  // namespace kavelune::service
