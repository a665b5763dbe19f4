// apps/service/lifecycle.h: the orderly ends of the service process: a start-up that cannot go
// on, and a restart that hands over to a fresh copy of the program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/channel.h"
#include "kavelune/base/result.h"

namespace kavelune::service {

struct RestartRequest {};

// Logs the message at error level, appends "{stage}: {message}" to the stage log and writes
// "KaveluneInput: {message}" to the error stream; `fatal_exit` then waits 100 ms and exits 1.
void report_fatal(std::string_view stage, std::string_view message);
[[noreturn]] void fatal_exit(std::string_view stage, std::string_view message);

// From now on a stop the system asks for (natively a signal) ends the process as a hand-over
// does, without a successor: logs "Stop requested, exiting", runs the before-exit step, removes
// the names the process made and exits 0.
void stop_on_request();

// Creates the restart channel and keeps its sender in the process-wide slot for the rest of the
// process (so the channel never closes); a second call keeps the first sender.
Receiver<RestartRequest> create_restart_channel();
// Sends one request through the slot; false before the channel exists.
bool request_restart();

// What must be written before the process ends or a successor starts (the core's pending
// saves); the start-up sets it once the core exists. Replaces an earlier step.
void set_before_exit(std::function<void()> step);

// Starts a new copy of the running program, detached, with "--restarted" when asked.
Result<void> spawn_service_process(bool restarted);

using Spawner = std::function<Result<void>(bool restarted)>;

// Serves restart requests until one hands over: logs "Restart requested, relaunching
// service...", starts the successor and returns once it was started ("Relaunched service").
// A start that fails is logged ("Failed to relaunch: {}") and the service goes on serving, so
// the user is never left without one.
void serve_restart_requests(Receiver<RestartRequest>& receiver, const Spawner& spawn);

// The main thread's end: serves requests and exits 0 after a successful hand-over; the
// before-exit step runs ahead of each start of a successor, so that it reads what was saved.
[[noreturn]] void wait_for_restart(Receiver<RestartRequest> receiver);

}  // namespace kavelune::service
