#pragma once

namespace glim::app {

// The application's one keyboard vocabulary: what a key press asks for. Which commands a view
// acts on is that view's business.
enum class KeyCommand {
    option,  // choose the answer option numbered by Key::option
    up,
    down,
    approve,
    deny,
    open,
    close,
    nextCharacter,
    previousCharacter,
    handoffs,
    previousHandoff,
    nextHandoff,
    clearHandoff,
    copyResume,
    copyIdentifier,
    copyOutput,
    passThrough,
    diff,
    nextFile,
    denyWithReason,
    alwaysAllow,
    interrupt,
    explain,
    readScript,
    upLevel,
    togglePassthrough,
    dismiss,
    follow,
    menu,
    watch,
    toggle,
    commit,
};

struct Key {
    KeyCommand command = KeyCommand::close;
    int option = 0;  // 0-based; 0 for every command but `option`

    static constexpr Key of(KeyCommand command) { return Key{command, 0}; }
    static constexpr Key answerOption(int index) { return Key{KeyCommand::option, index}; }

    bool operator==(const Key&) const = default;
};

}  // namespace glim::app
