// zentrel-qtexport-peer: the movie-export component's side of the export channel, for trying
// the channel where no such component exists. It creates the two blocks and two semaphores,
// offers a track list its options describe (pictures from raw files any tool makes, sound, the
// annotation text of an event-stream file, and tracks of other kinds it cannot serve), answers
// the program's requests, logs every request, serves a new connection after each end request,
// and can start the program itself.
//
// The objects, as the program expects them (native, little-endian values throughout):
//   (with ZENTREL_BRIDGE_TAG=T set: "/zentrel.<uid>.T.<name>")
//   "/zentrel.<uid>.ZentrelQTExportparam"  the request and its answer: word 0 the size, then
//                                          code, status, trackIndex, sampleTime, sampleCount,
//                                          sampleDuration, dataSize, media description (86)
//   "/zentrel.<uid>.ZentrelQTExportdata"   what an answer delivers: word 0 the size, data after it
//   "/zentrel.<uid>.ZentrelQTExportsem_a"  a sem_t (process-shared) the program posts per request
//   "/zentrel.<uid>.ZentrelQTExportsem_b"  a sem_t the peer posts when its answer is ready
// all POSIX shared-memory objects of mode 0600.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "peer_objects.h"

namespace {

using namespace peer;

// Packs the first character into the top byte: vide becomes 0x76696465. Each char goes through
// uint8_t so codes above 127 do not sign-extend into the higher bytes, and constexpr lets the
// results serve as case labels in bits_of.
constexpr uint32_t fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// type decides which group of fields is in use; the others keep their zeros, which frame_bytes and
// sound_frames rely on to return 0 for tracks of another kind. add_picture_track and
// add_sound_track check the values before a track joins g_tracks.
struct track {
    uint32_t type = 0;
    // pictures
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixel_format = 0;
    int32_t pixel_bits = 0;
    const uint8_t* pixels = nullptr;  // every frame, rows top-down, no padding (the file, mapped)
    size_t pixel_bytes = 0;
    // sound
    uint32_t rate_16_16 = 0;
    int32_t channels = 0;
    uint32_t sample_format = 0;
    std::vector<int16_t> samples;  // interleaved
    // annotations
    std::string text;
};

// Times of picture tracks count in time_scale units per second: the defaults 600 and 20 give 30
// frames a second. parse insists on at least 1 for both, as answer_picture divides by
// frame_duration.
struct options {
    int32_t time_scale = 600;
    int32_t frame_duration = 20;
    int32_t sound_chunk = 0;  // most frames an answer gives; 0: as many as fit
    int32_t sound_early = 0;  // answers start this many frames before the wanted one
    int32_t text_chunk = 4096;
    uint32_t data_size = 0;
    // Counts the bytes after the size word. The media description ends at byte 28 + 86 = 114,
    // which is the least parse accepts.
    uint32_t param_size = 128;
    std::string log_file;
    std::string ready_file;
    int32_t connections = 1;  // 0: serve until killed
    std::string misbehave;
    std::vector<std::string> run;
};

options g_opt;
// Kept in command-line order, because a track's position here is the trackIndex of the requests.
std::vector<track> g_tracks;
FILE* g_log = nullptr;

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: zentrel-qtexport-peer [TRACK...] [--time-scale N] [--frame-duration N]\n"
                 "  [--sound-chunk N] [--sound-early N] [--text-chunk N] [--data-size N] [--param-size N]\n"
                 "  [--log FILE] [--ready FILE] [--connections N] [--misbehave KIND] [-- PROGRAM ARGS...]\n"
                 "tracks, in list order:\n"
                 "  --vide FILE WxH FORMAT   raw frames in FORMAT: RGBA BGRA ABGR 24BG 2vuy yuvs YVYU\n"
                 "                           (yuvu: a yuvs file, sent with signed chroma), 32 (xRGB), 24 (RGB)\n"
                 "  --grol FILE WxH FORMAT   the same as a graphics-overlay track\n"
                 "  --soun FILE RATE CHANNELS sowt|twos   16-bit little-endian interleaved samples\n"
                 "  --maml FILE              an event-stream file's text\n"
                 "  --other CODE             a track of another kind\n"
                 "misbehaviours: count-over data-small track-fail track-index media-fail height-0 size-not-rows\n"
                 "  size-past rows-short size-differs format-unknown sound-late sound-past sound-long\n"
                 "  sound-channels sound-8bit sound-format text-stuck text-no-zero text-past text-huge rate-65536 channels-3\n"
                 "  stop-on-media die-on-media\n");
    std::exit(2);
}

