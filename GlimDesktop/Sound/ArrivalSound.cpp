/*
 * Plays a sound file by running an external player on a background thread. `play` hands the thread
 * copies of the settings, and the thread tries the players in order until one starts.
 */
#include "GlimDesktop/Sound/ArrivalSound.hpp"

#include "GlimCore/Opening/DesktopOperations.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/Process.hpp"

#include <chrono>

namespace glim::desktop {

namespace {

const sys::Log log("sound");

void playWithFirstPlayer(const std::string& soundFile, const std::vector<std::string>& players,
                         const std::vector<std::string>& environment, std::stop_token stop) {
    for (const auto& player : players) {
        sys::ProcessOptions options;
        options.arguments = {player, soundFile};
        options.environment = environment;
        options.lookup = sys::ExecutableLookup::searchPath;
        // Bounds a player that hangs, for instance on a sound server that does not answer.
        options.timeLimit = std::chrono::seconds(2);
        try {
            sys::Process process = sys::Process::start(options);
            // Waits with the thread's stop token, so a stop request need not sit out the time
            // limit.
            process.wait(stop);
            // Starting is what counts: a player that starts and then fails to play the file does
            // not lead to the next one.
            return;
        } catch (const sys::ProcessStartError&) {
            continue;
        }
    }
    log.info("no sound player among {} could start", players.size());
}

}  // namespace

ArrivalSound::ArrivalSound(std::string soundFile, std::vector<std::string> players,
                           std::vector<std::string> environment)
    : soundFile_(std::move(soundFile)), players_(std::move(players)), environment_(std::move(environment)) {}

std::vector<std::string> ArrivalSound::processEnvironment() {
    return DesktopOperations::Settings::current().environment;
}

// Destroying the `jthread` requests a stop and joins, so no player thread outlives the object.
ArrivalSound::~ArrivalSound() = default;

void ArrivalSound::play() {
    // Stop, then play: the request kills the sounding player's group, the join reaps it.
    player_ = std::jthread(
        [soundFile = soundFile_, players = players_, environment = environment_](std::stop_token stop) {
            // Works on the captured copies alone, so the thread never touches the object's
            // members.
            playWithFirstPlayer(soundFile, players, environment, stop);
        });
}

}  // namespace glim::desktop
