/*
 * Decodes each line, decides at once whether this copy quits, and returns that as the reply. The
 * shell's handlers are not called here but posted to the main thread.
 */
#include "Tinyquarter/Shell/InstancePort.hpp"

#include "Tinyquarter/Shell/InstanceMessage.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

namespace glim::app {

std::unique_ptr<sys::LocalPort> InstancePort::open(const std::string& path, AppEdition edition,
                                                   Handlers handlers) {
    // The port's callback and every posted call share the handlers, so a call still queued keeps
    // them alive after the port is gone.
    auto shared = std::make_shared<const Handlers>(std::move(handlers));
    return sys::LocalPort::open(
        path, [edition, shared](const std::string& line, std::stop_token) -> std::optional<std::string> {
            const auto message = InstanceMessage::decode(line);
            if (!message) return std::nullopt;
            bool quits = false;
            switch (message->kind) {
                case InstanceMessage::Kind::reopen:
                    postToMain([shared] {
                        if (shared->reopen) shared->reopen();
                    });
                    break;
                case InstanceMessage::Kind::quit:
                    quits = true;
                    break;
                case InstanceMessage::Kind::launching:
                    // A launch message without the flag decodes as not sharing the lock, so it
                    // makes the local edition quit.
                    quits = edition == AppEdition::local && !message->sharedAgentLock;
                    break;
            }
            if (quits)
                postToMain([shared] {
                    if (shared->quit) shared->quit();
                });
            return InstanceReply{quits}.encoded();
        });
}

}  // namespace glim::app
