#pragma once

#include <nlohmann/json.hpp>

#include "GlimCore/Configuration/Configuration.hpp"

namespace glim {

// `document`, the config.json a configuration was loaded from, with every key this build knows set
// to the configuration's value. Keys it does not know stay with their values, at the top level and
// inside the objects it knows (approvalReminders, circles, watch, each standingInstructions entry),
// so a file shared with a newer build loses nothing on a save. Lists and maps whose keys are data
// (adapterSettings, explainHarnessOverrides, letterModels, which statuses have instructions) are the
// configuration's own: an entry removed from them is removed from the file. A state folder that
// GLIMAGENTS_STATE_DIR chose is never written: stateDirectoryPath keeps what the document held, or
// stays absent.
nlohmann::json editedConfigurationDocument(nlohmann::json document, const Configuration& configuration);

}  // namespace glim