bool is(const char* kind)
{
    return g_opt.misbehave == kind;
}

void put32(uint8_t* p, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put16(uint8_t* p, size_t offset, int32_t v)
{
    p[offset] = static_cast<uint8_t>(v & 0xFF);
    p[offset + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int32_t get32(const uint8_t* p, size_t offset)
{
    return static_cast<int32_t>(uint32_t{p[offset]} | uint32_t{p[offset + 1]} << 8 | uint32_t{p[offset + 2]} << 16 |
                                uint32_t{p[offset + 3]} << 24);
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        die(path.c_str());
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        die(path.c_str());
    std::fclose(f);
    return bytes;
}

// Returns 0 for a format the peer does not know, which add_picture_track turns into a usage error.
// The 4:2:2 formats count 16 bits because two pixels share their chroma: two Y, one U and one V
// make 4 bytes.
int32_t bits_of(uint32_t format)
{
    switch (format) {
    case fourcc("RGBA"): case fourcc("BGRA"): case fourcc("ABGR"): case 32: return 32;
    case fourcc("24BG"): case 24: return 24;
    case fourcc("2vuy"): case fourcc("yuvs"): case fourcc("YVYU"): case fourcc("yuvu"): return 16;
    default: return 0;
    }
}

// 32 and 24 are codes by number; any other name must be four characters long and is packed as it
// stands. Its meaning is not checked here, so callers test the result where only some formats will
// do.
uint32_t format_code(const std::string& name)
{
    if (name == "32" || name == "24")
        return static_cast<uint32_t>(std::stoi(name));
    if (name.size() != 4)
        usage();
    return fourcc({name[0], name[1], name[2], name[3], 0});
}

void add_picture_track(uint32_t type, const std::string& file, const std::string& size, const std::string& format)
{
    track t;
    t.type = type;
    if (std::sscanf(size.c_str(), "%dx%d", &t.width, &t.height) != 2 || t.width < 1 || t.height < 1 ||
        t.width > 32767 || t.height > 32767)
        usage();
    t.pixel_format = format_code(format);
    t.pixel_bits = bits_of(t.pixel_format);
    if (t.pixel_bits == 0)
        usage();
    // Mapped, not read: minutes of pictures are not copied into memory first. A private mapping
    // takes the signed-chroma change below without touching the file.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        die(file.c_str());
    t.pixel_bytes = static_cast<size_t>(st.st_size);
    // mmap refuses a length of 0. An empty file leaves pixels null and makes frame_count return 0,
    // which answer_picture checks before copying.
    if (t.pixel_bytes) {
        void* p = mmap(nullptr, t.pixel_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            die(file.c_str());
        // In yuvs the order is Y U Y V, so chroma is every odd byte. The subtraction wraps in 8
        // bits: the neutral 128 becomes 0, and 100 becomes 228, which is -28 when read as signed.
        auto* bytes = static_cast<uint8_t*>(p);
        // Signed chroma: the bytes of a yuvs file, each U and V moved by 128.
        if (t.pixel_format == fourcc("yuvu"))
            for (size_t i = 1; i < t.pixel_bytes; i += 2)
                bytes[i] = static_cast<uint8_t>(bytes[i] - 128);
        t.pixels = bytes;
    }
    close(fd);
    g_tracks.push_back(std::move(t));
}

void add_sound_track(const std::string& file, const std::string& rate, const std::string& channels,
                     const std::string& format)
{
    track t;
    t.type = fourcc("soun");
    // The rate is 16.16 fixed point: 44100 becomes 2890137600, which fits uint32_t but not
    // int32_t.
    t.rate_16_16 = static_cast<uint32_t>(std::llround(std::atof(rate.c_str()) * 65536.0));
    t.channels = std::atoi(channels.c_str());
    t.sample_format = format_code(format);
    // At least one channel keeps the later divisions by channels away from zero. sowt and twos
    // differ only in the byte order of the answer; the file is little-endian for both.
    if (t.channels < 1 || t.channels > 8 || (t.sample_format != fourcc("sowt") && t.sample_format != fourcc("twos")))
        usage();
    const std::vector<uint8_t> bytes = read_file(file);
    t.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < t.samples.size(); ++i)
        t.samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    g_tracks.push_back(std::move(t));
}

void parse(int argc, char** argv)
{
    auto need = [&](int i, int n) {
        if (i + n >= argc)
            usage();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i)
                g_opt.run.emplace_back(argv[i]);
            break;
        }
        // Track options come first because they take three or four values, while the options below
        // take exactly one.
        if (a == "--vide" || a == "--grol") {
            need(i, 3);
            add_picture_track(a == "--vide" ? fourcc("vide") : fourcc("GROL"), argv[i + 1], argv[i + 2], argv[i + 3]);
            i += 3;
            continue;
        }
        if (a == "--soun") {
            need(i, 4);
            add_sound_track(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]);
            i += 4;
            continue;
        }
        need(i, 1);
        const char* v = argv[++i];
        if (a == "--maml") {
            track t;
            t.type = fourcc("MAML");
            const std::vector<uint8_t> bytes = read_file(v);
            t.text.assign(bytes.begin(), bytes.end());
            g_tracks.push_back(std::move(t));
        } else if (a == "--other") {
            track t;
            t.type = format_code(v);
            g_tracks.push_back(std::move(t));
        } else if (a == "--time-scale") g_opt.time_scale = std::atoi(v);
        else if (a == "--frame-duration") g_opt.frame_duration = std::atoi(v);
        else if (a == "--sound-chunk") g_opt.sound_chunk = std::atoi(v);
        else if (a == "--sound-early") g_opt.sound_early = std::atoi(v);
        else if (a == "--text-chunk") g_opt.text_chunk = std::atoi(v);
        else if (a == "--data-size") g_opt.data_size = static_cast<uint32_t>(std::atol(v));
        else if (a == "--param-size") g_opt.param_size = static_cast<uint32_t>(std::atol(v));
        else if (a == "--log") g_opt.log_file = v;
        else if (a == "--ready") g_opt.ready_file = v;
        else if (a == "--connections") g_opt.connections = std::atoi(v);
        else if (a == "--misbehave") g_opt.misbehave = v;
        else usage();
    }
    if (g_opt.time_scale < 1 || g_opt.frame_duration < 1 || g_opt.text_chunk < 1 || g_opt.param_size < 114)
        usage();
}

