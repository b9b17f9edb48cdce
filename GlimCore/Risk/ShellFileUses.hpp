#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glim {

// One path a shell command line may open, as the shell opens it.
struct ShellFileUse {
    std::string path;
    // Output goes into it, or the command changes or removes it.
    bool writes = false;

    bool operator==(const ShellFileUse&) const = default;
};

// The paths a shell command line may read or write, judged by the words it holds and not by a list
// of reading programs: every word of a command, the text of an inline script or here-document
// (one handed to cat, tee or echo is a file's text, not a script) split at what no file name
// holds ("print(open('.env'))"), and the part after a ":", "=" or
// "@" ("HEAD:.env", "if=.env"), unless the program opens nothing it is given (ls, stat, echo,
// test, which, mkdir and the like) or its grammar is known: a grep or jq pattern is no file, a
// curl address is none, a find that runs no program opens nothing (one that does opens its start
// points and name patterns), a git message is text. Redirection targets, tee's files, copy and
// move destinations, "sed -i", "dd of=", curl and wget outputs and the operands of programs that
// remove or change a file (rm, chmod, truncate, touch …) are writes. Wrappers (sudo, env, xargs,
// the one list in Rules/ProgramWrapper) are seen through; $(…), `…`, <(…), the script of sh -c
// (past its options and "--") and eval are read as lines of their own; a variable assigned
// earlier in the line ("f=~/.ssh/id_rsa", "for f in ~/.ssh/*") reads as its values; "$HOME"
// and "${HOME}" read as "~", and a relative path after a "cd" in the line is taken from that
// directory. A word may be a glob, for the name check to judge. Text only, nothing is looked up;
// where the line cannot be read exactly it gives more paths, not fewer. Continued lines must be
// joined first. Each path is given once for each use, in the order first met.
std::vector<ShellFileUse> shellFileUses(std::string_view commandLine);

}  // namespace glim
