// kavelune/coordinator/host/ext_message.h: the bodies of the open-ended extension messages that
// text-service modules send: screenshot outcomes and moved window positions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kavelune/base/result.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator::host {

// An object whose "x" and "y" are integers in the signed 32-bit range; none otherwise.
std::optional<std::pair<int32_t, int32_t>> parse_position_body(std::span<const uint8_t> body);

// The toast telling the outcome of a screenshot report; an error (the parser's message) when
// the body is not one JSON value.
Result<view::Toast> shot_result_toast(std::span<const uint8_t> body);

}  // namespace kavelune::coordinator::host
