#include <gtest/gtest.h>

#include <string>

#include "GlimReporting/Redaction/ReportingRedaction.hpp"

namespace glim::reporting {
namespace {

std::string redacted(std::string_view text, std::string_view home = "/Users/alice") {
    return ReportingRedaction::redact(text, home).value();
}

// A text and what it becomes, redacted with the home folder `home`.
struct HomeCase {
    std::string home;
    std::string input;
    std::string output;
};

TEST(ReportingRedaction, UserFolders) {
    const HomeCase cases[] = {
        {"/Users/alice", "/Users/alice/Library/Logs/x.log", "~/Library/Logs/x.log"},
        {"/Users/alice", "path=/Users/alice:", "path=~:"},
        {"/Users/alice", "/Users/alice2/notes", "~/notes"},
        {"/Users/alice", "/USERS/bob/a", "~/a"},
        {"/Users/alice", "file:///Users/Shared/data", "file:///Users/Shared/data"},
        {"/Users/alice", "%2FUsers%2Fbob%2Fa", "~%2Fa"},
        {"/Users/alice", R"(\/Users\/alice\/a)", R"(~\/a)"},
        {"/Users/alice", "/home/carol", "~"},
        {"/Users/alice/", "/Users/alice/x", "~/x"},
        {"/Users/alice", "/Users/alice.old/x", "~/x"},
        {"/Users/alice", "/Users/SharedStuff/x", "~/x"},
        {"/Users/alice", "/Users/Shared/x and /Users/Shared", "/Users/Shared/x and /Users/Shared"},
        {"/Users/alice", "%2FUsers%2FShared", "~"},
        {"/Users/alice", "/USERS/ALICE/x", "~/x"},
        {"/var/root", "/var/root/x /var/rooty /var/root", "~/x /var/rooty ~"},
        {"/root", "/root/x", "/root/x"},
        {"/home/ana", "", ""},
        {"/home/ana", R"({"cwd":"/home/ana","log":"\/home\/ana\/.glim"})", R"({"cwd":"~","log":"~\/.glim"})"},
        {"/srv/a+b(c)", "/srv/a+b(c)/x", "~/x"},
    };
    for (const auto& row : cases) EXPECT_EQ(redacted(row.input, row.home), row.output) << row.input;
}

// A home path is redacted by its normalised form, however it is spelled; a path that only looks
// like one stays as written.
TEST(ReportingRedaction, EverySpellingOfAHomePath) {
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"/home//al/q", "~/q"},
        {"/home/al//q//", "~/q/"},
        {"//home/al/q", "/~/q"},
        {"/home/./al/q /home/al/./q /home/al/.", "~/q ~/q ~"},
        {"/home/al/", "~/"},
        {"/home/al/../al/r", "~/r"},
        {"/home/al/../bob/r", "~/r"},
        {"/tmp/../home/al/r", "~/r"},
        {"/home/al/../../etc/passwd", "/etc/passwd"},
        {"/home/al/x/../../..", "/"},
        {"~al/s", "~/s"},
        {"~bob/s and (~bob) and \"~bob\"", "~/s and (~) and \"~\""},
        {"~/s ~/../bob/s ~/../../etc", "~/s ~/s /etc"},
        {"~al\\/s and ~al%2Fs", "~\\/s and ~%2Fs"},
        {"took ~ten minutes, ~5 s", "took ~ten minutes, ~5 s"},
        {"a~al/s", "a~al/s"},
        {"/home/bob/x", "~/x"},
        {"/home/alice/x", "~/x"},
        {"/homely/al/x /srv/home/bob/x", "/homely/al/x /srv/home/bob/x"},
        {"/Users/Shared//x /Users/./Shared/x", "/Users/Shared//x /Users/./Shared/x"},
        {"/usr//lib/./x /usr/lib/../x", "/usr//lib/./x /usr/lib/../x"},
        {"\\/home\\/\\/al\\/..\\/al\\/q", "~\\/q"},
        {"%2Fhome%2F%2Fal%2F.%2Fq %2fhome%2fal", "~%2Fq ~"},
        {"file:///home/al/x", "file://~/x"},
        {"(/home/al) [/home/al] /home/al:12", "(~) [~] ~:12"},
    };
    for (const auto& row : cases) EXPECT_EQ(redacted(row.input, "/home/al"), row.output) << row.input;

    // A home outside /home and /Users: its spellings count, a path that only starts like it does not.
    EXPECT_EQ(redacted("/srv/al//x /srv/./al/x /srv/al/../al /srv/alpha/x /srv/al.d", "/srv/al"),
              "~/x ~/x ~ /srv/alpha/x /srv/al.d");
    EXPECT_EQ(redacted("/srv/al/x", "/srv//al/./"), "~/x");
}

