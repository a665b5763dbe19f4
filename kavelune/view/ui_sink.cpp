#include "kavelune/view/ui_sink.h"

namespace kavelune::view {

// Defined here so that the sink's vtable is emitted once, in this module.
UiSink::~UiSink() = default;

}  // namespace kavelune::view
