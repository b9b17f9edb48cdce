#pragma once

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::app {

// What the notifications know of one harness.
struct NotificationHarness {
    std::string displayName{};
    bool resolvesApprovals = false;
    std::optional<AdapterCapabilities> capabilities{};

    bool operator==(const NotificationHarness&) const = default;
};

using NotificationHarnesses = std::map<HarnessID, NotificationHarness>;

// The classifier's judgement of a request, given its agent and harness when known; the caller
// decides where the disk is read.
using NotificationAssessment = std::function<RiskClassifier::Assessment(const ApprovalRequest&, const Agent*,
                                                                        const NotificationHarness*)>;

// The notifications about waiting approvals that ought to exist for one snapshot: one per
// approval while one or two wait, one summary from three on. Questions are never notified.
struct ApprovalNotificationPlan {
    enum class Category { actionable, viewOnly, summary };

    struct Context {
        ApprovalRequest request{};
        std::string repositoryName{};
        std::string threadIdentifier{};
        std::string harnessName{};
        bool isActionable = false;
        std::string body{};
        Date deliverAt{};

        static Context make(const ApprovalRequest& request, const Agent* agent,
                            const NotificationHarness* harness, const RiskClassifier::Assessment& assessment,
                            double dwellSeconds);
        bool operator==(const Context&) const = default;
    };

    struct Entry {
        std::string identifier{};
        std::string title{};
        std::string body{};
        std::string threadIdentifier{};
        Category category = Category::viewOnly;
        std::optional<ApprovalID> approvalID{};
        Date deliverAt{};

        static Entry make(const Context& context);
        static Entry summary(const std::vector<Context>& contexts, Date now);
        bool operator==(const Entry&) const = default;
    };

    static constexpr std::string_view identifierPrefix = "glim.notification.";
    static constexpr std::string_view secretsBody =
        "Write a secrets or credentials file \u00b7 open the queue to review.";

    std::vector<Entry> entries{};

    static ApprovalNotificationPlan make(const Snapshot& visible, const NotificationHarnesses& harnesses,
                                         const NotificationAssessment& assess, double dwellSeconds);
    bool operator==(const ApprovalNotificationPlan&) const = default;
};

std::string_view categoryIdentifier(ApprovalNotificationPlan::Category category);
std::optional<ApprovalNotificationPlan::Category> notificationCategory(std::string_view identifier);

}  // namespace glim::app
