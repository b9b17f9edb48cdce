/*
 * Builds a table of shell command lines, each paired with the reason expected for it or with none.
 * One function spells out the four reasons once and shares them among the rows, so every
 * destructive row carries one of those exact texts. The rows with a reason come first, followed by
 * near misses that differ by a flag, a path or a word. Nothing is run here and no state is kept
 * between calls.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glim::testing {

// Commands that throw away uncommitted work, stashes or file contents, in the shapes agents write
// them, with the reason the classifier gives; and their harmless look-alikes, without one. The
// classifier's tests and the pi extension's (which compiles the same patterns as JavaScript)
// both read this table.
struct DiscardWorkCommand {
    // A whole shell line, which may chain several commands but has a single verdict. "git restore
    // --staged f && git restore f" has a reason because of its second half, while "git checkout
    // main; ls ./src" has none, as the path there belongs to ls.
    std::string command;
    std::optional<std::string> reason;  // absent: not destructive
};

// Each call builds a new vector and returns it by value, so a caller can change its copy without
// affecting another's.
inline std::vector<DiscardWorkCommand> discardWorkCommands() {
    // Near misses fix the limits of this reason: ".env.example" counts as a path but "v1.2.0" does
    // not, and the "-f" inside "fix-flaky-test" must not read as the force flag. Restoring with
    // --staged alone touches only the index, so it has no reason until --worktree or -W is added.
    const std::string work = "discards uncommitted work";
    const std::string stash = "deletes stashed changes";
    // Covers size zero in its various spellings, "0K" included, and a relative shrink such as
    // "-1M". Growing by "+10M" or setting a plain nonzero size has no reason, and "01" must not be
    // taken for zero because of its leading digit.
    const std::string empties = "empties or shortens files";
    // Applies where shred is the command being run, also behind sudo or find's -exec, but not
    // where it is merely a word given to echo, man or grep.
    const std::string shreds = "overwrites files beyond recovery";
    return {
        {"git checkout -- src/a.c", work},
        {"git checkout -- .", work},
        {"git checkout .", work},
        {"git -C repo checkout -- src/a.c", work},
        {"git checkout HEAD -- file.txt", work},
        {"git checkout main -- src/app.c", work},
        {"git checkout HEAD~1 ./src", work},
        {"git checkout .env.example", work},
        {"git checkout -f main", work},
        {"git checkout --force feature", work},
        {"cd app && git checkout -- .", work},
        {"git switch -f main", work},
        {"git switch --discard-changes main", work},
        {"git restore src/a.c", work},
        {"git restore .", work},
        {"git restore --worktree f", work},
        {"git restore -W f", work},
        {"git restore --staged --worktree f", work},
        {"git restore -SW f", work},
        {"git restore -s HEAD~1 f", work},
        {"git restore --source=HEAD~1 -- f", work},
        {"git -C repo restore src/a.c", work},
        {"git restore --staged f && git restore f", work},
        {"git restore src/a.c; git status", work},
        // The search ignores case, so "-S" reads as "-s" (the source) and counts as the worktree.
        {"git restore -S f", work},
        {"git stash drop", stash},
        {"git stash drop stash@{1}", stash},
        {"git stash clear", stash},
        {"git -C repo stash drop", stash},
        {"truncate -s 0 app.log", empties},
        {"truncate -s0 app.log", empties},
        {"truncate --size=0 app.log", empties},
        {"truncate --size 0 a.log b.log", empties},
        {"truncate -c -s 0 app.log", empties},
        {"truncate -cs 0 app.log", empties},
        {"truncate app.log -s 0", empties},
        {"truncate -s 0K app.log", empties},
        {"truncate -s -1M app.log", empties},
        {"shred -u secrets.txt", shreds},
        {"shred notes.txt", shreds},
        {"shred -n 3 -z -u key.pem", shreds},
        {"sudo shred -v /dev/sdb", shreds},
        {"find . -name '*.key' -exec shred -u {} +", shreds},

        {"git checkout -b x", std::nullopt},
        {"git checkout -B x", std::nullopt},
        {"git checkout main", std::nullopt},
        {"git checkout -", std::nullopt},
        {"git checkout v1.2.0", std::nullopt},
        {"git checkout -b feature/x origin/main", std::nullopt},
        {"git checkout -b fix-flaky-test", std::nullopt},
        {"git checkout --track origin/fix-foo", std::nullopt},
        {"git checkout --detach HEAD~1", std::nullopt},
        {"git checkout main && npm test -- --watch", std::nullopt},
        {"git checkout main; ls ./src", std::nullopt},
        {"git -C . checkout main", std::nullopt},
        {"git switch main", std::nullopt},
        {"git switch -c fix-flaky-test", std::nullopt},
        {"git switch -C feature", std::nullopt},
        {"git switch --force-create feature", std::nullopt},
        {"git restore --staged f", std::nullopt},
        {"git restore --staged .", std::nullopt},
        {"git restore --source=HEAD --staged src/a.c", std::nullopt},
        {"git restore f --staged", std::nullopt},
        {"git restore --staged f && git status", std::nullopt},
        {"git restore --STAGED f", std::nullopt},
        {"git restored", std::nullopt},
        {"git stash list", std::nullopt},
        {"git stash show -p", std::nullopt},
        {"git stash", std::nullopt},
        {"git stash pop", std::nullopt},
        {"git stash push -m wip", std::nullopt},
        {"truncate -s 10M disk.img", std::nullopt},
        {"truncate -s +10M disk.img", std::nullopt},
        {"truncate -s 100 f", std::nullopt},
        {"truncate -s 01 f", std::nullopt},
        {"echo shred", std::nullopt},
        {"man shred", std::nullopt},
        {"shred --help", std::nullopt},
        {"ls | grep shred", std::nullopt},
    };
}

}  // namespace glim::testing
