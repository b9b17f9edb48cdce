#include "GlimDesktop/Sound/ArrivalSound.hpp"

#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/Process.hpp"

#include <chrono>

extern char** environ;

namespace glim::desktop {

namespace {

const sys::Log log("sound");

// The players are found on our PATH and reach the sound server through our session's variables.
std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

void playWithFirstPlayer(const std::string& soundFile, const std::vector<std::string>& players,
                         const std::vector<std::string>& environment, std::stop_token stop) {
    for (const auto& player : players) {
        sys::ProcessOptions options;
        options.arguments = {player, soundFile};
        options.environment = environment;
        options.lookup = sys::ExecutableLookup::searchPath;
        options.timeLimit = std::chrono::seconds(2);
        try {
            sys::Process process = sys::Process::start(options);
            process.wait(stop);
            return;
        } catch (const sys::ProcessStartError&) {
            continue;
        }
    }
    log.info("no sound player among {} could start", players.size());
}

}  // namespace

ArrivalSound::ArrivalSound(std::string soundFile, std::vector<std::string> players)
    : soundFile_(std::move(soundFile)), players_(std::move(players)) {}

ArrivalSound::~ArrivalSound() = default;

void ArrivalSound::play() {
    // Stop, then play: the request kills the sounding player's group, the join reaps it.
    player_ = std::jthread(
        [soundFile = soundFile_, players = players_, environment = inheritedEnvironment()](std::stop_token stop) {
            playWithFirstPlayer(soundFile, players, environment, stop);
        });
}

}  // namespace glim::desktop
