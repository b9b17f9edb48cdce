#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Reporting/ReportingContext.hpp"
#include "GlimReporting/Http/HttpClient.hpp"

namespace glim::reporting {

// Sends one-off reports: crash reports ("v1/crash") and reviewed problem reports
// ("v1/problem"), one request each, nothing queued and nothing retried.
class ReportingUploader {
public:
    enum class Kind { crash, problem };
    enum class Process { app, helper };

    struct Outcome {
        enum class Result { failed, sent, tooLarge, encodingFailed };
        Result result = Result::failed;
        std::optional<long> status{};  // for failed: the HTTP status when a response came

        bool operator==(const Outcome&) const = default;
    };

    using Completion = std::function<void(Outcome)>;

    static constexpr std::size_t crashLimit = 524'288;
    static constexpr std::size_t problemLimit = 2'097'152;

    ReportingUploader(std::string endpoint, bool allowInsecureLoopback);

    // Compact, keys in field order, slashes escaped.
    static std::string crashBody(const ReportingContext& context, Process process, std::string_view report);
    // Pretty, keys sorted, slashes plain: the bytes the user reviews are the bytes sent.
    static std::string problemBody(const ReportingContext& context, std::string_view note,
                                   std::string_view doctor, std::string_view log);

    // The completion runs once, at once for a refused upload, else on the client's thread;
    // never for a cancelled one.
    void upload(Kind kind, std::string body, Completion completion = {});
    void cancel(Kind kind);

private:
    const std::string endpoint_;
    const bool endpointAllowed_;
    std::mutex mutex_;
    std::map<HttpClient::TransferID, Kind> tasks_;
    HttpClient client_;
};

}  // namespace glim::reporting
