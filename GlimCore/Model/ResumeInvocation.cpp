/*
 * Turns a stored command into a line for a shell, and converts it to and from JSON. Each word is
 * quoted on its own before joining, so the shell sees the same argument boundaries as the list.
 */
#include "GlimCore/Model/ResumeInvocation.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/ShellQuote.hpp"
#include "GlimCore/Model/UrlJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// The space goes before each argument, so none trails: an executable with the arguments "--resume"
// and "a b" makes three shell words, and one without arguments stands alone.
std::string ResumeInvocation::commandText() const {
    std::string text = shellQuote(executable);
    for (const std::string& argument : arguments) {
        text += ' ';
        text += shellQuote(argument);
    }
    return text;
}

std::string ResumeInvocation::shellCommand() const {
    if (!workingDirectory) return commandText();
    // A location that names no local directory is quoted as it stands: the cd then fails and
    // the command does not run somewhere unintended.
    const std::string text = workingDirectory->text();
    const std::string directory = sys::pathFromFileURL(text).value_or(text);
    // The && makes the command depend on the cd; with a semicolon it would also run after a failed
    // cd, in whatever directory the shell was in.
    return "cd " + shellQuote(directory) + " && " + commandText();
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(const ResumeInvocation& invocation) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["executable"] = invocation.executable;
    object["arguments"] = json::encode(invocation.arguments);
    if (invocation.workingDirectory) object["workingDirectory"] = toJson(*invocation.workingDirectory);
    return object;
}

void fromJson(const nlohmann::json& json, ResumeInvocation& invocation) {
    invocation.executable = json::required<std::string>(json, "executable");
    invocation.arguments = json::required<std::vector<std::string>>(json, "arguments");
    invocation.workingDirectory = optionalUrl(json, "workingDirectory");
}

}  // namespace glim
