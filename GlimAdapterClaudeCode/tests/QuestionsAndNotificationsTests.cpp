/*
 * Tests two readers of hook data: one turns the input of a question tool call into questions or
 * rejects it whole, the other tells whether a prompt consists of task notifications alone.
 * Malformed and borderline inputs sit in tables, and each row prints its input on failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Hooks/TaskNotification.hpp"
#include "GlimAdapterClaudeCode/tests/HookFixtures.hpp"
#include "GlimHookTransport/Messages/AskUserQuestions.hpp"

namespace glim::claude {
namespace {

// parse throws on broken JSON, so texts given here must be valid JSON; what the tests vary is the
// shape.
hooks::JSONObject object(const char* text) {
    return hooks::decodeJSONObject(nlohmann::json::parse(text));
}

TEST(AskUserQuestions, QuestionsParseWithMistypedOptionalKeysTreatedAsAbsent) {
    const std::optional<std::vector<InputRequest::Question>> questions =
        hooks::askUserQuestions(testing::fixture("permission-request-ask").toolInput);
    ASSERT_TRUE(questions);
    // The question text serves as both id and prompt. A missing header or option detail keeps its
    // default, as with the second question and "Redis", and free text is allowed in both.
    EXPECT_EQ(*questions,
              (std::vector<InputRequest::Question>{
                  {.id = "Which database should the cache use?",
                   .header = "Cache",
                   .prompt = "Which database should the cache use?",
                   .options = {{.label = "SQLite", .detail = "One file, no server"}, {.label = "Redis"}},
                   .allowsMultiple = false,
                   .allowsFreeText = true},
                  {.id = "Which checks should run?",
                   .prompt = "Which checks should run?",
                   .options = {{.label = "Unit"}, {.label = "Lint"}},
                   .allowsMultiple = false,
                   .allowsFreeText = true},
              }));
    const auto multiple = hooks::askUserQuestions(object(
        R"({"questions":[{"question":"Q","multiSelect":true,"options":[{"label":"a"}]}],"answers":{}})"));
    ASSERT_TRUE(multiple);
    EXPECT_TRUE((*multiple)[0].allowsMultiple);
}

TEST(AskUserQuestions, AnyMalformedPartRejectsTheWholeSet) {
    // The last row pairs a good first question with a second whose option has no label. It shows
    // that the good question is not returned on its own.
    const std::vector<const char*> inputs = {
        R"({})",
        R"({"questions":[]})",
        R"({"questions":{"question":"Q"}})",
        R"({"questions":["Q"]})",
        R"({"questions":[{"question":"","options":[{"label":"a"}]}]})",
        R"({"questions":[{"question":7,"options":[{"label":"a"}]}]})",
        R"({"questions":[{"question":"Q"}]})",
        R"({"questions":[{"question":"Q","options":[]}]})",
        R"({"questions":[{"question":"Q","options":[{"label":""}]}]})",
        R"({"questions":[{"question":"Q","options":["a"]}]})",
        R"({"questions":[{"question":"Q","options":[{"label":"a"}]},{"question":"R","options":[{"detail":"b"}]}]})",
    };
    for (const char* input : inputs) EXPECT_FALSE(hooks::askUserQuestions(object(input))) << input;
    // A call without any tool input is treated like a malformed one.
    EXPECT_FALSE(hooks::askUserQuestions(std::nullopt));
}

TEST(TaskNotification, OnlyPromptsMadeOfClosedNotificationBlocksAreNotifications) {
    struct Case {
        std::optional<std::string> prompt;
        bool notification;
    };
    // White space around and between blocks is accepted, but other text before or after them makes
    // the prompt an ordinary one. Every block must be closed: in the row ending in "b" the first
    // block is complete and the second is not, so the answer is false. The tag is matched by case.
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {"", false},
        {"Fix the parser", false},
        {"<task-notification>done</task-notification>", true},
        {"\n <task-notification>a</task-notification>\n\n<task-notification>b</task-notification>\t\n", true},
        {"<task-notification>a</task-notification> and now fix it", false},
        {"please <task-notification>a</task-notification>", false},
        {"<task-notification>never closed", false},
        {"<task-notification>a</task-notification><task-notification>b", false},
        {"<TASK-NOTIFICATION>a</TASK-NOTIFICATION>", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(isTaskNotification(row.prompt), row.notification) << row.prompt.value_or("(none)");
    }
}

}  // namespace
}  // namespace glim::claude
