#include "GlimCore/Risk/SecretNames.hpp"

namespace glim {

const std::vector<SecretName>& secretNames() {
    static const std::vector<SecretName> names = {
        {.expression = R"((^|/)\.env($|[./]))", .examples = {".env", ".env.local"}},
        {.expression = R"((^|/)\.(ssh|aws|azure|kube|gnupg)(/|$))",
         .examples = {".ssh", ".aws", ".azure", ".kube", ".gnupg"}},
        {.expression = R"((^|/)(\.config/)?gcloud(/|$))", .examples = {"gcloud"}},
        {.expression = R"((^|/)(id_(rsa|dsa|ecdsa|ed25519)(\.pub)?|\.netrc|\.npmrc|\.pypirc|)"
                       R"(\.?credentials(\.[^/]+)?|auth\.json|secrets?(\.[^/]+)?)$)",
         .examples = {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", "id_rsa.pub", "id_ed25519.pub", ".netrc",
                      ".npmrc", ".pypirc", "credentials", ".credentials", "credentials.json", "auth.json",
                      "secret", "secrets", "secrets.json", "secrets.yaml", "secrets.yml", "secrets.toml"}},
        {.expression = R"(\.(pem|key|p12|pfx|jks|keystore)$)",
         .examples = {"key.pem", "server.key", "cert.p12", "cert.pfx", "store.jks", "release.keystore"}},
        // Files that hold nothing but logins: git's stored credentials, the registry logins of
        // docker, PostgreSQL's passwords, the GitHub CLI's tokens and the system's password hashes.
        {.expression = R"((^|/)(\.git-credentials|\.pgpass|\.docker/config\.json|gh/hosts\.ya?ml|)"
                       R"(etc/g?shadow-?)$)",
         .examples = {".git-credentials", ".pgpass", ".docker", "config.json", "gh", "hosts.yml",
                      "hosts.yaml", "etc", "shadow", "gshadow", "shadow-", "gshadow-"}},
        // What a shell runs at each start; the keys that let a login in sit under ".ssh" above.
        {.expression = R"((^|/)(\.(bash|zsh|ksh|mksh|csh|tcsh)rc|\.bash_(profile|login|logout)|\.profile|)"
                       R"(\.z(profile|shenv|login|logout)|\.config/fish/config\.fish)$)",
         .readsCount = false,
         .examples = {".bashrc", ".zshrc", ".kshrc", ".mkshrc", ".cshrc", ".tcshrc", ".bash_profile",
                      ".bash_login", ".bash_logout", ".profile", ".zprofile", ".zshenv", ".zlogin",
                      ".zlogout", ".config", "fish", "config.fish"}},
    };
    return names;
}

}  // namespace glim
