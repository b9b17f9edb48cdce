/*
 * Copies the expressions of secretNames() into strings on the first call and returns that same
 * list by reference from then on.
 */
#include "GlimCore/Secrets/SecretsNames.hpp"

#include "GlimCore/Risk/SecretNames.hpp"

namespace glim::SecretsNames {

const std::vector<std::string>& patterns() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> expressions;
        for (const SecretName& name : secretNames()) expressions.emplace_back(name.expression);
        return expressions;
    }();
    return texts;
}

}  // namespace glim::SecretsNames
