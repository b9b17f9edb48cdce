/*
 * Keeps the book's asynchronous questions matched to whoever holds them, and sends answers there.
 * refresh copies the questions, asks the editor sockets and then the desktop client about them,
 * and hands all findings to the book at once, turning the changes it returns into events. answer
 * depends on the owner found by such a pass: it checks the book, builds the replies, delivers them
 * over the owner's route and only then forgets the question.
 */
#include "GlimAdapterCodex/Questions/AsyncQuestionOwners.hpp"

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Text/Normalization.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex {

namespace {

using Kind = AgentEventKind;

const std::string chooseAnOption = "Choose one of the question's options";

// A selection takes precedence over typed text, and an empty selection list counts as none. Text
// of only whitespace is refused like a missing answer.
std::string answerText(const InputRequest::Question& question, const InputAnswer& answer) {
    const auto selected = answer.selections.find(question.id);
    if (selected != answer.selections.end() && !selected->second.empty()) {
        if (selected->second.size() > 1) throw AdapterError::io(chooseAnOption);
        const std::string& label = selected->second.front();
        for (const InputRequest::Option& option : question.options) {
            // Labels are compared by canonical equivalence, so an "é" typed as one character
            // matches one made of "e" and an accent. The option's own spelling is returned, so the
            // holder receives the label it offered.
            if (sys::canonicallyEquivalent(option.label, label)) return option.label;
        }
        throw AdapterError::io(chooseAnOption);
    }
    const auto typed = answer.freeText.find(question.id);
    std::string text = typed == answer.freeText.end() ? std::string() : sys::trimmed(typed->second);
    if (text.empty()) throw AdapterError::io("Every pending question needs an answer");
    return text;
}

// Covers just the questions still displayed, in ascending order. One unusable answer throws and
// discards the whole list, so a partial set is never sent.
std::vector<DesktopQuestionReply> replies(const AsyncQuestion& question, const InputAnswer& answer) {
    std::vector<DesktopQuestionReply> built;
    for (const std::size_t index : question.displayedIndices) {
        const InputRequest::Question& asked = question.request.questions.at(index);
        // The identifier is a JSON array as text, such as ["request_user_input_async","c1",2]. The
        // index is the place in the full request, not among the displayed questions: if only the
        // third is left, it is still 2.
        const std::string itemID =
            nlohmann::json::array({"request_user_input_async", question.callID, index}).dump();
        built.push_back(DesktopQuestionReply{itemID, asked.prompt, answerText(asked, answer)});
    }
    return built;
}

}  // namespace

// desktop_ is given clock_ because the parameter has been moved from by then. This relies on
// clock_ being declared before desktop_, since members are initialised in declaration order.
AsyncQuestionOwners::AsyncQuestionOwners(std::shared_ptr<CodexBook> book, std::shared_ptr<const Clock> clock,
                                         std::string desktopSocket, std::string editorSocketDirectory,
                                         std::chrono::nanoseconds timeout)
    : book_(std::move(book)),
      clock_(std::move(clock)),
      desktop_(std::move(desktopSocket), timeout, clock_),
      editorSocketDirectory_(std::move(editorSocketDirectory)),
      timeout_(timeout) {}

std::vector<AgentEvent> AsyncQuestionOwners::refresh(std::stop_token stop) const {
    const std::map<InputRequestID, AsyncQuestion> snapshot = book_->asyncQuestions();
    // With no questions pending, a pass ends before looking for sockets.
    if (snapshot.empty()) return {};
    const std::vector<std::string> sockets = DesktopQuestionClient::editorSockets(editorSocketDirectory_);
    std::map<InputRequestID, EditorLookup> lookups;
    std::map<std::string, std::string> desktopOwners;
    for (const auto& [id, question] : snapshot) {
        if (stop.stop_requested()) return {};
        const std::string& thread = question.request.session.native;
        EditorLookup lookup =
            DesktopQuestionClient::lookupInEditor(sockets, thread, question.callID, clock_, stop);
        // The desktop client is asked only when the editors report the question absent. Questions
        // of one thread share the owner found; a failed search is not remembered, so the thread's
        // next question tries again.
        if (std::holds_alternative<EditorLookup::Absent>(lookup.value) && !desktopOwners.contains(thread)) {
            try {
                desktopOwners.emplace(thread, desktop_.perform(
                                                  true,
                                                  [&](DesktopConnection& connection) {
                                                      return DesktopQuestionClient::discoverOwner(connection,
                                                                                                  thread);
                                                  },
                                                  stop));
            } catch (const std::exception&) {
                // Nobody reachable holds the thread in this pass; the question stays without an owner.
            }
        }
        lookups.emplace(id, std::move(lookup));
    }
    // Last chance to drop the pass: once the book has applied it, its events must be returned or
    // the change would go unannounced.
    if (stop.stop_requested()) return {};
    std::vector<AgentEvent> events;
    const Date now = clock_->now();
    for (CodexBook::OwnerChange& change : book_->applyOwnerPass(lookups, snapshot, desktopOwners)) {
        // `at` throws for an unknown identifier, so this relies on changes naming only questions
        // from the snapshot.
        const std::string& native = snapshot.at(change.id).request.session.native;
        if (change.announced) {
            events.push_back(
                codexEvent(native, Kind{Kind::InputRequested{std::move(*change.announced)}}, now, now));
        } else {
            events.push_back(codexEvent(
                native,
                Kind{Kind::InputResolved{change.id, InputResolution{InputResolution::ResolvedElsewhere{}}}},
                now, now));
        }
    }
    return events;
}

void AsyncQuestionOwners::answer(const InputRequest& request, const InputAnswer& answer,
                                 std::stop_token stop) const {
    const std::optional<AsyncQuestion> current = book_->currentAsyncQuestion(request);
    if (!current) throw AdapterError::inputNoLongerPending(request.id);
    if (!current->owner) throw AdapterError::resolutionUnavailable(codexHarness());
    // Built before a connection is opened, so an invalid answer fails without anything being sent.
    const std::vector<DesktopQuestionReply> built = replies(*current, answer);
    if (stop.stop_requested()) throw CancellationError();
    // Lets the client ask, during delivery, whether the reply still fits. It holds its own copies
    // of the book pointer and the question, and compares call, owner and displayed questions with
    // the book as it is at that moment.
    const DesktopQuestionClient::StillPending stillPending = [book = book_, current] {
        return book->isReplyCurrent(current->request.id, current->callID, current->owner,
                                    current->displayedIndices);
    };
    const std::string& thread = request.session.native;
    if (const auto* editor = std::get_if<EditorOwner>(&current->owner->value)) {
        DesktopQuestionClient(editor->socket, timeout_, clock_)
            .perform(
                false,
                [&](DesktopConnection& connection) {
                    DesktopQuestionClient::replyInEditor(connection, stillPending, thread, current->callID,
                                                         *editor, current->messageID, built);
                },
                stop);
    } else {
        const auto& desktop = std::get<QuestionOwner::Desktop>(current->owner->value);
        desktop_.perform(
            true,
            [&](DesktopConnection& connection) {
                DesktopQuestionClient::replyThroughOwner(connection, built, stillPending, thread,
                                                         current->messageID, desktop.clientID);
            },
            stop);
    }
    // Reached only when the delivery did not throw. After a failure the question stays in the book
    // with its messageID, so a retry carries the same identifier.
    book_->forgetAsyncQuestion(request.id, current->callID);
}

}  // namespace glim::codex