size_t frame_bytes(const track& t)
{
    // 640 x 480 at 24 bits gives 640 x 3 x 480 = 921600. Frames lie packed in the file, so this is
    // also the distance between two of them.
    return size_t(t.width) * size_t(t.pixel_bits / 8) * size_t(t.height);
}

int32_t frame_count(const track& t)
{
    const size_t bytes = frame_bytes(t);
    return bytes ? static_cast<int32_t>(t.pixel_bytes / bytes) : 0;
}

int32_t sound_frames(const track& t)
{
    return t.channels ? static_cast<int32_t>(t.samples.size() / size_t(t.channels)) : 0;
}

// The track description record at the start of the data block.
void answer_track(uint8_t* prm, const block& data)
{
    const int32_t index = get32(prm, 8);
    // The sign is tested before the cast, which would turn -1 into a huge number. Status 1 refuses
    // the request and leaves the data block as it was.
    if (is("track-fail") || index < 0 || size_t(index) >= g_tracks.size()) {
        put32(prm, 4, 1);
        return;
    }
    const track& t = g_tracks[size_t(index)];
    // Clears the record first, so fields that this kind of track does not set read as zero instead
    // of showing an earlier answer.
    std::memset(data.base, 0, 124);
    put32(data.base, 4, static_cast<uint32_t>(is("track-index") ? index + 1 : index));
    put32(data.base, 20, t.type);
    if (t.type == fourcc("vide") || t.type == fourcc("GROL")) {
        put32(data.base, 8, static_cast<uint32_t>(g_opt.time_scale));
        put32(data.base, 12, static_cast<uint32_t>(frame_count(t) * g_opt.frame_duration));
        put32(data.base, 28, t.pixel_format);
        put16(data.base, 56, t.width);
        put16(data.base, 58, t.height);
    } else if (t.type == fourcc("soun")) {
        // Adding half before the shift rounds to whole hertz: 22050.5 becomes 22051. For sound
        // this is the time scale, so the duration at byte 12 is simply the number of sample
        // frames. A rate that rounds to 0 is sent as 1.
        const uint32_t hertz = (t.rate_16_16 + 0x8000) >> 16;
        put32(data.base, 8, hertz ? hertz : 1);
        put32(data.base, 12, static_cast<uint32_t>(sound_frames(t)));
        put32(data.base, 28, t.sample_format);
        put16(data.base, 48, is("channels-3") ? 3 : t.channels);
        put16(data.base, 50, 16);
        put32(data.base, 56, is("rate-65536") ? 0xFFFF8000u : t.rate_16_16);
    } else {
        put32(data.base, 8, 600);
    }
    put32(prm, 4, 0);
}

