#include "tools/audio_file.h"

#include "tools/declared_length.h"
#include "tools/error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ostrelline::tool {

namespace {

struct NamedFormat {
    const char* name;
    int format;
    int usualEncoding; // for a container: the encoding used when the input's does not fit
};

// By extension and by --format name. A lossy container's encoding is its
// codec; the others take the input's sample format where they can.
constexpr NamedFormat kContainers[] = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT},    {"wave", SF_FORMAT_WAV, SF_FORMAT_FLOAT},
    {"w64", SF_FORMAT_W64, SF_FORMAT_FLOAT},    {"rf64", SF_FORMAT_RF64, SF_FORMAT_FLOAT},
    {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24}, {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},   {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},  {"aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    {"caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT},    {"au", SF_FORMAT_AU, SF_FORMAT_FLOAT},
    {"raw", SF_FORMAT_RAW, SF_FORMAT_FLOAT},    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

constexpr NamedFormat kEncodings[] = {
    {"pcm16", SF_FORMAT_PCM_16, 0}, {"pcm24", SF_FORMAT_PCM_24, 0},  {"pcm32", SF_FORMAT_PCM_32, 0},
    {"float", SF_FORMAT_FLOAT, 0},  {"double", SF_FORMAT_DOUBLE, 0}, {"vorbis", SF_FORMAT_VORBIS, 0},
    {"opus", SF_FORMAT_OPUS, 0},
};

constexpr NamedFormat kBits[] = {
    {"16", SF_FORMAT_PCM_16, 0},   {"24", SF_FORMAT_PCM_24, 0},     {"32", SF_FORMAT_PCM_32, 0},
    {"float", SF_FORMAT_FLOAT, 0}, {"double", SF_FORMAT_DOUBLE, 0},
};

constexpr int kStreamingContainers[] = {SF_FORMAT_AU, SF_FORMAT_FLAC, SF_FORMAT_OGG, SF_FORMAT_RAW, SF_FORMAT_MPEG};

// What the 32-bit size fields of WAV, AIFF and AU can count, less room for
// the header and its tags.
constexpr std::uint64_t kLargest32BitData = 0xFFFFFFFFull - (1u << 20);

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

template <std::size_t N>
const NamedFormat* find(const NamedFormat (&table)[N], const std::string& name)
{
    for (const NamedFormat& candidate : table)
        if (name == candidate.name)
            return &candidate;
    return nullptr;
}

template <std::size_t N>
std::string names(const NamedFormat (&table)[N])
{
    std::string text;
    for (const NamedFormat& entry : table)
        text += (text.empty() ? "" : ", ") + std::string(entry.name);
    return text;
}

bool lossy(int format)
{
    const int container = format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG;
}

std::string containerName(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return "WAV";
    case SF_FORMAT_W64:
        return "W64";
    case SF_FORMAT_RF64:
        return "RF64";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_OGG:
        return "Ogg";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_CAF:
        return "CAF";
    case SF_FORMAT_AU:
        return "AU";
    case SF_FORMAT_RAW:
        return "raw";
    case SF_FORMAT_MPEG:
        return "MP3";
    default:
        break;
    }
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name != nullptr)
        return major.name;
    return "this container";
}

std::string encodingName(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return "16-bit";
    case SF_FORMAT_PCM_24:
        return "24-bit";
    case SF_FORMAT_PCM_32:
        return "32-bit integer";
    case SF_FORMAT_FLOAT:
        return "32-bit float";
    case SF_FORMAT_DOUBLE:
        return "64-bit float";
    default:
        break;
    }
    SF_FORMAT_INFO minor{};
    minor.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name != nullptr)
        return minor.name;
    return "this encoding";
}

std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return "";
    return lowered(path.substr(dot + 1));
}

bool writable(int format, const SoundFileInfo& input)
{
    SF_INFO probe{};
    probe.channels = input.channels;
    probe.samplerate = input.sampleRate;
    probe.format = format;
    return sf_format_check(&probe) == SF_TRUE;
}

std::string gibibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
    return text;
}

