#pragma once

#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"

#include <string>
#include <variant>

namespace glim::app {

// Where Explain stands for one waiting request. Views compare the state they drew with the
// current one to decide whether to build again, so equality compares every payload.
struct ExplainState {
    struct Ready {
        ScriptSource source;
        ScriptExplanation explanation;
        ExplainProvider provider;
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Reading {
        bool operator==(const Reading&) const = default;
    };

    std::variant<Ready, Failed, Idle, Reading> value{Idle{}};

    bool operator==(const ExplainState&) const = default;

    bool isReading() const { return std::holds_alternative<Reading>(value); }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
};

}  // namespace glim::app