void answer_movie(uint8_t* prm, const block& data)
{
    put32(data.base, 0, static_cast<uint32_t>(is("count-over") ? 257 : int32_t(g_tracks.size())));
    // Filler after the count, the pattern 3, 10, 17 and so on modulo 256. The length check matters
    // with data-small: its 200 bytes end the loop after 196.
    for (size_t i = 0; i < 264 && 4 + i < data.length; ++i)
        data.base[4 + i] = static_cast<uint8_t>(i * 7 + 3);
    put32(prm, 4, 0);
}

void answer_picture(uint8_t* prm, const block& data, const track& t)
{
    const int32_t count = frame_count(t);
    // Turns a time into a frame number: with a duration of 20, time 50 falls in frame 2. Times
    // outside the track give the first or last frame, and the inner max keeps the bounds in order
    // when there are no frames.
    const int32_t index = std::clamp(get32(prm, 12) / g_opt.frame_duration, 0, std::max(count - 1, 0));
    const size_t bytes = frame_bytes(t);
    const int32_t row = t.width * (t.pixel_bits / 8);
    if (bytes > data.length) {
        put32(prm, 4, 1);
        return;
    }
    if (count > 0)
        std::memcpy(data.base, t.pixels + bytes * size_t(index), bytes);
    put32(prm, 4, 0);
    // Reports the start of the delivered frame, not the time asked for: a request for 50 is
    // answered with 40 and a duration of 20.
    put32(prm, 12, static_cast<uint32_t>(index * g_opt.frame_duration));
    put32(prm, 20, static_cast<uint32_t>(g_opt.frame_duration));
    int32_t data_size = static_cast<int32_t>(bytes);
    // The normal size is a multiple of the height. One byte more breaks that for any height above
    // 1, size-past claims more than the block holds, and rows-short claims rows 4 bytes shorter
    // than the pixels need.
    if (is("size-not-rows")) data_size += 1;
    if (is("size-past")) data_size = static_cast<int32_t>(data.length) + t.height * 4;
    if (is("rows-short")) data_size = (row - 4) * t.height;
    put32(prm, 24, static_cast<uint32_t>(data_size));
    // The media description fills bytes 28 to 113. It is cleared first so that nothing an earlier
    // sound answer left there remains.
    std::memset(prm + 28, 0, 86);
    put32(prm, 32, is("format-unknown") ? fourcc("abcd") : t.pixel_format);
    put16(prm, 60, is("size-differs") ? t.width - 2 : t.width);
    put16(prm, 62, is("height-0") ? 0 : t.height);
}