// The longest the output can be: the header's count when it promises more
// than libsndfile found.
std::uint64_t outputBytes(int format, const SoundFileInfo& input)
{
    sf_count_t frames = input.frames;
    if (input.declaredFrames && *input.declaredFrames > frames)
        frames = *input.declaredFrames;
    return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(input.channels)
           * static_cast<std::uint64_t>(bytesPerSample(format));
}

void fitLength(OutputFormat& chosen, const SoundFileInfo& input, const std::string& outPath)
{
    const int container = chosen.format & SF_FORMAT_TYPEMASK;
    const bool wav = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
    if (wav && !input.lengthKnown) {
        chosen.format = SF_FORMAT_RF64 | (chosen.format & SF_FORMAT_SUBMASK);
        chosen.downgrade = true;
        chosen.notes.push_back("RF64 while the length is unknown, closed as a WAV if it stays under 4 GiB");
        return;
    }
    const std::uint64_t bytes = outputBytes(chosen.format, input);
    if (!input.lengthKnown || bytes <= kLargest32BitData)
        return;
    if (wav) {
        chosen.format = SF_FORMAT_RF64 | (chosen.format & SF_FORMAT_SUBMASK);
        chosen.notes.push_back("RF64: " + gibibytes(bytes) + " of samples pass the 4 GiB a WAV holds");
    } else if (container == SF_FORMAT_AIFF || container == SF_FORMAT_AU) {
        throw ToolError(outPath, containerName(chosen.format) + " holds at most 4 GiB of samples and this output needs "
                                     + gibibytes(bytes) + "; use .rf64, .w64, .caf or .flac");
    }
}

bool integerOrFloat(int format)
{
    return integerBits(format) > 0 || floatEncoding(format);
}

} // namespace

SoundFile::SoundFile(SNDFILE* handle, std::string path, SoundFileInfo info)
    : handle_(handle), path_(std::move(path)), info_(info)
{}

SoundFile::SoundFile(SoundFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), info_(other.info_),
      readFault_(std::move(other.readFault_)), framesWritten_(other.framesWritten_)
{}

SoundFile::~SoundFile()
{
    if (handle_ != nullptr)
        sf_close(handle_);
}

SoundFile SoundFile::openForReading(const std::string& path, const std::optional<RawLayout>& raw)
{
    const bool standardInput = path == "-";
    struct stat status {};
    if (standardInput ? fstat(STDIN_FILENO, &status) != 0 : stat(path.c_str(), &status) != 0)
        throw ToolError(path, std::string("cannot open: ") + std::strerror(errno));
    if (!standardInput && !S_ISREG(status.st_mode))
        throw ToolError(path, "not a sound file (not a regular file)");
    SF_INFO info{};
    if (raw) {
        info.samplerate = raw->sampleRate;
        info.channels = raw->channels;
        info.format = SF_FORMAT_RAW | raw->encoding;
    }
    SNDFILE* handle =
        standardInput ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE) : sf_open(path.c_str(), SFM_READ, &info);
    if (handle == nullptr)
        throw ToolError(path, std::string("cannot read as sound: ") + sf_strerror(nullptr)
                                  + (raw ? "" : " (a header-less file needs --raw RATE,CHANNELS,ENCODING)"));
    SoundFileInfo described;
    described.channels = info.channels;
    described.sampleRate = info.samplerate;
    described.format = info.format;
    described.frames = info.frames;
    // A pipe's length is what arrives; libsndfile then counts "as many as can be".
    described.lengthKnown = S_ISREG(status.st_mode) && info.frames != SF_COUNT_MAX;
    if (!described.lengthKnown)
        described.frames = 0;
    if (described.lengthKnown && !standardInput) {
        const std::optional<sf_count_t> declared = declaredFrames(path, info.format, info.channels);
        if (declared && *declared != info.frames)
            described.declaredFrames = declared;
    }
    SoundFile file(handle, path, described);
    if (info.channels < 1 || info.channels > kMostChannels)
        throw ToolError(path, "has " + std::to_string(info.channels) + " channels; from 1 to "
                                  + std::to_string(kMostChannels) + " are handled");
    if (info.samplerate < 1 || info.samplerate > 1536000)
        throw ToolError(path, "has an implausible sample rate of " + std::to_string(info.samplerate) + " Hz");
    return file;
}

