/*
 * Defines one exception type whose kind is held in a variant, each alternative carrying just the
 * data its failure needs. The named factories wrap that data and pass it to the single
 * constructor, which derives the message from it, so text and case cannot disagree at
 * construction.
 */
#pragma once

#include <string>
#include <variant>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Core/Error.hpp"

namespace glim {

// The failures of adapter operations; description() is the sentence shown to the user.
class AdapterError : public Error {
public:
    struct ResolutionUnavailable {
        HarnessID harness{};
        bool operator==(const ResolutionUnavailable&) const = default;
    };
    // The identifier does not appear in the message, but it takes part in equality, so two errors
    // with the same text can differ.
    struct RequestNoLongerPending {
        ApprovalID approval{};
        bool operator==(const RequestNoLongerPending&) const = default;
    };
    struct InputNoLongerPending {
        InputRequestID request{};
        bool operator==(const InputNoLongerPending&) const = default;
    };
    // The detail is put after "setup required: ", so it should read on from there.
    struct SetupRequired {
        std::string detail{};
        bool operator==(const SetupRequired&) const = default;
    };
    struct IO {
        std::string message{};  // a complete sentence, shown as it is
        bool operator==(const IO&) const = default;
    };
    struct NotRunning {
        bool operator==(const NotRunning&) const = default;
    };

    using Case = std::variant<ResolutionUnavailable, RequestNoLongerPending, InputNoLongerPending,
                              SetupRequired, IO, NotRunning>;

    explicit AdapterError(Case errorCase);

    static AdapterError resolutionUnavailable(HarnessID harness) {
        return AdapterError(ResolutionUnavailable{std::move(harness)});
    }
    static AdapterError requestNoLongerPending(ApprovalID approval) {
        return AdapterError(RequestNoLongerPending{std::move(approval)});
    }
    static AdapterError inputNoLongerPending(InputRequestID request) {
        return AdapterError(InputNoLongerPending{std::move(request)});
    }
    static AdapterError setupRequired(std::string detail) {
        return AdapterError(SetupRequired{std::move(detail)});
    }
    static AdapterError io(std::string message) { return AdapterError(IO{std::move(message)}); }
    static AdapterError notRunning() { return AdapterError(NotRunning{}); }

    // Returns a reference into this error, valid only as long as the error lives.
    const Case& errorCase() const { return case_; }

    // Static because the constructor needs the text before the object exists.
    static std::string describe(const Case& errorCase);

    // Compares the alternative and its data; the message follows from them and needs no check.
    bool operator==(const AdapterError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace glim
