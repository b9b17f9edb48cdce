#pragma once

#include <string>
#include <vector>

// The one rule for which file paths hold secrets or credentials. The risk classifier judges every
// path by it, and the pi extension is rendered with the same texts for its own quick check, so
// what is added here is guarded at every gate.
namespace glim::SecretsNames {

// Regular expressions, each searched case-insensitively in a whole path ("/home/al/.env",
// "config/.env.local", ".ssh/id_rsa"); a path holds secrets when any of them matches. Each must
// read the same in ICU and in JavaScript with the "i" flag.
const std::vector<std::string>& patterns();

}  // namespace glim::SecretsNames
