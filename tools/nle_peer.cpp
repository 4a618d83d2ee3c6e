// zentrel-nle-peer: the export plug-in's side of the editing-application bridge, for trying the
// bridge where no editing application exists. It creates the two blocks and two semaphores,
// answers the program's requests from a timeline its options describe (raw frames and raw
// sound made by any tool), logs every request, and can start the program itself.
//
// The objects, as the program expects them (little-endian 32-bit words throughout):
//   (with ZENTREL_BRIDGE_TAG=T set: "/zentrel.<uid>.T.<name>")
//   "/zentrel.<uid>.QVR_PRM_NLE_DATA_MEM"   payloads: word 0 the data size, data after it
//   "/zentrel.<uid>.QVR_PRM_NLE_PARAM_MEM"  requests and replies: word 0 the size (>= 1048)
//   "/zentrel.<uid>.QVR_PRM_NLE_SEM_A"      a sem_t (process-shared) the program posts
//   "/zentrel.<uid>.QVR_PRM_NLE_SEM_B"      a sem_t the peer posts when its reply is ready
// all POSIX shared-memory objects of mode 0600.
#include <algorithm>
#include <cctype>
#include <cerrno>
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

// parse fills this once; afterwards main only replaces a data_size of 0. end_frame is exclusive,
// so the defaults describe end_frame - first_frame = 30 frames, numbered 0 to 29.
struct options {
    int32_t time_scale = 3000;
    int32_t frame_duration = 100;
    int32_t first_frame = 0;
    int32_t end_frame = 30;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;             // bytes per stored row; 0: 4 x width
    std::string frames_file;        // raw BGRA frames, rows top-down, frame after frame
    uint32_t sample_rate = 0;
    int32_t channels = 0;
    std::string samples_file;       // raw signed 16-bit little-endian samples, interleaved
    int32_t events = 0;
    uint32_t data_size = 0;         // 0: enough for one frame or 65536 samples
    uint32_t param_size = 1048;
    std::string log_file;
    int32_t connections = 1;        // 0: serve until killed
    std::string misbehave;
    std::string ready_file;
    std::vector<std::string> run;   // after "--": the program to start once the objects exist
};

options g_opt;
FILE* g_log = nullptr;
// The frames file, mapped: a timeline of minutes is not read into memory first.
const uint8_t* g_frames = nullptr;
size_t g_frames_size = 0;
std::vector<int16_t> g_samples;