void answer_sound(uint8_t* prm, const block& data, const track& t)
{
    const int32_t wanted = get32(prm, 12);
    const int32_t count = get32(prm, 16);
    const int32_t total = sound_frames(t);
    // Status 2 with a count of 0 marks the end of the sound, unlike status 1, which refuses a
    // request. A count of 0 or less is answered the same way.
    if (wanted >= total || count <= 0) {
        put32(prm, 4, 2);
        put32(prm, 16, 0);
        return;
    }
    const int32_t first = std::max(0, wanted - g_opt.sound_early);
    const int32_t room = static_cast<int32_t>(data.length / (2 * size_t(t.channels)));
    // The wanted end stays fixed when the answer starts early: wanted 1000, count 500 and
    // sound_early 100 give 600 frames from 900. The track's end and the block's room can shorten
    // this; 1 MiB of 16-bit stereo holds 262144 frames.
    int32_t n = std::min({wanted + count - first, total - first, room});
    if (is("sound-long"))
        n = std::min(total - first, room);
    if (g_opt.sound_chunk > 0)
        n = std::min(n, g_opt.sound_chunk);
    const int16_t* from = t.samples.data() + size_t(first) * t.channels;
    if (t.sample_format == fourcc("twos")) {
        for (int32_t i = 0; i < n * t.channels; ++i) {
            const auto v = static_cast<uint16_t>(from[i]);
            data.base[2 * i] = static_cast<uint8_t>(v >> 8);
            data.base[2 * i + 1] = static_cast<uint8_t>(v & 0xFF);
        }
    } else {
        std::memcpy(data.base, from, size_t(n) * t.channels * 2);  // this machine is little-endian
    }
    put32(prm, 4, 0);
    // The program learns the true start from here, since sound_early can move it before the wanted
    // frame. sound-late claims a start 5 frames after the wanted one.
    put32(prm, 12, static_cast<uint32_t>(is("sound-late") ? wanted + 5 : first));
    put32(prm, 16, static_cast<uint32_t>(is("sound-past") ? room + 10 : n));
    std::memset(prm + 28, 0, 86);
    put32(prm, 32, is("sound-format") ? fourcc("raw ") : t.sample_format);
    put16(prm, 52, is("sound-channels") ? t.channels + 1 : t.channels);
    put16(prm, 54, is("sound-8bit") ? 8 : 16);
}

void answer_text(uint8_t* prm, const block& data, const track& t)
{
    const int32_t offset = get32(prm, 12);
    const int32_t total = static_cast<int32_t>(t.text.size());
    // An offset equal to the length is allowed and gives an empty chunk with its zero byte; a
    // negative offset or one past the end is refused.
    if (offset < 0 || offset > total) {
        put32(prm, 4, 1);
        return;
    }
    // One byte of the block is held back for the terminator. With a text of 10000 bytes and the
    // default chunk of 4096, the answers carry 4096, 4096 and 1808 bytes.
    const int32_t chunk = std::min({g_opt.text_chunk, total - offset, static_cast<int32_t>(data.length) - 1});
    std::memcpy(data.base, t.text.data() + offset, size_t(chunk));
    data.base[chunk] = 0;
    if (is("text-no-zero"))
        std::memset(data.base, 'x', data.length);
    put32(prm, 4, 0);
    put32(prm, 12, static_cast<uint32_t>(offset));
    // Bytes delivered, without the terminator; adding them to the offset gives the next position.
    // text-stuck sends 0, so that sum does not move.
    put32(prm, 16, static_cast<uint32_t>(is("text-stuck") ? 0 : chunk));
    // The size reported is that of the whole text, not of this chunk. text-past makes it 10 less,
    // so the chunks together run beyond it.
    int32_t size = total;
    if (is("text-past")) size = total - 10;
    if (is("text-huge")) size = 17 * 1024 * 1024;
    put32(prm, 24, static_cast<uint32_t>(size));
}

