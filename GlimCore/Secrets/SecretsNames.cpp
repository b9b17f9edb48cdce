#include "GlimCore/Secrets/SecretsNames.hpp"

namespace glim::SecretsNames {

const std::vector<std::string>& patterns() {
    static const std::vector<std::string> texts = {
        R"((^|/)\.env($|[./]))",
        R"((^|/)\.(ssh|aws|azure|kube|gnupg)(/|$))",
        R"((^|/)(\.config/)?gcloud(/|$))",
        R"((^|/)(id_(rsa|dsa|ecdsa|ed25519)(\.pub)?|\.netrc|\.npmrc|\.pypirc|)"
        R"(\.?credentials(\.[^/]+)?|auth\.json|secrets?(\.[^/]+)?)$)",
        R"(\.(pem|key|p12|pfx|jks|keystore)$)",
        // Files that hold nothing but logins: git's stored credentials, the registry logins of
        // docker, PostgreSQL's passwords, the GitHub CLI's tokens and the system's password hashes.
        R"((^|/)(\.git-credentials|\.pgpass|\.docker/config\.json|gh/hosts\.ya?ml|etc/g?shadow-?)$)",
    };
    return texts;
}

}  // namespace glim::SecretsNames
