// Sound files through libsndfile: any format it reads, written in the
// input's format or one named as CONTAINER[:ENCODING] ("wav:float", "flac").
#pragma once

#include <sndfile.h>

#include <string>

namespace ostrelline::tool {

// The largest channel count accepted: one plug-in instance per pair.
inline constexpr int kMostChannels = 256;

struct SoundFileInfo {
    int channels = 0;
    int sampleRate = 0;
    int format = 0; // libsndfile's major format | encoding
    sf_count_t frames = 0;
};

class SoundFile {
public:
    // Reading: refuses what libsndfile cannot read and channel counts or
    // rates outside what a plug-in can be given.
    static SoundFile openForReading(const std::string& path);
    // Writing onto an open descriptor, which the file then owns.
    static SoundFile openForWriting(int descriptor, const std::string& path, const SoundFileInfo& info);

    SoundFile(SoundFile&& other) noexcept;
    ~SoundFile();

    const SoundFileInfo& info() const { return info_; }
    const std::string& path() const { return path_; }

    sf_count_t read(float* interleaved, sf_count_t frames);
    sf_count_t read(double* interleaved, sf_count_t frames);
    void write(const float* interleaved, sf_count_t frames);
    void write(const double* interleaved, sf_count_t frames);
    // Flushes; reports a failure that only shows when the file is closed.
    void close();

private:
    SoundFile(SNDFILE* handle, std::string path, SoundFileInfo info);
    SNDFILE* handle_ = nullptr;
    std::string path_;
    SoundFileInfo info_;
};

// The output format: the input's unless --format says otherwise. An encoding
// left out is the input's when the container takes it, else the container's
// usual one.
int chooseOutputFormat(const std::string& requested, const SoundFileInfo& input);

std::string describeFormat(int format);

} // namespace ostrelline::tool