void answer_media(uint8_t* prm, const block& data)
{
    const int32_t index = get32(prm, 8);
    if (is("media-fail") || index < 0 || size_t(index) >= g_tracks.size()) {
        put32(prm, 4, 1);
        return;
    }
    const track& t = g_tracks[size_t(index)];
    if (t.type == fourcc("vide") || t.type == fourcc("GROL"))
        answer_picture(prm, data, t);
    else if (t.type == fourcc("soun"))
        answer_sound(prm, data, t);
    else if (t.type == fourcc("MAML"))
        answer_text(prm, data, t);
    else
        put32(prm, 4, 1);
}

// Called before the answer, because the answer functions overwrite the time and count it prints. A
// media request for track 0 at time 40 with count 1 is logged as 2 0 40 1.
void log_request(const uint8_t* prm, int32_t code)
{
    if (!g_log)
        return;
    if (code == 0 || code == 3)
        std::fprintf(g_log, "%d\n", code);
    else if (code == 1)
        std::fprintf(g_log, "1 %d\n", get32(prm, 8));
    else
        std::fprintf(g_log, "%d %d %d %d\n", code, get32(prm, 8), get32(prm, 12), get32(prm, 16));
    std::fflush(g_log);
}

uint32_t default_data_size()
{
    // At least 1 MiB, more when one frame of a picture track is larger. Sound and text do not
    // raise it, since their answers are cut to the block.
    size_t size = 1 << 20;
    for (const track& t : g_tracks)
        size = std::max(size, frame_bytes(t));
    return static_cast<uint32_t>(size);
}

}  // namespace

int main(int argc, char** argv)
{
    peer::program = "zentrel-qtexport-peer";
    // Set before any object is created, because object_path puts it before each name.
    peer::prefix = "ZentrelQTExport";
    parse(argc, argv);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    // After parse, since the size depends on the tracks. data-small comes later and overrides even
    // a given --data-size; its 200 bytes still hold the 124-byte track record.
    if (g_opt.data_size == 0)
        g_opt.data_size = default_data_size();
    if (is("data-small"))
        g_opt.data_size = 200;
    const block prm = make_shared_block("param", g_opt.param_size, g_opt.param_size);
    const block data = make_shared_block("data", g_opt.data_size, g_opt.data_size);
    sem_t* sem_a = make_semaphore("sem_a");
    sem_t* sem_b = make_semaphore("sem_b");
    if (!g_opt.log_file.empty())
        g_log = std::fopen(g_opt.log_file.c_str(), "w");
    if (!g_opt.ready_file.empty())
        std::fclose(std::fopen(g_opt.ready_file.c_str(), "w"));
    const pid_t program = start_program(g_opt.run);

    int32_t served = 0;
    while (g_opt.connections == 0 || served < g_opt.connections) {
        if (sem_wait(sem_a) != 0) {
            if (errno == EINTR)
                continue;
            die("sem_wait");
        }
        const int32_t code = get32(prm.base, 0);
        log_request(prm.base, code);
        // An end request is counted but not answered; the loop then waits for the next connection
        // on the same objects, or stops after --connections of them.
        if (code == 3) {
            ++served;
            continue;
        }
        if (code == 2 && is("die-on-media")) {
            remove_objects();
            _exit(4);
        }
        if (code == 2 && is("stop-on-media"))
            raise(SIGSTOP);
        if (code == 0)
            answer_movie(prm.base, data);
        else if (code == 1)
            answer_track(prm.base, data);
        else if (code == 2)
            answer_media(prm.base, data);
        else
            put32(prm.base, 4, 1);
        // Posted after the answer is complete, because the program may read the blocks as soon as
        // it wakes. Unknown codes also get here, with status 1, so the program is not left
        // waiting.
        sem_post(sem_b);
    }
    int status = 0;
    if (program > 0)
        waitpid(program, &status, 0);
    // The names go only after the started program has ended, so it can open them at any time
    // before.
    remove_objects();
    return program > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}
