// The manual page and the bash completion held against the tool's own help:
// an option that one of them lacks, or that the tool no longer has, fails
// here. The completion runs in bash as bash calls it, with the plug-in
// beside the built tool asked for its parameter names.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

using namespace tooltest;

namespace {

using Options = std::set<std::string>;

const std::vector<std::string> kJobs = {"render", "response", "preset", "info"};

bool partOfWord(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

// "-s" and "--set" where they begin a word: not "non-finite", "-24.1 dB" or
// "-sX".
Options optionsIn(const std::string& text)
{
    Options found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && partOfWord(text[i - 1])))
            continue;
        const std::size_t dashes = text.compare(i, 2, "--") == 0 ? 2 : 1;
        const std::size_t first = i + dashes;
        if (first >= text.size() || std::isalpha(static_cast<unsigned char>(text[first])) == 0)
            continue;
        std::size_t end = first;
        while (end < text.size() && partOfWord(text[end]))
            ++end;
        if (dashes == 2 || end == first + 1)
            found.insert(text.substr(i, end - i));
        i = end;
    }
    return found;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's source as a reader sees its words: no font changes, no
// escaped hyphens.
std::string manualWords()
{
    std::string source = readText(OSTRELLINE_MANUAL), plain;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "\\f") == 0) {
            i += 2;
            plain += ' ';
        } else if (source.compare(i, 2, "\\-") == 0) {
            plain += '-';
            ++i;
        } else {
            plain += source[i];
        }
    }
    return plain;
}

std::string help(const std::string& job)
{
    const RunResult run = job.empty() ? runTool({"--help"}) : runTool({job, "--help"});
    EXPECT_EQ(run.status, 0) << job;
    return run.out;
}

// The words bash hands a completion function for a line: split at blanks,
// and at = and : (of COMP_WORDBREAKS), which stand as words of their own.
std::vector<std::string> bashWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool breaks = false;
    for (char c : line) {
        const bool isBreak = c == '=' || c == ':';
        if (c == ' ' || (!word.empty() && isBreak != breaks)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        if (c != ' ') {
            word += c;
            breaks = isBreak;
        }
    }
    if (!word.empty() || line.back() == ' ')
        words.push_back(word);
    return words;
}

// The folder whose ostrelline the completion runs: the built tool's own, or
// in a cross build one with a script of that name that runs the tool under
// the emulator.
std::string toolFolder()
{
    const std::string tool = OSTRELLINE_TOOL;
    const std::vector<std::string> words = toolInvocation(tool);
    if (words.size() == 1)
        return tool.substr(0, tool.rfind('/'));
    static const ScratchFolder wrapper;
    const std::string script = wrapper.file("ostrelline");
    if (!exists(script)) {
        std::string text = "#!/bin/sh\nexec";
        for (const std::string& word : words)
            text += " '" + word + "'";
        text += " \"$@\"\n";
        writeBytes(script, std::vector<unsigned char>(text.begin(), text.end()));
        EXPECT_EQ(runProgram("chmod", {"755", script}).status, 0);
    }
    return wrapper.path();
}

// What the completion offers at the end of the line, sorted, typed in the
// folder given.
std::vector<std::string> complete(const std::string& line, const std::string& folder = "/")
{
    const std::string script = "cd \"$2\" || exit 1; source \"$1\"; PATH=\"$3:$PATH\"; COMP_LINE=$4;"
                               " COMP_POINT=${#4}; shift 4; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1));"
                               " _ostrelline; printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::vector<std::string> arguments = {"--norc", "-c", script, "bash", OSTRELLINE_COMPLETION, folder,
                                          toolFolder(), line};
    for (const std::string& word : bashWords(line))
        arguments.push_back(word);
    const RunResult run = runProgram("bash", arguments);
    EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
    EXPECT_EQ(run.err, "") << line;
    std::vector<std::string> offered;
    for (const std::string& l : lines(run.out))
        if (!l.empty())
            offered.push_back(l);
    std::sort(offered.begin(), offered.end());
    return offered;
}