// The index counts 32-bit words, not bytes, and the low byte goes first on any host: put(p, 2,
// 1200) writes B0 04 00 00 at bytes 8 to 11. The uint32_t step keeps the shifts well defined for
// negative values.
void put(uint8_t* p, size_t word, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[4 * word + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t get(const uint8_t* p, size_t word)
{
    return static_cast<int32_t>(uint32_t{p[4 * word]} | uint32_t{p[4 * word + 1]} << 8 |
                                uint32_t{p[4 * word + 2]} << 16 | uint32_t{p[4 * word + 3]} << 24);
}

bool is(const char* kind)
{
    return g_opt.misbehave == kind;
}

// Must run before the answer is built, since answers overwrite words of the request in the same
// block. Lines for codes 0, 2 and 6 hold the code and then words 0 to 13, so the code shows twice.
void log_request(const uint8_t* prm, int32_t code)
{
    if (!g_log)
        return;
    std::fprintf(g_log, "%d", code);
    if (code == 0 || code == 2 || code == 6)
        for (size_t w = 0; w < 14; ++w)
            std::fprintf(g_log, " %d", get(prm, w));
    std::fprintf(g_log, "\n");
    std::fflush(g_log);
}

void answer_info(uint8_t* prm, int32_t code)
{
    // Clears words 0 to 6, the request code in word 0 included, so each case sets only the words
    // it has values for and an unknown code is answered with zeros. The caller must have read the
    // code already.
    std::memset(prm, 0, 28);
    const bool video = g_opt.width > 0 && g_opt.height > 0;
    switch (code) {
    case 4:
        put(prm, 0, is("time-scale-0") ? 0 : g_opt.time_scale);
        put(prm, 1, is("frame-duration-0") ? 0 : g_opt.frame_duration);
        put(prm, 3, g_opt.first_frame);
        put(prm, 4, is("end-before-first") ? g_opt.first_frame - 1 : g_opt.end_frame);
        if (is("huge-duration"))
            put(prm, 4, 0x7FFFFFF0);
        break;
    case 1:
        put(prm, 0, g_opt.sample_rate > 0);
        put(prm, 1, static_cast<int32_t>(g_opt.sample_rate));
        put(prm, 2, is("bits-8") ? 8 : 16);
        put(prm, 5, g_opt.channels == 2);
        break;
    case 3:
        put(prm, 0, is("has-video-2") ? 2 : video);
        put(prm, 2, is("width-0") ? 0 : g_opt.width);
        put(prm, 3, g_opt.height);
        break;
    case 7:
        // Compared with zero rather than tested for a positive count, because rich markers are
        // stored as -1.
        put(prm, 0, g_opt.events != 0);
        break;
    default:
        break;
    }
}

int32_t stride()
{
    return g_opt.stride > 0 ? g_opt.stride : 4 * g_opt.width;
}

// The frame `number` of the timeline, bottom-up at offset 0 with the chosen stride.
void answer_frame(uint8_t* prm, const block& data)
{
    const int32_t frames = g_opt.end_frame - g_opt.first_frame;
    // Frames outside the timeline are answered with the nearest one: with first_frame 10 and
    // end_frame 40, frame 12 gives index 2 and frame 50 gives 29. The inner max keeps the upper
    // bound at 0 for an empty timeline, since std::clamp needs its bounds in order.
    const int32_t index = std::clamp(get(prm, 8) - g_opt.first_frame, 0, std::max(frames - 1, 0));
    const size_t frame_bytes = size_t{4} * g_opt.width * g_opt.height;
    const size_t count = frame_bytes ? g_frames_size / frame_bytes : 0;
    // A file shorter than the timeline repeats: with 10 whole frames, index 23 shows frame 3. The
    // division above dropped a trailing partial frame, and without a whole frame source stays
    // null.
    const uint8_t* source = count ? g_frames + frame_bytes * (static_cast<size_t>(index) % count) : nullptr;
    for (int32_t r = 0; r < g_opt.height; ++r) {
        // Turns top-down rows into bottom-up ones: with height 4, file row 0 lands at 3 x stride
        // and row 3 at offset 0. Padding after the 4 x width bytes is not written. Without a
        // source the row is filled with the low byte of the index, so neighbouring frames differ.
        uint8_t* row = data.base + static_cast<size_t>(g_opt.height - 1 - r) * stride();
        if (source)
            std::memcpy(row, source + size_t{4} * g_opt.width * r, size_t{4} * g_opt.width);
        else
            std::memset(row, index & 0xFF, size_t{4} * g_opt.width);
    }
    // Word 2 is where the payload starts in the data block. frame-offset-past names the first byte
    // after the block.
    put(prm, 2, is("frame-offset-past") ? static_cast<int32_t>(data.length) : 0);
    put(prm, 9, is("stride-short") ? 4 * g_opt.width - 4 : is("stride-past") ? 0x40000000 : stride());
}

void answer_audio(uint8_t* prm, const block& data)
{
    // The request asks for one channel: word 5 is the first sample, word 6 how many, word 7 the
    // channel. The answer is that channel alone, packed from offset 0, so stereo takes two
    // requests.
    const int32_t first = get(prm, 5);
    const int32_t count = get(prm, 6);
    const int32_t channel = get(prm, 7);
    const int32_t channels = std::max(g_opt.channels, 1);
    const size_t frames = g_samples.size() / static_cast<size_t>(channels);
    const size_t room = data.length / 2;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < room; ++i) {
        const int64_t at = int64_t{first} + i;
        // Positions before 0 or after the file's end are silence, and the sign is tested before
        // the cast to size_t. A channel number above the last one uses the last, so asking mono
        // sound for channel 1 gets channel 0.
        const int16_t v = at >= 0 && static_cast<size_t>(at) < frames
                              ? g_samples[static_cast<size_t>(at) * channels + std::min(channel, channels - 1)]
                              : 0;
        data.base[2 * i] = static_cast<uint8_t>(v & 0xFF);
        data.base[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    put(prm, 2, is("audio-offset-past") ? static_cast<int32_t>(data.length) - 1 : 0);
}

struct marker {
    int32_t time;
    int32_t duration;
    const char* text;
    const char* chapter;
    const char* url;
    const char* target;
};

// "--events rich" (-1): a chapter with a text and a link, a link without a target, two markers at
// one time, a marker with nothing, a last chapter.
const marker rich_markers[] = {
    {0, 1200, "Hello", "Opening", "http://example.com/a", "frame1"},
    {600, 300, nullptr, nullptr, "http://example.com/b", nullptr},
    {1200, 0, "first at 1200", nullptr, nullptr, nullptr},
    {1200, 0, "second at 1200", nullptr, nullptr, nullptr},
    {1800, 0, nullptr, nullptr, nullptr, nullptr},
    {2400, 0, nullptr, "End", nullptr, nullptr},
};

// Each part is a flag word followed directly by a 256-byte text field. flag_word counts words and
// offset counts bytes: flag 2 is bytes 8 to 11 and its text begins at 12. Longer text is cut to
// 255 bytes plus the terminator. The item must be zeroed beforehand, because a null text writes
// nothing.
void put_text(uint8_t* item, size_t flag_word, size_t offset, const char* text)
{
    if (!text)
        return;
    put(item, flag_word, 1);
    std::snprintf(reinterpret_cast<char*>(item + offset), 256, "%s", text);
}

void answer_rich_event(uint8_t* prm, const block& data, int32_t next)
{
    const int32_t count = static_cast<int32_t>(sizeof rich_markers / sizeof rich_markers[0]);
    if (next >= count) {
        put(prm, 11, -1);
        return;
    }
    const marker& m = rich_markers[next];
    // Removes the previous marker, whose flags and texts would otherwise show through. 1048 bytes
    // is the whole item: the last text field starts at 792 and is 256 long.
    std::memset(data.base, 0, 1048);
    put(data.base, 0, m.time);
    put(data.base, 1, m.duration);
    put_text(data.base, 2, 12, m.text);
    put_text(data.base, 67, 272, m.chapter);
    put_text(data.base, 132, 532, m.url);
    put_text(data.base, 197, 792, m.target);
    put(prm, 2, 0);
    put(prm, 11, next);
}

// Markers one second apart: "Marker N", a chapter on every other one.
void answer_event(uint8_t* prm, const block& data)
{
    // The peer keeps no position of its own: word 11 brings the index of the marker before the
    // wanted one, so -1 asks for marker 0, and the answer puts the new index in the same word.
    const int32_t next = get(prm, 11) + 1;
    if (is("events-repeat")) {
        put(prm, 2, 0);
        put(prm, 11, 0);
        return;
    }
    if (is("events-endless")) {
        put(prm, 2, 0);
        put(prm, 11, next);
        return;
    }
    // Tested before the count check, because next >= -1 would end the rich list at once.
    if (g_opt.events < 0) {
        answer_rich_event(prm, data, next);
        return;
    }
    if (next >= g_opt.events) {
        put(prm, 11, -1);
        return;
    }
    std::memset(data.base, 0, 1048);
    put(data.base, 0, next * 600);
    put(data.base, 2, 1);
    std::snprintf(reinterpret_cast<char*>(data.base + 12), 256, "Marker %d", next + 1);
    // Indexes 0, 1 and 2 give Marker 1 with Chapter 1, Marker 2 without a chapter, and Marker 3
    // with Chapter 2.
    if (next % 2 == 0) {
        put(data.base, 67, 1);
        std::snprintf(reinterpret_cast<char*>(data.base + 272), 256, "Chapter %d", next / 2 + 1);
    }
    put(prm, 2, is("event-offset-past") ? static_cast<int32_t>(data.length) - 100 : 0);
    put(prm, 11, next);
}

bool read_file(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: zentrel-nle-peer [--time-scale N] [--frame-duration N] [--first-frame N] [--end-frame N]\n"
                 "  [--video WxH] [--stride N] [--frames FILE.bgra] [--audio RATE] [--channels 1|2]\n"
                 "  [--samples FILE.s16le] [--events N] [--data-size N] [--param-size N] [--log FILE]\n"
                 "  [--connections N] [--ready FILE] [--misbehave KIND] [-- PROGRAM ARGS...]\n"
                 "misbehaviours: time-scale-0 frame-duration-0 end-before-first huge-duration bits-8\n"
                 "  has-video-2 width-0 frame-offset-past stride-short stride-past audio-offset-past\n"
                 "  event-offset-past size-word-past stop-on-frame die-on-frame no-semaphores events-repeat\n"
                 "  events-endless\n"
                 "--events rich: markers of every kind, two at one time and one with nothing\n");
    std::exit(2);
}

void parse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i)
                g_opt.run.emplace_back(argv[i]);
            break;
        }
        if (i + 1 >= argc)
            usage();
        const char* v = argv[++i];
        if (a == "--time-scale") g_opt.time_scale = std::atoi(v);
        else if (a == "--frame-duration") g_opt.frame_duration = std::atoi(v);
        else if (a == "--first-frame") g_opt.first_frame = std::atoi(v);
        else if (a == "--end-frame") g_opt.end_frame = std::atoi(v);
        else if (a == "--video") { if (std::sscanf(v, "%dx%d", &g_opt.width, &g_opt.height) != 2) usage(); }
        else if (a == "--stride") g_opt.stride = std::atoi(v);
        else if (a == "--frames") g_opt.frames_file = v;
        else if (a == "--audio") g_opt.sample_rate = static_cast<uint32_t>(std::atol(v));
        else if (a == "--channels") g_opt.channels = std::atoi(v);
        else if (a == "--samples") g_opt.samples_file = v;
        else if (a == "--events") g_opt.events = std::string(v) == "rich" ? -1 : std::atoi(v);
        else if (a == "--data-size") g_opt.data_size = static_cast<uint32_t>(std::atol(v));
        else if (a == "--param-size") g_opt.param_size = static_cast<uint32_t>(std::atol(v));
        else if (a == "--log") g_opt.log_file = v;
        else if (a == "--connections") g_opt.connections = std::atoi(v);
        else if (a == "--ready") g_opt.ready_file = v;
        else if (a == "--misbehave") g_opt.misbehave = v;
        else usage();
    }
    // The limit of 32767 keeps 4 x 32767 x 32767 = 4294705156 within the 32-bit data size. A given
    // stride must hold a whole row, which also refuses negative ones; 0 passes as the default.
    if (g_opt.width < 0 || g_opt.height < 0 || g_opt.width > 32767 || g_opt.height > 32767 ||
        (g_opt.stride && g_opt.stride < 4 * g_opt.width))
        usage();
}

}  // namespace