// A home counts where it starts a path, never inside another path or a web address, and it is
// written whole as "~" with every name after it kept, even where its own last name is "home".
TEST(ReportingRedaction, AHomeStartsAPathAndIsRedactedWhole) {
    const HomeCase cases[] = {
        {"/home/al", "/srv/home/bob/x and /srv/home/carol/x", "/srv/home/bob/x and /srv/home/carol/x"},
        {"/home/al", "src/home/bob/x ${root}/home/bob $(pwd)/home/bob ./home/bob",
         "src/home/bob/x ${root}/home/bob $(pwd)/home/bob ./home/bob"},
        {"/home/al", "/mnt/backup/Users/bob/x", "/mnt/backup/Users/bob/x"},
        {"/home/al", "/home/al/home/bob/x /home/bob/users/carol", "~/home/bob/x ~/users/carol"},
        {"/home/al", "~/home/bob/x", "~/home/bob/x"},
        {"/home/al", "/home/../../home/bob/x", "~/x"},
        // Web addresses: the path of a host is nobody's home; a path handed over as a value is.
        {"/home/al", "https://example.com/home/bob/x http://localhost:8080/Users/bob",
         "https://example.com/home/bob/x http://localhost:8080/Users/bob"},
        {"/home/al", "https://example.com/open?path=/home/bob/x&at=%2Fhome%2Fbob%2Fy",
         "https://example.com/open?path=~/x&at=~%2Fy"},
        {"/home/al", "file:///home/bob/x file%3A%2F%2F%2Fhome%2Fbob%2Fx", "file://~/x file%3A%2F%2F~%2Fx"},
        // At the end of the text, and before what closes a sentence or a list.
        {"/home/al", "saved in /home/bob", "saved in ~"},
        {"/home/al", "see /home/al. Or /home/bob? Not /home/al/notes.txt! (/home/bob), /home/al; [/home/al]",
         "see ~. Or ~? Not ~/notes.txt! (~), ~; [~]"},
        {"/home/al", "in /Users/Shared. Or /Users/Shared!", "in /Users/Shared. Or /Users/Shared!"},
        // A home whose last name is "home" or "users" keeps what comes after it.
        {"/home/home", "/home/home/.claude/settings.json", "~/.claude/settings.json"},
        {"/home/home", "/home/home /home/home/home/x /home/homer/x", "~ ~/home/x ~/x"},
        {"/home/home", R"("\/home\/home\/.claude\/settings.json")", R"("~\/.claude\/settings.json")"},
        {"/srv/home", "/srv/home/.claude/settings.json /srv/home/bob/x", "~/.claude/settings.json ~/bob/x"},
        {"/Users/users", "/Users/users/Library/Logs /USERS/users/x", "~/Library/Logs ~/x"},
        {"/Users/alice", "/Users/bob/home/carol/x", "~/home/carol/x"},
    };
    for (const auto& row : cases) EXPECT_EQ(redacted(row.input, row.home), row.output) << row.input;
}

// The user's own home is replaced wherever it stands, also where no path starts: after an option
// letter, inside another path, after a host; other users' folders still count only at a path's start.
TEST(ReportingRedaction, TheUsersOwnHomeIsReplacedWhereverItStands) {
    const HomeCase cases[] = {
        {"/home/al", "cc -I/home/al/include -L/home/al/lib", "cc -I~/include -L~/lib"},
        {"/home/al", "tar -C/home/al -xf x.tar", "tar -C~ -xf x.tar"},
        {"/home/al", "ssh://host/home/al/x git@host:/home/al/r.git", "ssh://host~/x git@host:~/r.git"},
        {"/home/al", "/mnt/backup/home/al/x", "/mnt/backup~/x"},
        {"/home/al", "/proc/1234/root/home/al/.claude", "/proc/1234/root~/.claude"},
        {"/home/al", "https://example.com/home/al/x", "https://example.com~/x"},
        {"/home/al", R"({"args":"-I\/home\/al\/include","at":"\/srv\/home\/al"})",
         R"({"args":"-I~\/include","at":"\/srv~"})"},
        {"/home/al", "--root=/srv/home/al, (/srv/home/al) x/home/al:3", "--root=/srv~, (/srv~) x~:3"},
        {"/srv/data/al", "rsync -a /mnt/srv/data/al/ b:/srv/data/al", "rsync -a /mnt~/ b:~"},
        // Only the whole home, followed by what ends one.
        {"/home/al", "-I/home/alice/x /mnt/home/al.old/x /mnt/home/al_x",
         "-I/home/alice/x /mnt/home/al.old/x /mnt/home/al_x"},
        // Other users keep the start-of-path rule.
        {"/home/al", "/srv/home/bob/x -I/home/bob/include /home/bob/x",
         "/srv/home/bob/x -I/home/bob/include ~/x"},
        {"/Users/alice", "/Volumes/b/Users/alice/x /Volumes/b/Users/carol/x",
         "/Volumes/b~/x /Volumes/b/Users/carol/x"},
        // A home of one name is never matched on its own, wherever it stands.
        {"/root", "-I/root/include /mnt/root/x", "-I/root/include /mnt/root/x"},
    };
    for (const auto& row : cases) EXPECT_EQ(redacted(row.input, row.home), row.output) << row.input;
}

