// Sound files through libsndfile: any format it reads, from a path or from
// standard input ("-"); written in the container the output's name asks for
// (or --format names), with the input's sample format unless told otherwise.
#pragma once

#include <sndfile.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrelline::tool {

// The largest channel count accepted: one plug-in instance per pair.
inline constexpr int kMostChannels = 256;

struct SoundFileInfo {
    int channels = 0;
    int sampleRate = 0;
    int format = 0; // libsndfile's major format | encoding
    sf_count_t frames = 0;
    // False for a stream whose end is not known until it comes.
    bool lengthKnown = true;
    // What the header itself says, where that can be read and differs from
    // what libsndfile will hand out: a file cut short.
    std::optional<sf_count_t> declaredFrames;
};

// A header-less input, which carries none of this itself.
struct RawLayout {
    int sampleRate = 0;
    int channels = 0;
    int encoding = 0;
};

struct Tag {
    int id = 0; // SF_STR_TITLE ...
    std::string value;
};

class SoundFile {
public:
    // Reading: refuses what libsndfile cannot read and channel counts or
    // rates outside what a plug-in can be given.
    static SoundFile openForReading(const std::string& path, const std::optional<RawLayout>& raw);
    // Writing onto an open descriptor, which the file then owns. With
    // downgrade, an RF64 file that stays under 4 GiB is closed as a WAV.
    static SoundFile openForWriting(int descriptor, const std::string& path, const SoundFileInfo& info,
                                    bool downgrade = false);

    SoundFile(SoundFile&& other) noexcept;
    ~SoundFile();

    const SoundFileInfo& info() const { return info_; }
    const std::string& path() const { return path_; }

    // Fewer frames than asked for at the end, and at a fault, whose text
    // readFault() then holds: what came before it is still good audio.
    sf_count_t read(float* interleaved, sf_count_t frames);
    sf_count_t read(double* interleaved, sf_count_t frames);
    const std::string& readFault() const { return readFault_; }

    // Integers are full 32-bit words, as libsndfile takes them for any
    // integer encoding.
    void write(const int* interleaved, sf_count_t frames);
    void write(const float* interleaved, sf_count_t frames);
    void write(const double* interleaved, sf_count_t frames);

    // The string tags libsndfile reads from this file.
    std::vector<Tag> tags() const;
    // Sets each tag the container can hold; returns those it took. Only
    // before the first frame is written.
    std::vector<Tag> setTags(const std::vector<Tag>& tags);

    // Flushes; reports a failure that only shows when the file is closed.
    void close();

private:
    SoundFile(SNDFILE* handle, std::string path, SoundFileInfo info);
    SNDFILE* handle_ = nullptr;
    std::string path_;
    SoundFileInfo info_;
    std::string readFault_;
    sf_count_t framesWritten_ = 0;
};

struct FormatRequest {
    std::string format; // --format CONTAINER[:ENCODING]
    std::string bits;   // --bits 16|24|32|float|double
};

struct OutputFormat {
    int format = 0;
    // RF64 in place of a WAV that stays under 4 GiB is closed as a WAV.
    bool downgrade = false;
    // Said in the summary: a choice the user did not spell out.
    std::vector<std::string> notes;
};

// The container from --format, else from OUT's extension (case aside), else
// the input's; the encoding from --format or --bits, else the input's where
// the container holds it, else the container's usual one. Then the length:
// a WAV that would pass 4 GiB becomes RF64, and a container that cannot
// hold the length is refused. Every refusal comes before anything is written.
OutputFormat chooseOutputFormat(const FormatRequest& request, const std::string& outPath, const SoundFileInfo& input);

// Containers libsndfile writes without seeking back: the ones that go to a
// pipe, a terminal or a device.
bool streams(int format);
std::string streamingContainers();

// The bits of an integer PCM encoding, 0 for any other.
int integerBits(int format);
bool floatEncoding(int format);

std::string describeFormat(int format);
std::string tagName(int id);

// The string tags of the sound file at path; none if it does not open.
std::vector<Tag> readTags(const std::string& path);
// The format of the sound file at path as libsndfile reads it, or fallback.
int writtenFormat(const std::string& path, int fallback);

} // namespace ostrelline::tool
