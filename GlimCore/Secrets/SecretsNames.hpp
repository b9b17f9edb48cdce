#pragma once

#include <string>
#include <vector>

// The secrets rule (secretNames, in GlimCore/Risk/SecretNames) as the texts of its expressions, for
// the gates rendered outside the program: the pi extension checks with the same texts before it
// asks, so what is added to the rule is guarded at every gate.
namespace glim::SecretsNames {

// Every expression of the rule, start-up files included, in its order; each searched
// case-insensitively in a whole path, and each reads the same in ICU and in JavaScript with the
// "i" flag. A gate that asks for a superset loses nothing: the program judges what is asked.
const std::vector<std::string>& patterns();

}  // namespace glim::SecretsNames
