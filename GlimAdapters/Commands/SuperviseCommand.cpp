/*
 * Parses the supervise requests and passes them to a watch assignment client, printing what comes
 * back. Parsing mistakes are thrown as a private error type from any depth and turned into the
 * usage text and code 2 in one place; other standard exceptions become one error line and code 1.
 * An assignment has two stages, preparing an offer and then assigning that very offer, with the
 * user's consent in between.
 */
#include "GlimAdapters/Commands/SuperviseCommand.hpp"

#include <exception>
#include <optional>

#include <fmt/format.h>

#include "GlimAdapters/Doctor/DoctorReport.hpp"
#include "GlimAdapters/WatchAssignment/WatchAssignmentClient.hpp"

namespace glim::adapters::SuperviseCommand {

namespace {

constexpr const char* usage =
    "usage: glim supervise status | assign <harness>:<session> --watcher <harness> [--allow-pair] [--yes] | "
    "stop <harness>:<session>";

// Not derived from std::exception, so it needs its own handler. An empty argument means something
// was missing rather than unexpected, and only the usage is printed.
struct UsageError {
    std::string argument;
};

SessionID parseSession(const std::string& text) {
    // Splits at the first colon, so later ones stay in the session part: "codex:ab:cd" gives
    // "codex" and "ab:cd". "codex", ":ab" and "codex:" are refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) throw UsageError{text};
    return SessionID{HarnessID{text.substr(0, colon)}, text.substr(colon + 1)};
}

std::string describeOffer(const WatchAssignmentOffer& offer) {
    using DoctorReport::sanitize;
    // Names, model, recipient and endpoint are sanitized because they go straight to the user's
    // terminal.
    std::string text = fmt::format("{} session {} watched by {} ({}, {})\n", sanitize(offer.sourceName),
                                   sanitize(offer.session.native), sanitize(offer.watcherName),
                                   sanitize(offer.provider.model), sanitize(offer.provider.recipient));
    if (offer.provider.endpoint)
        text += fmt::format("  sends the session evidence to {}\n", sanitize(*offer.provider.endpoint));
    text += fmt::format("  up to {} letter attempts for this session, {} a day for this watcher\n",
                        offer.sessionLimit, offer.dayLimit);
    if (offer.coversHelpers) text += "  covers the session's helper agents\n";
    return text;
}

int assign(const std::vector<std::string>& arguments, const WatchAssignmentClient& client, Terminal terminal,
           std::ostream& out, std::ostream& err) {
    std::optional<SessionID> session;
    std::optional<HarnessID> watcher;
    bool allowPair = false;
    bool confirmed = false;
    // Starts at 1 because the first word is "assign" itself.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        // Takes the following word as its value and skips it. A repeated --watcher, or one with
        // nothing after it, falls through to the usage error.
        if (word == "--watcher" && index + 1 < arguments.size() && !watcher)
            watcher = HarnessID{arguments[++index]};
        else if (word == "--allow-pair")
            allowPair = true;
        else if (word == "--yes")
            confirmed = true;
        else if (!word.starts_with("-") && !session)
            session = parseSession(word);
        else
            throw UsageError{word};
    }
    if (!session || !watcher) throw UsageError{};
    const WatchAssignmentOffer offer = client.prepare(*session, *watcher);
    out << describeOffer(offer);
    if (!confirmed) {
        // With nobody to ask, the command stops instead of reading an answer from a pipe; the
        // offer has been printed by then.
        if (!terminal.isInteractive) {
            err << "glim: Add --yes to assign this watcher without being asked.\n";
            return 1;
        }
        // Flushed so that the question is visible before the read blocks.
        out << "Assign this watcher? [y/N] " << std::flush;
        std::string answer;
        // At end of input the answer stays empty, which counts as no.
        std::getline(terminal.in, answer);
        if (answer != "y" && answer != "Y" && answer != "yes") {
            out << "Nothing was assigned.\n";
            return 1;
        }
    }
    // Receives the offer that was shown, not a newly prepared one, so the terms agreed to are the
    // ones sent. If it throws, the success line is not reached.
    client.assign(offer, allowPair);
    out << "Watching " << DoctorReport::sanitize(session->description()) << ".\n";
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& arguments, const std::string& stateDirectory, Terminal terminal,
        std::ostream& out, std::ostream& err) {
    const WatchAssignmentClient client(stateDirectory);
    try {
        if (arguments.empty()) throw UsageError{};
        if (arguments[0] == "status" && arguments.size() == 1) {
            const std::set<SessionID> sessions = client.status();
            if (sessions.empty()) out << "No session is being watched.\n";
            for (const SessionID& session : sessions)
                out << DoctorReport::sanitize(session.description()) << '\n';
            return 0;
        }
        if (arguments[0] == "assign") return assign(arguments, client, terminal, out, err);
        if (arguments[0] == "stop" && arguments.size() == 2) {
            const SessionID session = parseSession(arguments[1]);
            client.stopWithLetter(session);
            out << "The watcher of " << DoctorReport::sanitize(session.description())
                << " will write its final letter.\n";
            return 0;
        }
        // Unknown words end here, and so do status and stop with the wrong number of words.
        throw UsageError{arguments[0]};
    } catch (const UsageError& error) {
        if (!error.argument.empty())
            err << "glim: unexpected argument " << DoctorReport::sanitize(error.argument) << '\n';
        err << usage << '\n';
        return 2;
    } catch (const std::exception& error) {
        err << "glim: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace glim::adapters::SuperviseCommand