SoundFile SoundFile::openForWriting(int descriptor, const std::string& path, const SoundFileInfo& wanted,
                                    bool downgrade)
{
    SF_INFO info{};
    info.channels = wanted.channels;
    info.samplerate = wanted.sampleRate;
    info.format = wanted.format;
    SNDFILE* handle = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (handle == nullptr)
        throw ToolError(path,
                        std::string("cannot write as ") + describeFormat(wanted.format) + ": " + sf_strerror(nullptr));
    // The integer formats get their samples as integers, rounded and clipped
    // here; whatever else goes in as floating point clips at full scale
    // instead of wrapping round to the opposite sign.
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (downgrade)
        sf_command(handle, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return SoundFile(handle, path, wanted);
}

sf_count_t SoundFile::read(float* interleaved, sf_count_t frames)
{
    const sf_count_t got = sf_readf_float(handle_, interleaved, frames);
    if (got < frames && sf_error(handle_) != SF_ERR_NO_ERROR && readFault_.empty())
        readFault_ = sf_strerror(handle_);
    return got < 0 ? 0 : got;
}

sf_count_t SoundFile::read(double* interleaved, sf_count_t frames)
{
    const sf_count_t got = sf_readf_double(handle_, interleaved, frames);
    if (got < frames && sf_error(handle_) != SF_ERR_NO_ERROR && readFault_.empty())
        readFault_ = sf_strerror(handle_);
    return got < 0 ? 0 : got;
}

void SoundFile::write(const int* interleaved, sf_count_t frames)
{
    if (sf_writef_int(handle_, interleaved, frames) != frames)
        throw ToolError(path_, std::string("cannot write: ") + sf_strerror(handle_));
    framesWritten_ += frames;
}

void SoundFile::write(const float* interleaved, sf_count_t frames)
{
    if (sf_writef_float(handle_, interleaved, frames) != frames)
        throw ToolError(path_, std::string("cannot write: ") + sf_strerror(handle_));
    framesWritten_ += frames;
}

void SoundFile::write(const double* interleaved, sf_count_t frames)
{
    if (sf_writef_double(handle_, interleaved, frames) != frames)
        throw ToolError(path_, std::string("cannot write: ") + sf_strerror(handle_));
    framesWritten_ += frames;
}

namespace {

std::vector<Tag> tagsOf(SNDFILE* handle)
{
    std::vector<Tag> found;
    for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
        const char* value = sf_get_string(handle, id);
        if (value != nullptr && *value != '\0')
            found.push_back({id, value});
    }
    return found;
}

} // namespace

std::vector<Tag> SoundFile::tags() const
{
    return tagsOf(handle_);
}

std::vector<Tag> readTags(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
    if (handle == nullptr)
        return {};
    std::vector<Tag> found = tagsOf(handle);
    sf_close(handle);
    return found;
}

std::vector<Tag> SoundFile::setTags(const std::vector<Tag>& tags)
{
    std::vector<Tag> kept;
    for (const Tag& tag : tags)
        if (sf_set_string(handle_, tag.id, tag.value.c_str()) == 0)
            kept.push_back(tag);
    return kept;
}

int writtenFormat(const std::string& path, int fallback)
{
    SF_INFO info{};
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
    if (handle == nullptr)
        return fallback;
    sf_close(handle);
    return info.format;
}