Options optionsOffered(const std::string& line)
{
    const std::vector<std::string> offered = complete(line);
    return Options(offered.begin(), offered.end());
}

} // namespace

TEST(ManualPage, NamesEveryOptionOfEveryHelpAndNoneBeyond)
{
    Options inHelp = optionsIn(help(""));
    for (const std::string& job : kJobs) {
        const Options ofJob = optionsIn(help(job));
        inHelp.insert(ofJob.begin(), ofJob.end());
    }
    // The short forms of --help and --version, which the overview names.
    EXPECT_TRUE(inHelp.count("-h") == 1 && inHelp.count("-V") == 1);
    const std::string manual = manualWords();
    EXPECT_EQ(optionsIn(manual), inHelp);
    for (const std::string& job : kJobs)
        EXPECT_NE(manual.find(".SS " + job + "\n"), std::string::npos) << job;
    for (const char* section : {".SH EXIT STATUS", ".SH EXAMPLES", ".SH PARAMETERS", ".SH FILES"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
}

TEST(ManualPage, RendersWithoutAWarning)
{
    const RunResult run = runProgram("env", {"LC_ALL=C.UTF-8", "MANWIDTH=80", "man", "--warnings", "-E", "UTF-8",
                                             "-l", OSTRELLINE_MANUAL});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("EXIT STATUS"), std::string::npos) << run.out;
}

TEST(BashCompletion, OffersEachJobTheOptionsItsHelpNames)
{
    for (const std::string job : {"render", "response", "info"})
        EXPECT_EQ(optionsOffered("ostrelline " + job + " -"), optionsIn(help(job))) << job;
    Options preset;
    for (const char* action : {"save", "show", "load"}) {
        const Options offered = optionsOffered(std::string("ostrelline preset ") + action + " x.fxp -");
        preset.insert(offered.begin(), offered.end());
    }
    EXPECT_EQ(preset, optionsIn(help("preset")));
}

TEST(BashCompletion, CompletesJobsValuesParameterNamesAndFiles)
{
    ScratchFolder dir;
    writeBytes(dir.file("take.wav"), {0});
    writeBytes(dir.file("warm.fxp"), {0});
    ASSERT_EQ(runProgram("mkdir", {dir.file("mastered")}).status, 0);
    const std::string fake = FAKE_NORMAL;
    struct Case {
        std::string line;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"ostrelline ", {"--help", "--version", "info", "preset", "render", "response"}},
        {"ostrelline re", {"render", "response"}},
        {"ostrelline preset ", {"--help", "load", "save", "show"}},
        {"ostrelline render --no-", {"--no-dither", "--no-tags"}},
        // Parameter names as the plug-in reports them, after the last comma.
        {"ostrelline render in.wav out.wav -s ", {"Bass=", "HMid=", "High=", "LMid="}},
        {"ostrelline render in.wav out.wav -s Bass=0.7,H", {"0.7,HMid=", "0.7,High="}},
        {"ostrelline response --set=L", {"LMid="}},
        {"ostrelline response -s Bass=0.", {}},
        {"ostrelline preset save x.fxp --plugin " + fake + " -s ", {"Gain=", "Spare="}},
        {"ostrelline render -b ", {"16", "24", "32", "double", "float"}},
        {"ostrelline render --format f", {"flac"}},
        {"ostrelline response --rate ", {}},
        {"ostrelline info -", {"--help", "--plugin"}},
        // Files: any for render, presets (and folders) where a preset goes.
        {"ostrelline render ", {"mastered", "take.wav", "warm.fxp"}},
        {"ostrelline render take.wav -o m", {"mastered"}},
        {"ostrelline preset show ", {"mastered", "warm.fxp"}},
        {"ostrelline render --preset w", {"warm.fxp"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(c.line, dir.path()), c.offered) << c.line;
}
