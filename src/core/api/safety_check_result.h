#pragma once

#include "core/js/value.h"

#include <QString>

namespace vamlor::api {

// The outcome of a drug-interaction or allergy check. A check that could not
// be run is its own outcome, never an empty answer and never a queued request:
// the point of sale must tell "no interaction found" apart from "not checked".
struct SafetyCheckResult
{
    enum class State {
        Checked,       // the server answered; `answer` holds its object
        CouldNotCheck, // no usable answer; `message` says why
    };

    State state = State::CouldNotCheck;
    js::Record answer;
    QString message;
    // True when no answer arrived at all (no connection, time-out).
    bool offline = false;

    bool checked() const { return state == State::Checked; }
};

} // namespace vamlor::api
