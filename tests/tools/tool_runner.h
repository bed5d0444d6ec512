// Running the built ostrelline executable as a user does, and the files a
// test hands it: a private folder per test, sound files written and read
// with libsndfile.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// No shell: the arguments go to the program as given. Standard input comes
// from the file (or FIFO) named.
RunResult runTool(const std::vector<std::string>& arguments, const std::string& standardInput = "/dev/null");
// The same for another program, such as a third-party host, by its path or
// by a name found on the PATH.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standardInput = "/dev/null");

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Every entry's name, hidden ones included, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

struct Sound {
    int channels = 0;
    int sampleRate = 44100;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<double> samples; // interleaved
    long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
};

void writeSound(const std::string& path, const Sound& sound);
Sound readSound(const std::string& path);

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool exists(const std::string& path);

// The rows of numbers of a CSV file the tool wrote, past its header line.
std::vector<std::vector<double>> readCsv(const std::string& path);

} // namespace tooltest