void SoundFile::close()
{
    SNDFILE* handle = std::exchange(handle_, nullptr);
    if (handle == nullptr)
        return;
    // A FLAC stream with no frames at all would otherwise never get its
    // header, and no reader opens an empty file. (Asking other containers
    // for their header here can spoil them: an Ogg file so closed is unreadable.)
    if (framesWritten_ == 0 && (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        sf_command(handle, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(handle);
    const int error = sf_error(handle);
    const int closed = sf_close(handle);
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw ToolError(path_, std::string("cannot finish writing: ")
                                   + sf_error_number(error != SF_ERR_NO_ERROR ? error : closed));
}

OutputFormat chooseOutputFormat(const FormatRequest& request, const std::string& outPath, const SoundFileInfo& input)
{
    OutputFormat chosen;
    const std::size_t colon = request.format.find(':');
    const NamedFormat* container = nullptr;
    if (!request.format.empty()) {
        const std::string name = lowered(request.format.substr(0, colon));
        container = find(kContainers, name);
        if (container == nullptr)
            throw ToolError("--format " + request.format,
                            "unknown container '" + name + "' (known: " + names(kContainers) + ")");
    } else {
        const std::string extension = extensionOf(outPath);
        container = find(kContainers, extension);
        if (container == nullptr)
            chosen.notes.push_back("the input's format: "
                                   + (extension.empty() ? std::string("no extension") : "'." + extension + "'")
                                   + " names no container");
    }

    int encoding = 0;
    std::string encodingArgument;
    if (colon != std::string::npos) {
        const std::string name = lowered(request.format.substr(colon + 1));
        const NamedFormat* named = find(kEncodings, name);
        if (named == nullptr)
            throw ToolError("--format " + request.format,
                            "unknown encoding '" + name + "' (known: " + names(kEncodings) + ")");
        encoding = named->format;
        encodingArgument = "--format " + request.format;
    }
    if (!request.bits.empty()) {
        const NamedFormat* named = find(kBits, lowered(request.bits));
        if (named == nullptr)
            throw ToolError("--bits " + request.bits, "is not one of 16, 24, 32, float, double");
        if (encoding != 0 && encoding != named->format)
            throw ToolError("--bits " + request.bits, "disagrees with --format " + request.format);
        encoding = named->format;
        encodingArgument = "--bits " + request.bits;
    }

    const int major = container != nullptr ? container->format : input.format & SF_FORMAT_TYPEMASK;
    const std::string subject = request.format.empty() ? outPath : "--format " + request.format;
    if (encoding != 0) {
        chosen.format = major | encoding;
        if (!writable(chosen.format, input))
            throw ToolError(subject, containerName(major) + " cannot hold " + encodingName(encoding) + " samples ("
                                         + encodingArgument + ")");
    } else if (container == nullptr) {
        chosen.format = input.format;
    } else if (lossy(container->format)) {
        chosen.format = container->format | container->usualEncoding;
    } else {
        chosen.format = major | (input.format & SF_FORMAT_SUBMASK);
        if (!writable(chosen.format, input) || !integerOrFloat(input.format)) {
            chosen.format = major | container->usualEncoding;
            chosen.notes.push_back(encodingName(chosen.format) + ": " + containerName(major)
                                   + " cannot hold the input's " + encodingName(input.format) + " samples");
        }
    }
    if (!writable(chosen.format, input))
        throw ToolError(subject, "libsndfile cannot write " + containerName(chosen.format) + ", "
                                     + encodingName(chosen.format) + " for " + std::to_string(input.channels)
                                     + " channels at " + std::to_string(input.sampleRate) + " Hz");
    fitLength(chosen, input, outPath);
    return chosen;
}

bool streams(int format)
{
    for (int container : kStreamingContainers)
        if ((format & SF_FORMAT_TYPEMASK) == container)
            return true;
    return false;
}

std::string streamingContainers()
{
    return "au, flac, ogg, opus, raw, mp3";
}

int integerBits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

bool floatEncoding(int format)
{
    const int encoding = format & SF_FORMAT_SUBMASK;
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

std::string describeFormat(int format)
{
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    SF_FORMAT_INFO minor{};
    minor.format = format & SF_FORMAT_SUBMASK;
    std::string text = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name != nullptr
                           ? major.name
                           : "unknown container";
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name != nullptr)
        text += std::string(", ") + minor.name;
    return text;
}

std::string tagName(int id)
{
    switch (id) {
    case SF_STR_TITLE:
        return "title";
    case SF_STR_COPYRIGHT:
        return "copyright";
    case SF_STR_SOFTWARE:
        return "software";
    case SF_STR_ARTIST:
        return "artist";
    case SF_STR_COMMENT:
        return "comment";
    case SF_STR_DATE:
        return "date";
    case SF_STR_ALBUM:
        return "album";
    case SF_STR_LICENSE:
        return "license";
    case SF_STR_TRACKNUMBER:
        return "track";
    case SF_STR_GENRE:
        return "genre";
    default:
        return "tag " + std::to_string(id);
    }
}

} // namespace ostrelline::tool
