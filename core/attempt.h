#pragma once
// Handlers that skip failed steps run each step through attempt(): a step
// signals failure by throwing StepFailed (or any std::exception), attempt()
// contains it, leaves a debug line (category loopplayer.steps) and the
// handler goes on with its next step.

#include "logging.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns true when the step ran to its end, false when it failed.
template <class Step> bool attempt(Step&& step) noexcept
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        logSkippedStep(typeid(Step).name(), e.what());
        return false;
    }
}