int main(int argc, char** argv)
{
    peer::program = "zentrel-nle-peer";
    parse(argc, argv);
    if (!g_opt.frames_file.empty()) {
        const int fd = open(g_opt.frames_file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0)
            die(g_opt.frames_file.c_str());
        g_frames_size = static_cast<size_t>(st.st_size);
        // mmap refuses a length of 0, so an empty file leaves the pointer null and answer_frame
        // paints its filled rows.
        void* p = g_frames_size ? mmap(nullptr, g_frames_size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
        close(fd);
        if (p == MAP_FAILED)
            die(g_opt.frames_file.c_str());
        g_frames = static_cast<const uint8_t*>(p);
    }
    if (!g_opt.samples_file.empty()) {
        std::vector<uint8_t> bytes;
        if (!read_file(g_opt.samples_file, &bytes))
            die(g_opt.samples_file.c_str());
        g_samples.resize(bytes.size() / 2);
        for (size_t i = 0; i < g_samples.size(); ++i)
            g_samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    // Installed before the first object exists, so a signal during set-up also removes what has
    // been created.
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    if (g_opt.data_size == 0) {
        const uint64_t frame = uint64_t{static_cast<uint32_t>(stride())} * static_cast<uint64_t>(g_opt.height);
        // The block must serve every kind of payload: one frame, 65536 two-byte samples or one
        // 1048-byte marker. A 1920 x 1080 frame takes 8294400 bytes, while without video the
        // 131072 of sound decides.
        g_opt.data_size = static_cast<uint32_t>(std::max<uint64_t>({frame, 131072, 1048}));
    }
    const uint32_t data_word = is("size-word-past") ? g_opt.data_size + 64 : g_opt.data_size;
    const block data = make_shared_block("QVR_PRM_NLE_DATA_MEM", g_opt.data_size, data_word);
    const block prm = make_shared_block("QVR_PRM_NLE_PARAM_MEM", g_opt.param_size, g_opt.param_size);
    // Leaves the blocks in place without semaphores, and does not start the program given after
    // --. SIGTERM or SIGINT ends the wait through on_signal, which removes the blocks.
    if (is("no-semaphores")) {
        if (!g_opt.ready_file.empty())
            std::fclose(std::fopen(g_opt.ready_file.c_str(), "w"));
        pause();
        return 0;
    }
    sem_t* sem_a = make_semaphore("QVR_PRM_NLE_SEM_A");
    sem_t* sem_b = make_semaphore("QVR_PRM_NLE_SEM_B");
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
        const int32_t code = get(prm.base, 0);
        log_request(prm.base, code);
        // The end request gets no reply: sem_b is not posted, and only this code counts towards
        // --connections.
        if (code == 9) {
            ++served;
            continue;
        }
        // _exit skips the normal cleanup, so the names are removed first. sem_b is not posted for
        // this request, which leaves the program waiting on a peer that is gone.
        if (code == 2 && is("die-on-frame")) {
            remove_objects();
            _exit(4);
        }
        // The peer halts here with the request taken; after a SIGCONT it goes on and answers
        // normally.
        if (code == 2 && is("stop-on-frame"))
            raise(SIGSTOP);
        if (code == 0)
            answer_audio(prm.base, data);
        else if (code == 2)
            answer_frame(prm.base, data);
        else if (code == 6)
            answer_event(prm.base, data);
        else
            answer_info(prm.base, code);
        // Posted last, since the program may read both blocks as soon as it wakes.
        sem_post(sem_b);
    }
    int status = 0;
    // Waits before the names go, so the program can still open the objects until it ends. 0 (no
    // program) and -1 (fork failed) are both skipped.
    if (program > 0)
        waitpid(program, &status, 0);
    remove_objects();
    return program > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}