// A name ends where the shell joins, pipes or redirects, as at a comma: what follows stays, and a
// home written there, plain or URL-encoded inside a word, loses its user's name.
TEST(ReportingRedaction, ANameEndsWhereTheShellJoinsOrRedirects) {
    const HomeCase cases[] = {
        {"/home/al", "cd /home/al&&ls", "cd ~&&ls"},
        {"/home/al", "/home/al|grep x", "~|grep x"},
        {"/home/al", "cat </home/al/in>/home/al/out 2>&1", "cat <~/in>~/out 2>&1"},
        {"/home/al", "cd /home/bob/src&&make||echo /home/carol>log", "cd ~/src&&make||echo ~>log"},
        {"/home/al", "ls /tmp&&cd ~bob/x|wc", "ls /tmp&&cd ~/x|wc"},
        {"/home/al", "a&~bob|wc b>~bob", "a&~|wc b>~"},
        {"/home/al", "https://example.com/?p=foo%2Fhome%2Fal%2Fx&q=1", "https://example.com/?p=foo~%2Fx&q=1"},
        {"/home/al", "id=%2fhome%2fal%2fx dir%2Fhome%2Fal", "id=~%2fx dir~"},
        // Only the whole home, as elsewhere.
        {"/home/al", "?p=foo%2Fhome%2Falice%2Fx", "?p=foo%2Fhome%2Falice%2Fx"},
    };
    for (const auto& row : cases) EXPECT_EQ(redacted(row.input, row.home), row.output) << row.input;
}

TEST(ReportingRedaction, SecretsOfEveryFamily) {
    const char* tokens[] = {
        "ghp_0123456789abcdefghijABCDEFGHIJ012345",
        "gho_0123456789abcdefghijABCDEFGHIJ012345",
        "github_pat_11ABCDEFG0123456789_abcdefghijklmnop",
        "sk-proj-0123456789abcdefABCDEF",
        "sk_live_0123456789abcdefABCD",
        "pk_test_0123456789abcdefABCD",
        "rk_live_0123456789abcdefABCD",
        "xoxb-123456789012-abcdefABCDEF",
        "AKIAIOSFODNN7EXAMPLE",
        "ASIAIOSFODNN7EXAMPLE",
    };
    for (const char* token : tokens)
        EXPECT_EQ(redacted(std::string("found ") + token + " here"), "found [redacted] here") << token;
    EXPECT_EQ(redacted("Authorization: Bearer eyJhbGciOi.J9x-y_z"), "Authorization: Bearer [redacted]");
    EXPECT_EQ(redacted("a task is not a token prefix: taskghp_"), "a task is not a token prefix: taskghp_");
}

TEST(ReportingRedaction, ValuesOfSecretNamedSettings) {
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"GITHUB_TOKEN=abc123", "GITHUB_TOKEN=[redacted]"},
        {"client_secret: s3cr3t", "client_secret: [redacted]"},
        {"DB_PASSWORD=hunter2 next", "DB_PASSWORD=[redacted] next"},
        {"passwd=x", "passwd=[redacted]"},
        {"OPENAI_API_KEY=abc", "OPENAI_API_KEY=[redacted]"},
        {"apikey:abc", "apikey:[redacted]"},
        {"ssh_private_key = abc", "ssh_private_key = [redacted]"},
        {R"({"accessToken": "abc", "name": "x"})", R"({"accessToken": "[redacted]", "name": "x"})"},
        {"hook installed: yes", "hook installed: yes"},
    };
    for (const auto& row : cases) EXPECT_EQ(redacted(row.input), row.output) << row.input;
}

TEST(ReportingRedaction, ALargeDoctorTextStaysWithinTheSearchBudget) {
    std::string text;
    while (text.size() < (1 << 20))
        text += "relay /home/ana/.local/libexec/glim GITHUB_TOKEN=ghp_0123456789abcdefghijABCDEFGHIJ012345 " +
                std::string(300, 'x') + "\n";
    const auto redacted = ReportingRedaction::redact(text, "/home/ana");
    ASSERT_TRUE(redacted);
    EXPECT_EQ(redacted->find("/home/ana"), std::string::npos);
    EXPECT_EQ(redacted->find("ghp_"), std::string::npos);
}

}  // namespace
}  // namespace glim::reporting
