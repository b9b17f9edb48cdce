#include "GlimReporting/Upload/ReportingUploader.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::reporting {
namespace {

nlohmann::ordered_json contextFields(const ReportingContext& context) {
    return {{"installId", reportingInstallIDText(context.installID)},
            {"appVersion", context.appVersion.rawValue},
            {"appBuild", context.appBuild.rawValue},
            {"osVersion", context.osVersion.rawValue},
            {"arch", toString(context.architecture)}};
}

std::string_view pathOf(ReportingUploader::Kind kind) {
    return kind == ReportingUploader::Kind::crash ? "v1/crash" : "v1/problem";
}

}  // namespace

ReportingUploader::ReportingUploader(std::string endpoint, bool allowInsecureLoopback)
    : endpoint_(std::move(endpoint)),
      endpointAllowed_(!endpoint_.empty() && HttpClient::allows(endpoint_, allowInsecureLoopback)),
      client_({.requestTimeout = 30, .resourceTimeout = 60, .allowInsecureLoopback = allowInsecureLoopback}) {
}

std::string ReportingUploader::crashBody(const ReportingContext& context, Process process,
                                         std::string_view report) {
    nlohmann::ordered_json body = contextFields(context);
    body["process"] = process == Process::app ? "app" : "helper";
    body["report"] = report;
    return json::writeJson(body);
}

std::string ReportingUploader::problemBody(const ReportingContext& context, std::string_view note,
                                           std::string_view doctor, std::string_view log) {
    nlohmann::ordered_json body = contextFields(context);
    body["note"] = note;
    body["doctor"] = doctor;
    body["log"] = log;
    return json::writeJson(body, {.keyOrder = json::KeyOrder::sorted,
                                  .layout = json::Layout::pretty,
                                  .slashes = json::Slashes::plain});
}

void ReportingUploader::upload(Kind kind, std::string body, Completion completion) {
    const auto finish = [&](Outcome outcome) {
        if (completion) completion(outcome);
    };
    if (!endpointAllowed_) return finish({Outcome::Result::failed});
    if (body.empty()) return finish({Outcome::Result::encodingFailed});
    if (body.size() > (kind == Kind::crash ? crashLimit : problemLimit))
        return finish({Outcome::Result::tooLarge});
    // The lock is held until the transfer is entered, so its completion always finds it.
    std::lock_guard lock(mutex_);
    const auto transfer = std::make_shared<HttpClient::TransferID>();
    *transfer = client_.post(
        appendingPath(endpoint_, std::string(pathOf(kind))), std::move(body),
        [this, transfer, completion = std::move(completion)](std::optional<long> status) {
            {
                std::lock_guard lock(mutex_);
                tasks_.erase(*transfer);
            }
            if (!completion) return;
            const bool sent = status && *status >= 200 && *status <= 299;
            completion(sent ? Outcome{Outcome::Result::sent} : Outcome{Outcome::Result::failed, status});
        });
    tasks_[*transfer] = kind;
}

void ReportingUploader::cancel(Kind kind) {
    std::lock_guard lock(mutex_);
    for (auto task = tasks_.begin(); task != tasks_.end();) {
        if (task->second != kind) {
            ++task;
            continue;
        }
        client_.cancel(task->first);
        task = tasks_.erase(task);
    }
}

}  // namespace glim::reporting
