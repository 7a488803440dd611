#pragma once

#include "core/js/value.h"
#include "sim_state.h"

#include <optional>

namespace vamlor::cloudsim {

// Everything the stand-in remembers as one JSON object and back, so that a
// kept demo (scripts/run --keep-data) finds its server as it left it, and a
// test can bring a server back from an older copy.
js::Record stateToJson(const SimState &state);
// None when the value is not a state written by stateToJson.
std::optional<SimState> stateFromJson(const js::Value &value);

} // namespace vamlor::cloudsim
