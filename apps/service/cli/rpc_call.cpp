/*
 * Sends control requests over a pipe and sorts each outcome into an answer, NotRunning or Failed.
 * The pipe is tried first; the single-instance claim is probed only when the pipe cannot be
 * reached. process_cli binds the target and the console writers into the Cli that the commands
 * receive. Commands act on NotRunning by writing files or starting a service, so it must come only
 * from a claim found free.
 */
#include "apps/service/cli/rpc_call.h"

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/service/context_guard.h"
#include "apps/service/lifecycle.h"
#include "kavelune/bridge/security.h"
#include "kavelune/config/variant.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/service_process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/pipes.h"

namespace kavelune::service::cli {

// Both names are built from the same suffix. If they differed, the claim of one variant would be
// used to judge the pipe of another.
RpcTarget process_rpc_target() {
  const std::string suffix = config::is_dev_variant() ? "_dev" : "";
  return RpcTarget{.pipe_name = rpc::ctrl_pipe_name(suffix, bridge::user_sid_suffix()),
                   .instance_name = singleton_name(suffix)};
}

namespace {

enum class ClaimProbe { Free, Held, Unknown };

ClaimProbe probe_claim(const std::string& name, uint32_t& error) {
  // The guard goes out of scope at once: a probe never keeps the claim.
  const platform::InstanceGuard guard = platform::claim_single_instance(name);
  // Filled in for every outcome, though rpc_call prints it only for Unknown.
  error = guard.error;
  switch (guard.outcome) {
    case platform::InstanceGuard::Outcome::Owned: return ClaimProbe::Free;
    case platform::InstanceGuard::Outcome::Blocked: return ClaimProbe::Held;
    case platform::InstanceGuard::Outcome::Inaccessible: break;
  }
  return ClaimProbe::Unknown;
}

}  // namespace

RpcOutcome rpc_call(const RpcTarget& target, std::string_view method, const nlohmann::json& params) {
  // The deadline is tested only after a failed try, so at least one request is attempted even with
  // a start_wait of zero.
  const auto give_up = std::chrono::steady_clock::now() + target.start_wait;
  for (;;) {
    auto answer = rpc::send_ctrl_request(target.pipe_name, method, params, target.busy_wait);
    if (answer) return std::move(*answer);
    const rpc::CtrlError& error = answer.error();
    // Only Unreachable goes on to the probe and a retry. After Unanswered the service may already
    // have carried out the request, so sending it again could apply it twice.
    switch (error.kind) {
      case rpc::CtrlFailure::WrongServer:
        return std::unexpected(RpcCallError{RpcCallError::Failed, fmt::format("控制管道的服务方不是当前用户，未发送请求: {}", error.message)});
      case rpc::CtrlFailure::Unanswered:
        return std::unexpected(RpcCallError{RpcCallError::Failed, fmt::format("服务未作答复即断开了连接: {}", error.message)});
      case rpc::CtrlFailure::Failed: return std::unexpected(RpcCallError{RpcCallError::Failed, error.message});
      case rpc::CtrlFailure::Unreachable: break;
    }
    uint32_t claim_error = 0;
    switch (probe_claim(target.instance_name, claim_error)) {
      case ClaimProbe::Free: return std::unexpected(RpcCallError{RpcCallError::NotRunning, error.message});
      case ClaimProbe::Unknown:
        return std::unexpected(RpcCallError{
            RpcCallError::Failed, fmt::format("无法判断服务是否在运行（单例对象不可访问，err={}）: {}", claim_error, error.message)});
      // Leaves the switch, not the loop: the deadline check and the pause come next.
      case ClaimProbe::Held: break;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::unexpected(RpcCallError{RpcCallError::Failed, fmt::format("服务在运行但控制管道打不开: {}", error.message)});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The target is worked out once, when the Cli is built, and captured by value, so all calls made
// through it use the same names.
Cli process_cli() {
  return Cli{
      .out = [](std::string_view text) { platform::write_stdout(text); },
      .err = [](std::string_view text) { platform::write_stderr(text); },
      .call = [target = process_rpc_target()](std::string_view method,
                                              const nlohmann::json& params) { return rpc_call(target, method, params); },
      .spawn_service = [] { return spawn_service_process(false); },
  };
}

}  // namespace kavelune::service::cli
