/*
 * Keeps chosen labels and typed texts in two maps, both keyed by request and then by question.
 * choose and write change them, and for a single-choice question each clears what the other had
 * stored. isAnswered reads both maps and is the test behind unansweredCount and firstUnanswered.
 * compose joins the two into the answer to send and leaves the draft as it was.
 */
#include "GlimCore/Queue/AnswerDrafts.hpp"

#include <algorithm>
#include <utility>

namespace glim {

AnswerDrafts::Selections AnswerDrafts::selectionsOf(const InputRequestID& request) const {
    const auto entry = selections_.find(request);
    return entry == selections_.end() ? Selections{} : entry->second;
}

AnswerDrafts::FreeText AnswerDrafts::freeTextOf(const InputRequestID& request) const {
    const auto entry = freeText_.find(request);
    return entry == freeText_.end() ? FreeText{} : entry->second;
}

bool AnswerDrafts::isAnswered(const InputRequest::Question& question, const InputRequestID& request) const {
    // An empty list does not count as an answer: switching the last option off leaves the
    // question's entry in place with nothing in it. The typed text is then looked at instead.
    if (const auto entry = selections_.find(request); entry != selections_.end()) {
        if (const auto list = entry->second.find(question.id);
            list != entry->second.end() && !list->second.empty())
            return true;
    }
    const auto entry = freeText_.find(request);
    if (entry == freeText_.end()) return false;
    const auto text = entry->second.find(question.id);
    return text != entry->second.end() && !text->second.empty();
}

int AnswerDrafts::unansweredCount(const InputRequest& request) const {
    return static_cast<int>(
        std::count_if(request.questions.begin(), request.questions.end(),
                      [&](const auto& question) { return !isAnswered(question, request.id); }));
}

// The pointer refers to a question inside the request passed in, so it is valid only as long as
// that request is.
const InputRequest::Question* AnswerDrafts::firstUnanswered(const InputRequest& request) const {
    for (const InputRequest::Question& question : request.questions) {
        if (!isAnswered(question, request.id)) return &question;
    }
    return nullptr;
}

void AnswerDrafts::choose(const InputRequestID& request, const InputRequest::Question& question,
                          const std::string& label) {
    // The subscripts create missing entries, so the first choice starts from an empty list.
    std::vector<std::string>& chosen = selections_[request][question.id];
    if (question.allowsMultiple) {
        // With "A" and "B" chosen, choosing "A" again leaves "B"; choosing it once more puts it
        // after "B".
        if (const auto found = std::find(chosen.begin(), chosen.end(), label); found != chosen.end()) {
            chosen.erase(found);
        } else {
            chosen.push_back(label);
        }
    } else {
        chosen = {label};
        if (const auto texts = freeText_.find(request); texts != freeText_.end())
            texts->second.erase(question.id);
    }
}

void AnswerDrafts::write(const InputRequestID& request, const InputRequest::Question& question,
                         std::string text) {
    FreeText& texts = freeText_[request];
    if (text.empty()) {
        texts.erase(question.id);
    } else {
        texts[question.id] = std::move(text);
        // A multiple-choice question keeps its labels beside the text; compose joins them later.
        if (!question.allowsMultiple) {
            if (const auto chosen = selections_.find(request); chosen != selections_.end())
                chosen->second.erase(question.id);
        }
    }
}

InputAnswer AnswerDrafts::compose(const InputRequest& request) const {
    InputAnswer answer;
    if (const auto entry = selections_.find(request.id); entry != selections_.end())
        answer.selections = entry->second;
    if (const auto entry = freeText_.find(request.id); entry != freeText_.end())
        answer.freeText = entry->second;
    for (const InputRequest::Question& question : request.questions) {
        if (!question.allowsMultiple) continue;
        const auto text = answer.freeText.find(question.id);
        const auto chosen = answer.selections.find(question.id);
        // A text without any chosen label stays in freeText alone.
        if (text == answer.freeText.end() || text->second.empty() || chosen == answer.selections.end() ||
            chosen->second.empty())
            continue;
        // The label "A" with the text "b" is sent as "A", "b", and the text stays in freeText too.
        // The change is made to a copy, so composing twice does not add the text twice.
        chosen->second.push_back(text->second);
    }
    return answer;
}

void AnswerDrafts::drop(const InputRequestID& request) {
    selections_.erase(request);
    freeText_.erase(request);
}

}  // namespace glim
