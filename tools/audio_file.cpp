#include "tools/audio_file.h"

#include "tools/error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ostrelline::tool {

namespace {

struct NamedFormat {
    const char* name;
    int format;
    int usualEncoding; // for a container: the encoding used when the input's does not fit
};

constexpr NamedFormat kContainers[] = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT},   {"aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24}, {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT},   {"w64", SF_FORMAT_W64, SF_FORMAT_FLOAT},
    {"au", SF_FORMAT_AU, SF_FORMAT_FLOAT},
};

constexpr NamedFormat kEncodings[] = {
    {"pcm16", SF_FORMAT_PCM_16, 0}, {"pcm24", SF_FORMAT_PCM_24, 0}, {"pcm32", SF_FORMAT_PCM_32, 0},
    {"float", SF_FORMAT_FLOAT, 0},  {"double", SF_FORMAT_DOUBLE, 0}, {"vorbis", SF_FORMAT_VORBIS, 0},
    {"opus", SF_FORMAT_OPUS, 0},
};

bool integerEncoding(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return true;
    default:
        return false;
    }
}

std::string names(const NamedFormat* table, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : ", ") + std::string(table[i].name);
    return text;
}

} // namespace

SoundFile::SoundFile(SNDFILE* handle, std::string path, SoundFileInfo info)
    : handle_(handle), path_(std::move(path)), info_(info)
{
}

SoundFile::SoundFile(SoundFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), info_(other.info_)
{
}

SoundFile::~SoundFile()
{
    if (handle_ != nullptr)
        sf_close(handle_);
}

SoundFile SoundFile::openForReading(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        throw ToolError(path, std::string("cannot open: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw ToolError(path, "not a sound file (not a regular file)");
    SF_INFO info {};
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
    if (handle == nullptr)
        throw ToolError(path, std::string("cannot read as sound: ") + sf_strerror(nullptr));
    SoundFile file(handle, path, {info.channels, info.samplerate, info.format, info.frames});
    if (info.channels < 1 || info.channels > kMostChannels)
        throw ToolError(path, "has " + std::to_string(info.channels) + " channels; from 1 to "
                                  + std::to_string(kMostChannels) + " are handled");
    if (info.samplerate < 1 || info.samplerate > 1536000)
        throw ToolError(path, "has an implausible sample rate of " + std::to_string(info.samplerate) + " Hz");
    return file;
}

SoundFile SoundFile::openForWriting(int descriptor, const std::string& path, const SoundFileInfo& wanted)
{
    SF_INFO info {};
    info.channels = wanted.channels;
    info.samplerate = wanted.sampleRate;
    info.format = wanted.format;
    SNDFILE* handle = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (handle == nullptr)
        throw ToolError(path, std::string("cannot write as ") + describeFormat(wanted.format) + ": "
                                  + sf_strerror(nullptr));
    // A boost past full scale clips at the largest sample instead of wrapping
    // round to the opposite sign. With clipping on, libsndfile also scales by
    // the same power of two on the way out as on the way in, so integer
    // samples that pass unchanged come back bit for bit.
    if (integerEncoding(wanted.format))
        sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return SoundFile(handle, path, wanted);
}

sf_count_t SoundFile::read(float* interleaved, sf_count_t frames)
{
    const sf_count_t got = sf_readf_float(handle_, interleaved, frames);
    if (got < frames && sf_error(handle_) != SF_ERR_NO_ERROR)
        throw ToolError(path_, std::string("cannot read: ") + sf_strerror(handle_));
    return got;
}

sf_count_t SoundFile::read(double* interleaved, sf_count_t frames)
{
    const sf_count_t got = sf_readf_double(handle_, interleaved, frames);
    if (got < frames && sf_error(handle_) != SF_ERR_NO_ERROR)
        throw ToolError(path_, std::string("cannot read: ") + sf_strerror(handle_));
    return got;
}

void SoundFile::write(const float* interleaved, sf_count_t frames)
{
    if (sf_writef_float(handle_, interleaved, frames) != frames)
        throw ToolError(path_, std::string("cannot write: ") + sf_strerror(handle_));
}

void SoundFile::write(const double* interleaved, sf_count_t frames)
{
    if (sf_writef_double(handle_, interleaved, frames) != frames)
        throw ToolError(path_, std::string("cannot write: ") + sf_strerror(handle_));
}

void SoundFile::close()
{
    SNDFILE* handle = std::exchange(handle_, nullptr);
    if (handle == nullptr)
        return;
    sf_write_sync(handle);
    const int error = sf_error(handle);
    const int closed = sf_close(handle);
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw ToolError(path_, std::string("cannot finish writing: ")
                                   + sf_error_number(error != SF_ERR_NO_ERROR ? error : closed));
}

int chooseOutputFormat(const std::string& requested, const SoundFileInfo& input)
{
    if (requested.empty())
        return input.format;
    const std::size_t colon = requested.find(':');
    const std::string containerName = requested.substr(0, colon);
    const NamedFormat* container = nullptr;
    for (const NamedFormat& candidate : kContainers)
        if (containerName == candidate.name)
            container = &candidate;
    if (container == nullptr)
        throw ToolError("--format " + requested, "unknown container '" + containerName + "' (known: "
                                                     + names(kContainers, std::size(kContainers)) + ")");
    SF_INFO probe {};
    probe.channels = input.channels;
    probe.samplerate = input.sampleRate;
    if (colon == std::string::npos) {
        probe.format = container->format | (input.format & SF_FORMAT_SUBMASK);
        if (sf_format_check(&probe) == SF_FALSE)
            probe.format = container->format | container->usualEncoding;
    } else {
        const std::string encodingName = requested.substr(colon + 1);
        const NamedFormat* encoding = nullptr;
        for (const NamedFormat& candidate : kEncodings)
            if (encodingName == candidate.name)
                encoding = &candidate;
        if (encoding == nullptr)
            throw ToolError("--format " + requested, "unknown encoding '" + encodingName + "' (known: "
                                                         + names(kEncodings, std::size(kEncodings)) + ")");
        probe.format = container->format | encoding->format;
    }
    if (sf_format_check(&probe) == SF_FALSE)
        throw ToolError("--format " + requested, "libsndfile cannot write that for " + std::to_string(input.channels)
                                                     + " channels at " + std::to_string(input.sampleRate) + " Hz");
    return probe.format;
}

std::string describeFormat(int format)
{
    SF_FORMAT_INFO major {};
    major.format = format & SF_FORMAT_TYPEMASK;
    SF_FORMAT_INFO minor {};
    minor.format = format & SF_FORMAT_SUBMASK;
    std::string text = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name != nullptr
                           ? major.name
                           : "unknown container";
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name != nullptr)
        text += std::string(", ") + minor.name;
    return text;
}

} // namespace ostrelline::tool
