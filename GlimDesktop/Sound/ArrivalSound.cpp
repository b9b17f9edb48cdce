#include "GlimDesktop/Sound/ArrivalSound.hpp"

#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/Process.hpp"

#include <chrono>

namespace glim::desktop {

namespace {

const sys::Log log("sound");

void playWithFirstPlayer(const std::string& soundFile, const std::vector<std::string>& players,
                         std::stop_token stop) {
    for (const auto& player : players) {
        sys::ProcessOptions options;
        options.arguments = {player, soundFile};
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
    player_ = std::jthread([soundFile = soundFile_, players = players_](std::stop_token stop) {
        playWithFirstPlayer(soundFile, players, stop);
    });
}

}  // namespace glim::desktop
