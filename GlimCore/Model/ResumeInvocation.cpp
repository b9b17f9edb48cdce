#include "GlimCore/Model/ResumeInvocation.hpp"

#include "GlimCore/Model/ShellQuote.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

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
    const std::string directory = sys::pathFromFileURL(*workingDirectory).value_or(*workingDirectory);
    return "cd " + shellQuote(directory) + " && " + commandText();
}

}  // namespace glim
