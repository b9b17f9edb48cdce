#pragma once

#include <string_view>

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// Why no letter could be asked for or read; description() is the sentence the owner sees.
class WatchLetterRequestFailure : public Error {
public:
    enum class Case { missingEvidence, evidenceTooLarge, invalidResponse };

    explicit WatchLetterRequestFailure(Case failureCase);

    static WatchLetterRequestFailure missingEvidence() {
        return WatchLetterRequestFailure(Case::missingEvidence);
    }
    static WatchLetterRequestFailure evidenceTooLarge() {
        return WatchLetterRequestFailure(Case::evidenceTooLarge);
    }
    static WatchLetterRequestFailure invalidResponse() {
        return WatchLetterRequestFailure(Case::invalidResponse);
    }

    Case failureCase() const { return case_; }

    static std::string_view describe(Case failureCase);

    bool operator==(const WatchLetterRequestFailure& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace glim
