#pragma once

#include <map>
#include <string>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputRequest.hpp"

namespace glim {

// The half-made answers of question requests, kept question by question until the whole answer
// is sent: the options chosen and the text typed. A question is answered when it has a chosen
// option or a text; for a single-choice question at most one of the two holds something. Options
// are held by label, so two options with one label are one choice. A plain value: its owner
// guards it.
class AnswerDrafts {
public:
    // Question id → labels of the chosen options, in the order chosen. A list may be empty: its
    // last option was chosen again.
    using Selections = std::map<std::string, std::vector<std::string>>;
    // Question id → typed text, trimmed and never empty.
    using FreeText = std::map<std::string, std::string>;

    const std::map<InputRequestID, Selections>& selections() const { return selections_; }
    const std::map<InputRequestID, FreeText>& freeText() const { return freeText_; }
    // Empty for a request without a draft.
    Selections selectionsOf(const InputRequestID& request) const;
    FreeText freeTextOf(const InputRequestID& request) const;

    bool isAnswered(const InputRequest::Question& question, const InputRequestID& request) const;
    int unansweredCount(const InputRequest& request) const;
    // Null when every question is answered.
    const InputRequest::Question* firstUnanswered(const InputRequest& request) const;

    // Toggles the label on a multiple-choice question; makes it the one choice of any other,
    // whose text it drops.
    void choose(const InputRequestID& request, const InputRequest::Question& question,
                const std::string& label);
    // Records a trimmed text, or drops the question's text when it is empty. A text replaces the
    // chosen option of a single-choice question.
    void write(const InputRequestID& request, const InputRequest::Question& question, std::string text);
    // The answer as sent: a multiple-choice question's text also follows its chosen labels.
    InputAnswer compose(const InputRequest& request) const;

    void drop(const InputRequestID& request);
    // Drops the drafts of every request for which `kept` is false.
    template <class Kept>
    void keepOnly(Kept kept) {
        std::erase_if(selections_, [&](const auto& entry) { return !kept(entry.first); });
        std::erase_if(freeText_, [&](const auto& entry) { return !kept(entry.first); });
    }

    bool operator==(const AnswerDrafts&) const = default;

private:
    std::map<InputRequestID, Selections> selections_;
    std::map<InputRequestID, FreeText> freeText_;
};

}  // namespace glim
