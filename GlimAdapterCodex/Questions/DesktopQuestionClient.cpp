/*
 * Finds who holds a Codex question and hands over the answers, returning quietly on confirmation
 * and throwing otherwise. On the desktop route, the identifier from discoverOwner becomes the
 * target of replyThroughOwner. On the editor route, the paths from editorSockets go to
 * lookupInEditor, whose pending result names the socket and turn that replyInEditor needs. The
 * JSON helpers turn a missing or mistyped field into null or nullopt, so a malformed response
 * takes the same branch as an incomplete one.
 */
#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"

#include <filesystem>
#include <mutex>
#include <thread>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/PrivateFolder.hpp"

namespace glim::codex {

namespace {

const std::string noLongerPending = "This Codex question is no longer pending";

// The pointer leads into the given object and is valid only as long as that JSON lives. A value of
// another type, such as null or an array, counts as missing.
const nlohmann::json* objectAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// Accepting a null object lets calls be chained on objectAt without a check between them. An empty
// string counts as missing, so a blank identifier does not pass for a real one.
std::optional<std::string> filledStringAt(const nlohmann::json* object, const char* key) {
    if (!object) return std::nullopt;
    const auto found = object->find(key);
    if (found == object->end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

nlohmann::json repliesJSON(const std::vector<DesktopQuestionReply>& replies) {
    nlohmann::json array = nlohmann::json::array();
    for (const DesktopQuestionReply& reply : replies)
        array.push_back({{"questionItemId", reply.questionItemId},
                         {"question", reply.question},
                         {"answer", reply.answer}});
    return array;
}

// One bad entry rejects the whole list, since part of it would misstate which questions are open:
// [0, 2, 2] gives {0, 2}, while [0, -1] and [] give nullopt.
std::optional<std::set<std::size_t>> indicesAt(const nlohmann::json& result) {
    const auto found = result.find("indices");
    if (found == result.end() || !found->is_array() || found->empty()) return std::nullopt;
    std::set<std::size_t> indices;
    for (const nlohmann::json& index : *found) {
        if (!index.is_number_unsigned()) return std::nullopt;
        indices.insert(index.get<std::size_t>());
    }
    return indices;
}

}  // namespace

std::string DesktopQuestionClient::discoverOwner(DesktopConnection& connection,
                                                 const std::string& conversation) {
    const nlohmann::json response =
        connection.send("thread-owner-discovery", {{"hostId", "local"}, {"conversationId", conversation}}, 1);
    // The identifier stands at the top level of the response, not inside its result object.
    std::optional<std::string> owner = filledStringAt(&response, "handledByClientId");
    if (!owner) throw AdapterError::io("Codex did not identify the question's owning client");
    return std::move(*owner);
}

void DesktopQuestionClient::replyThroughOwner(DesktopConnection& connection,
                                              const std::vector<DesktopQuestionReply>& replies,
                                              const StillPending& stillPending,
                                              const std::string& conversation, const std::string& messageID,
                                              const std::string& owner) {
    const std::string text = replyText(replies);
    // Asked after the text is built and shortly before the request goes out, to keep small the gap
    // in which the question could be settled elsewhere unnoticed.
    if (!stillPending()) throw AdapterError::io(noLongerPending);
    const nlohmann::json params{
        {"conversationId", conversation},
        {"input", nlohmann::json::array(
                      {{{"type", "text"}, {"text", text}, {"text_elements", nlohmann::json::array()}}})},
        {"clientUserMessageId", messageID},
        {"attachments", nlohmann::json::array()},
        {"restoreMessage",
         {{"context",
           {{"prompt", text},
            {"turnTrigger", "send_user_message_async_question"},
            {"addedFiles", nlohmann::json::array()},
            {"fileAttachments", nlohmann::json::array()},
            {"imageAttachments", nlohmann::json::array()}}}}}};
    const nlohmann::json response = connection.send("thread-follower-steer-turn", params, 1, owner);
    // The confirmation is the turnId two levels down, at result.result.turnId. Without it the call
    // fails even though send returned a success response, and the message asks for a look in Codex
    // first because the answer may already have arrived.
    const nlohmann::json* result = objectAt(response, "result");
    if (!filledStringAt(result ? objectAt(*result, "result") : nullptr, "turnId"))
        throw AdapterError::io(
            "Codex returned no answer confirmation; check the question in Codex before retrying");
}

void DesktopQuestionClient::replyInEditor(DesktopConnection& connection, const StillPending& stillPending,
                                          const std::string& thread, const std::string& callID,
                                          const EditorOwner& owner, const std::string& messageID,
                                          const std::vector<DesktopQuestionReply>& replies) {
    if (!stillPending()) throw AdapterError::io(noLongerPending);
    const nlohmann::json response = connection.send("glim/answer",
                                                    {{"threadId", thread},
                                                     {"callId", callID},
                                                     {"turnId", owner.turn},
                                                     {"messageId", messageID},
                                                     {"replies", repliesJSON(replies)}},
                                                    1);
    const nlohmann::json* result = objectAt(response, "result");
    // An empty optional compares unequal to any string, so a missing state or turn fails just as a
    // wrong one does. Acceptance for a turn other than the one looked up is no confirmation.
    if (filledStringAt(result, "state") != "accepted" || filledStringAt(result, "turnId") != owner.turn)
        throw AdapterError::io("Check the question in VS Code. Codex did not confirm the answer.");
}

EditorLookup DesktopQuestionClient::askEditor(DesktopConnection& connection, const std::string& socket,
                                              const std::string& thread, const std::string& callID) {
    const nlohmann::json response =
        connection.send("glim/question", {{"threadId", thread}, {"callId", callID}}, 1);
    const nlohmann::json* result = objectAt(response, "result");
    const std::optional<std::string> state = filledStringAt(result, "state");
    if (state == "absent") return {EditorLookup::Absent{}};
    if (state == "answered") return {EditorLookup::Answered{}};
    // An unknown or missing state is unusable, not absent. Past this line the state was read as
    // "pending", which needs a non-null result, so the dereference below requires no check of its
    // own.
    if (state != "pending") return {EditorLookup::Unavailable{}};
    std::optional<std::string> turn = filledStringAt(result, "turnId");
    std::optional<std::set<std::size_t>> indices = indicesAt(*result);
    if (!turn || !indices) return {EditorLookup::Unavailable{}};
    return {EditorLookup::Pending{EditorOwner{socket, std::move(*turn)}, std::move(*indices)}};
}

EditorLookup DesktopQuestionClient::lookupInEditor(const std::vector<std::string>& sockets,
                                                   const std::string& thread, const std::string& callID,
                                                   const std::shared_ptr<const Clock>& clock,
                                                   std::stop_token stop) {
    // Both are declared outside the block so that they outlive the threads using them. Leaving the
    // block joins the askers, after which arrived is read without the lock.
    std::mutex mutex;
    std::vector<EditorLookup> arrived;
    {
        std::vector<std::jthread> askers;
        askers.reserve(sockets.size());
        for (const std::string& socket : sockets) {
            askers.emplace_back([&, socket] {
                EditorLookup lookup{EditorLookup::Absent{}};
                try {
                    // Bridges are asked without the handshake, hence the false.
                    lookup = DesktopQuestionClient(socket, defaultTimeout, clock)
                                 .perform(
                                     false,
                                     [&](DesktopConnection& connection) {
                                         return askEditor(connection, socket, thread, callID);
                                     },
                                     stop);
                } catch (const std::exception&) {
                    // A bridge that cannot be asked does not hold the question.
                }
                // The lock covers only the append, so a slow bridge does not hold up the others.
                std::lock_guard lock(mutex);
                arrived.push_back(std::move(lookup));
            });
        }
    }
    std::optional<EditorLookup> kept;
    // Threads finish in no fixed order, but the result does not depend on it: one pending among
    // absent ones is returned, while pending and answered, in either order, give Unavailable.
    for (EditorLookup& lookup : arrived) {
        if (std::holds_alternative<EditorLookup::Absent>(lookup.value)) continue;
        if (kept) return {EditorLookup::Unavailable{}};
        kept = std::move(lookup);
    }
    return kept.value_or(EditorLookup{EditorLookup::Absent{}});
}

std::vector<std::string> DesktopQuestionClient::editorSockets(const std::string& folder) {
    std::vector<std::string> sockets;
    const std::optional<sys::PathInfo> status = sys::lstatIfAny(folder);
    if (!status || !sys::isOwnPrivateFolder(*status)) return sockets;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of a throw.
    // Entries are chosen by name alone: "a.sock" is taken and "a.sock.tmp" is not. Whether
    // anything listens shows only on connecting.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".sock") sockets.push_back(entry.path().string());
    }
    return sockets;
}

bool DesktopQuestionClient::canConnect(const std::string& socketPath,
                                       const std::shared_ptr<const Clock>& clock) {
    try {
        // The connection is a temporary that closes at the end of this statement; opening it is
        // the whole test.
        DesktopConnection::open(socketPath, std::chrono::milliseconds(250), clock);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace glim::codex
