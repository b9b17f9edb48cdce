#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The two questions the real-tool tests have Claude Code's model ask through AskUserQuestion: one
// of one choice, one of several.
namespace glim::testing {

inline const std::string cacheQuestion = "Which database should the cache use?";
inline const std::string checksQuestion = "Which checks should run?";

// The tool call's input as the model sends it.
inline nlohmann::json questionsInput() {
    return {{"questions",
             {{{"question", cacheQuestion},
               {"header", "Cache"},
               {"multiSelect", false},
               {"options",
                {{{"label", "SQLite"}, {"description", "One file, no server"}},
                 {{"label", "Redis"}, {"description", "A separate server"}}}}},
              {{"question", checksQuestion},
               {"header", "Checks"},
               {"multiSelect", true},
               {"options",
                {{{"label", "Unit"}, {"description", "The unit tests"}},
                 {{"label", "Lint"}, {"description", "The linters"}}}}}}}};
}

}  // namespace glim::testing
