#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimReporting/Consent/ReportingConsentState.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The shell's own writes to config.json. Each reads the file, changes what it owns and saves only
// when that changed, keeping the keys this build does not know. A file that is not a configuration
// throws on reading and is never written over.
namespace glim::app::configurationWrites {

// The configuration now in the file. Throws what reading or saving throws.
Configuration rewrite(const sys::Url& url, const std::function<void(Configuration&)>& change);

// The harness is turned off: listed in disabledAdapters once, gone from enabledAdapters.
Configuration turnOffHarness(const sys::Url& url, const std::string& harness);

// Turning a harness on takes it out of disabledAdapters and lists it in a non-empty
// enabledAdapters (an empty one already runs it); turning it off is turnOffHarness's change.
void setHarnessEnabled(Configuration& configuration, const std::string& harness, bool enabled);

// One reporting switch of the settings. Before the disclosure was shown both channels count as
// off, and only switching one on marks it shown. Usage going off owes the purge of the unsent
// batches; crash reports keep their start while they stay on and lose it when off.
void setReportingChannel(Configuration& configuration, bool crash, bool on, Date now);

// The reporting disclosure was shown: recorded once, with the crash reports' start when they are on.
// None, and the failure logged, when the file cannot be read or written.
std::optional<Configuration> markDisclosureShown(const sys::Url& url, Date now);

// The user's answer to the reporting question, stored, and the consent to apply now. A "no"
// after usage statistics were on owes the purge of the batches not yet sent. When the file cannot
// be read nothing changes (none); when the save fails the consent keeps a channel on only where
// both the file and the answer say on, so a "no" never leaves reporting running.
std::optional<reporting::ReportingConsentState> storeReportingAnswer(const sys::Url& url, bool answer,
                                                                     Date now);

// The reporting controller finished purging generation `generation`: the file stops owing it,
// unless a newer purge was asked for meanwhile. Failures are logged and change nothing.
void usageBatchesPurged(const sys::Url& url, std::int64_t generation);

}  // namespace glim::app::configurationWrites
