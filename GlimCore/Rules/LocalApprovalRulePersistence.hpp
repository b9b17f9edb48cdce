#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Rules/ApprovalRule.hpp"
#include "GlimCore/Rules/ApprovalRulePersistence.hpp"

namespace glim {

// The rules as "approval-rules.json" in a directory: compact JSON, written whole through a
// private temporary file and a rename, so a reader never sees half a file.
class LocalApprovalRulePersistence final : public ApprovalRulePersistence {
public:
    static constexpr std::size_t maximumRules = 500;
    static constexpr std::size_t maximumBytes = 1'048'576;
    static constexpr std::int64_t currentVersion = 1;
    static constexpr const char* fileName = "approval-rules.json";

    // The whole file: {"version":1,"rules":[…]}.
    struct Document {
        std::int64_t version = currentVersion;
        std::vector<ApprovalRule> rules{};

        bool operator==(const Document&) const = default;
    };

    explicit LocalApprovalRulePersistence(const std::string& directory);

    const std::string& path() const { return path_; }

    // No file is no rules. A file over maximumBytes, of another version, with more than
    // maximumRules rules, a repeated id, a repository that is no absolute file URL or a command
    // that is not one plain command throws RuleError::invalidFile; text that does not decode
    // throws DecodingError and an unreadable file SystemError.
    std::vector<ApprovalRule> load() override;

    // Throws RuleError::limit past maximumRules or maximumBytes, leaving the file as it was.
    // Creates missing directories with mode 0700; the file has mode 0600 from the start.
    void save(const std::vector<ApprovalRule>& rules) override;

private:
    std::string directory_;
    std::string path_;
};

nlohmann::ordered_json toJson(const LocalApprovalRulePersistence::Document& document);
void fromJson(const nlohmann::json& json, LocalApprovalRulePersistence::Document& document);

}  // namespace glim
