#pragma once

#include <string_view>
#include <vector>

namespace glim {

// The one rule of which paths hold secrets or keep access to the machine, for every gate that
// guards them.
struct SecretName {
    // Searched case-insensitively in a path; written so that ICU and JavaScript read it alike.
    std::string_view expression;
    // A read counts too: the file's values would reach the model. Start-up files are guarded
    // only against writes, since what they run on the next login keeps access.
    bool readsCount = true;
    // Path components the expression takes, against which a glob is judged: ".e*" may pick
    // ".env", "~/.dock*/config.json" may pick ".docker/config.json".
    std::vector<std::string_view> examples;
};

const std::vector<SecretName>& secretNames();

}  // namespace glim
