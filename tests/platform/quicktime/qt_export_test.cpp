// The movie exporters: the registry's search, the settings containers, and files written from
// data procedures, read back with ffmpeg.
#include "movie_fixtures.h"
#include "platform/quicktime/qt_export.h"
#include "platform/toolbox/tb_byte_order.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr tb_ostype spit = qt_movie_export_type;

// A sound source of n seconds of a 16-bit stereo ramp at a rate, one second per request.
struct ramp_source {
    int32_t rate = 8000;
    int32_t seconds = 2;
    int channels = 2;
    std::vector<int16_t> block;
    qt_export_sound_description description;
    int requests = 0;
    int stop_after = -1;  // the progress procedure stops after this many requests

    static int16_t property(void* ref, int32_t, tb_ostype p, void* value)
    {
        auto* s = static_cast<ramp_source*>(ref);
        if (p == tb_fourcc("ssrt")) *static_cast<qt_fixed*>(value) = qt_fixed(s->rate) << 16;
        else if (p == tb_fourcc("sscc")) *static_cast<int16_t*>(value) = int16_t(s->channels);
        else if (p == tb_fourcc("ssss")) *static_cast<int16_t*>(value) = 16;
        else return -50;
        return 0;
    }
    static int16_t data(void* ref, qt_export_get_data_params* p)
    {
        auto* s = static_cast<ramp_source*>(ref);
        const int32_t second = p->requested_time / p->source_time_scale;
        if (second >= s->seconds) return -39;
        ++s->requests;
        s->block.resize(size_t(s->rate) * size_t(s->channels));
        for (int32_t i = 0; i < s->rate; ++i)
            for (int c = 0; c < s->channels; ++c)
                s->block[size_t(i) * size_t(s->channels) + size_t(c)] = sample(second * s->rate + i, c);
        s->description = {tb_fourcc("sowt"), int16_t(s->channels), 16, qt_fixed(s->rate) << 16};
        p->data = s->block.data();
        p->data_size = int32_t(s->block.size() * 2);
        p->actual_sample_count = s->rate;
        p->description = &s->description;
        return 0;
    }
    static int16_t progress(void* ref, int16_t message, qt_fixed)
    {
        auto* s = static_cast<ramp_source*>(ref);
        return message == 1 && s->stop_after >= 0 && s->requests >= s->stop_after ? -39 : 0;
    }
    static int16_t sample(int32_t i, int c) { return int16_t((i * 37 + c * 1000) % 60000 - 30000); }
};

struct exporter {
    qt_component_instance instance = nullptr;
    explicit exporter(const char (&subtype)[5])
    {
        EXPECT_EQ(qt_open_component(spit, tb_fourcc(subtype), 0, &instance), 0);
    }
    ~exporter() { qt_close_component(instance); }
};

int16_t export_ramp(exporter& e, ramp_source& source, const zt::fs::path& file)
{
    EXPECT_EQ(qt_export_add_data_source(e.instance, tb_fourcc("soun"), source.rate, nullptr, ramp_source::property,
                                        ramp_source::data, &source),
              0);
    qt_export_set_progress_proc(e.instance, ramp_source::progress, &source);
    return qt_export_from_procedures_to_file(e.instance, file.c_str());
}

TEST(QtExport, RegistryFindsExportersByDescriptionAndFlags)
{
    const qt_component_description all_files{spit, 0, 0, qt_export_can_export_to_file, qt_export_can_export_to_file};
    EXPECT_EQ(qt_count_components(all_files), 7);
    const qt_component_description procedures{spit, 0, 0, qt_export_from_procedures, qt_export_from_procedures};
    EXPECT_EQ(qt_count_components(procedures), 5);  // the image exporters take a movie
    std::vector<std::string> names;
    for (qt_component_id id = 0; (id = qt_find_next_component(id, all_files)) != 0;) {
        std::string name;
        ASSERT_EQ(qt_get_component_info(id, nullptr, &name, nullptr), 0);
        names.push_back(name);
    }
    EXPECT_EQ(names.front(), "AIFF");
    EXPECT_EQ(names.back(), "PNG");

    const qt_component_id added = qt_register_component({spit, tb_fourcc("MPEG"), tb_fourcc("MPRt"), 16, 0}, "HEURIS MPEG");
    EXPECT_EQ(qt_find_next_component(0, {spit, tb_fourcc("MPEG"), 0, 0, 0}), added);
    qt_component_instance test = nullptr;
    ASSERT_EQ(qt_open_component(spit, tb_fourcc("MPEG"), tb_fourcc("MPRt"), &test), 0);
    tb_ostype extension = 1;
    EXPECT_EQ(qt_export_get_file_name_extension(test, &extension), -32766);
    qt_close_component(test);
    qt_unregister_components();
    EXPECT_FALSE(qt_find_component(spit, tb_fourcc("MPEG"), 0));
    EXPECT_FALSE(qt_find_component(spit, tb_fourcc("AIFF"), tb_fourcc("xxxx")));
}

TEST(QtExport, SettingsContainersHoldOnlyWhatTheEncoderTakes)
{
    exporter aiff("AIFF");
    qt_atom_container c = nullptr;
    ASSERT_EQ(qt_export_get_settings(aiff.instance, &c), 0);
    const qt_atom sound = qt_find_child_by_index(c, 0, tb_fourcc("soun"), 1, nullptr);
    ASSERT_NE(sound, 0);
    EXPECT_EQ(qt_count_children(c, sound, 0), 4);
    // 22,050 Hz through the container reaches the exporter and comes back.
    const qt_atom rate = qt_find_child_by_index(c, sound, tb_fourcc("ssrt"), 1, nullptr);
    uint8_t fixed[4];
    put_be32(fixed, 22050u << 16);
    ASSERT_EQ(qt_set_atom_data(c, rate, 4, fixed), 0);
    ASSERT_EQ(qt_export_set_settings(aiff.instance, c), 0);
    qt_dispose_atom_container(c);
    ASSERT_EQ(qt_export_get_settings(aiff.instance, &c), 0);
    int32_t size = 0;
    uint8_t* data = nullptr;
    ASSERT_EQ(qt_get_atom_data(c, qt_find_child_by_index(c, qt_find_child_by_index(c, 0, tb_fourcc("soun"), 1, nullptr),
                                                         tb_fourcc("ssrt"), 1, nullptr),
                               &size, &data),
              0);
    EXPECT_EQ(get_be32(data), 22050u << 16);
    // An atom of the wrong size is refused and changes nothing.
    qt_atom bad = qt_find_child_by_index(c, qt_find_child_by_index(c, 0, tb_fourcc("soun"), 1, nullptr),
                                         tb_fourcc("sscc"), 1, nullptr);
    ASSERT_EQ(qt_set_atom_data(c, bad, 3, "abc"), 0);
    EXPECT_EQ(qt_export_set_settings(aiff.instance, c), -50);
    qt_dispose_atom_container(c);

    exporter png("PNGf");
    ASSERT_EQ(qt_export_get_settings(png.instance, &c), 0);
    EXPECT_EQ(qt_count_children(c, 0, 0), 1);  // 'vide' alone: PNG takes no setting
    qt_dispose_atom_container(c);
}

// A 16-bit WAVE file holds the source's samples exactly; an 8-bit one within rounding.
TEST(QtExport, SoundFromProceduresEqualsTheSource)
{
    zt::temp_dir dir;
    for (int16_t bits : {16, 8}) {
        SCOPED_TRACE(bits);
        exporter wave("WAVE");
        ramp_source source;
        auto size_property = [](void* ref, int32_t track, tb_ostype p, void* value) -> int16_t {
            if (p == tb_fourcc("ssss")) {
                *static_cast<int16_t*>(value) = *static_cast<int16_t*>(static_cast<ramp_source*>(ref)->block.data());
                return 0;
            }
            return ramp_source::property(ref, track, p, value);
        };
        source.block = {bits};
        ASSERT_EQ(qt_export_add_data_source(wave.instance, tb_fourcc("soun"), source.rate, nullptr, size_property,
                                            ramp_source::data, &source),
                  0);
        const zt::fs::path file = dir / ("out" + std::to_string(bits) + ".wav");
        ASSERT_EQ(qt_export_from_procedures_to_file(wave.instance, file.c_str()), 0);
        std::string decoded;
        ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(file) + " -f s16le -", &decoded), 0);
        ASSERT_EQ(decoded.size(), size_t(source.rate) * 2 * 2 * 2);
        const auto* got = reinterpret_cast<const int16_t*>(decoded.data());
        int worst = 0;
        for (int32_t i = 0; i < source.rate * 2; ++i)
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::abs(got[i * 2 + c] - ramp_source::sample(i, c)));
        EXPECT_LE(worst, bits == 16 ? 0 : 256);
    }
}

// IMA sound goes to the encoder 64 samples a frame, through one frame used again and again: every
// frame, the short last one too, is encoded as ffmpeg encodes the same samples (a frame filled
// while the encoder still held it, or one with the wrong length, would change the sound).
TEST(QtExport, ImaFramesAreEncodedAsFfmpegEncodesTheSameSamples)
{
    zt::temp_dir dir;
    for (const int32_t rate : {22050, 8000}) {  // 44,100 and 16,000 samples: a short last frame, and none
        SCOPED_TRACE(rate);
        exporter aiff("AIFF");
        ramp_source source;
        source.rate = rate;
        auto ima_property = [](void* ref, int32_t track, tb_ostype p, void* value) -> int16_t {
            if (p == tb_fourcc("ssct")) {
                *static_cast<tb_ostype*>(value) = tb_fourcc("ima4");
                return 0;
            }
            return ramp_source::property(ref, track, p, value);
        };
        ASSERT_EQ(qt_export_add_data_source(aiff.instance, tb_fourcc("soun"), source.rate, nullptr, ima_property,
                                            ramp_source::data, &source),
                  0);
        const zt::fs::path ours = dir / ("ours" + std::to_string(rate) + ".aif");
        ASSERT_EQ(qt_export_from_procedures_to_file(aiff.instance, ours.c_str()), 0);

        std::string raw;
        for (int32_t i = 0; i < rate * source.seconds; ++i)
            for (int c = 0; c < 2; ++c) {
                const int16_t v = ramp_source::sample(i, c);
                raw.append(reinterpret_cast<const char*>(&v), 2);
            }
        zt::write_text(dir / "ramp.raw", raw);
        const zt::fs::path theirs = dir / ("theirs" + std::to_string(rate) + ".aif");
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f s16le -ar " + std::to_string(rate) + " -ac 2 -i " + mf::q(dir / "ramp.raw") +
                          " -c:a adpcm_ima_qt " + mf::q(theirs)),
                  0);
        std::string ours_decoded, theirs_decoded;
        ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(ours) + " -f s16le -", &ours_decoded), 0);
        ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(theirs) + " -f s16le -", &theirs_decoded), 0);
        EXPECT_EQ(ours_decoded.size(), size_t((rate * source.seconds + 63) / 64 * 64) * 4);
        EXPECT_TRUE(ours_decoded == theirs_decoded) << ours_decoded.size() << " " << theirs_decoded.size();
    }
}

TEST(QtExport, StopAndWriteErrorsLeaveNoFile)
{
    zt::temp_dir dir;
    {
        exporter aiff("AIFF");
        ramp_source source;
        source.seconds = 5;
        source.stop_after = 2;
        const zt::fs::path file = dir / "stopped.aif";
        EXPECT_EQ(export_ramp(aiff, source, file), -2);
        EXPECT_FALSE(zt::fs::exists(file));
        EXPECT_EQ(source.requests, 2);
    }
    {
        // A file size limit stands in for a full disk: the write fails, the export says so.
        exporter wave("WAVE");
        ramp_source source;
        source.rate = 44100;
        source.seconds = 4;
        const zt::fs::path file = dir / "full.wav";
        void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const int16_t result = export_ramp(wave, source, file);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old);
        EXPECT_NE(result, 0);
        EXPECT_FALSE(zt::fs::exists(file));
    }
}

// The MP3 record's private, copyright and original bits reach every frame header; the mode
// is plain stereo when joint stereo is off.
TEST(QtExport, Mp3RecordReachesTheFrames)
{
    zt::temp_dir dir;
    exporter mp3("Mp3 ");
    qt_atom_container c = nullptr;
    ASSERT_EQ(qt_new_atom_container(&c), 0);
    uint8_t record[28] = {};
    const uint32_t longs[] = {2, 128000, 44100};
    const uint16_t shorts[] = {2, 5, 0, 1, 1, 1, 0, 0};
    for (int i = 0; i < 3; ++i) put_be32(record + 4 * i, longs[i]);
    for (int i = 0; i < 8; ++i) put_be16(record + 12 + 2 * i, shorts[i]);
    ASSERT_EQ(qt_insert_child(c, 0, tb_fourcc("mp3 "), 1, 0, 28, record, nullptr), 0);
    ASSERT_EQ(qt_export_set_settings(mp3.instance, c), 0);
    qt_dispose_atom_container(c);
    ramp_source source;
    source.rate = 44100;
    const zt::fs::path file = dir / "out.mp3";
    ASSERT_EQ(export_ramp(mp3, source, file), 0);
    const std::vector<uint8_t> b = zt::read_file(file);
    int frames = 0;
    for (size_t at = 0; at + 4 < b.size(); ++at) {
        if (b[at] != 0xFF || (b[at + 1] & 0xFE) != 0xFA || (b[at + 2] >> 4) != 9)  // MPEG-1 layer III, 128k
            continue;
        // The muxer's Info frame keeps its own header (its CRC covers it).
        if (std::string(b.begin() + long(at), b.begin() + long(at) + 48).find("Info") != std::string::npos)
            continue;
        ++frames;
        EXPECT_EQ(b[at + 2] & 1, 1);          // private
        EXPECT_EQ((b[at + 3] >> 3) & 1, 1);   // copyright
        EXPECT_EQ((b[at + 3] >> 2) & 1, 0);   // original
        EXPECT_EQ(b[at + 3] >> 6, 0);         // stereo, not joint
        at += 400;
    }
    EXPECT_GE(frames, 70);
    std::string err;
    EXPECT_EQ(zt::run("ffmpeg -v error -i " + mf::q(file) + " -f null - 2>&1", &err), 0);
    EXPECT_EQ(err, "");
}

}  // namespace

namespace {

// DV-sized pictures of smooth ramps as full-range 4:2:0 planes, one a request, each picture's
// luma ramp steeper than the last (so a picture out of its place shows), written into the same
// buffers every time.
struct dv_planes_source {
    static constexpr int32_t width = 720, height = 480;
    static constexpr int count = 5;
    std::vector<uint8_t> y = std::vector<uint8_t>(size_t(width) * height);
    std::vector<uint8_t> u = std::vector<uint8_t>(size_t(width / 2) * height / 2);
    std::vector<uint8_t> v = std::vector<uint8_t>(u.size());
    qt_yuv_planes planes;
    qt_export_image_description description;
    int frames = 0;
    int stop_after = -1;  // the progress procedure stops after this many pictures

    // Luma down the rows and across, from 4 (below the video range, so a missed range
    // conversion shows), its height growing with the picture's number.
    static uint8_t luma(int frame, int32_t r, int32_t c)
    {
        return uint8_t(4 + (c * 150 / width + r * 100 / height) * (6 + frame) / (6 + count));
    }
    void draw(int frame)
    {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c)
                y[size_t(r) * width + size_t(c)] = luma(frame, r, c);
    }

    dv_planes_source()
    {
        // U across, V down.
        for (int32_t r = 0; r < height / 2; ++r)
            for (int32_t c = 0; c < width / 2; ++c) {
                u[size_t(r) * (width / 2) + size_t(c)] = uint8_t(30 + c * 190 / (width / 2));
                v[size_t(r) * (width / 2) + size_t(c)] = uint8_t(225 - r * 190 / (height / 2));
            }
        planes.data[0] = y.data();
        planes.data[1] = u.data();
        planes.data[2] = v.data();
        planes.stride[0] = width;
        planes.stride[1] = planes.stride[2] = width / 2;
        planes.width = width;
        planes.height = height;
        description = {int16_t(width), int16_t(height), width, 32, &planes, qt_yuv_420};
    }
    static int16_t property(void*, int32_t, tb_ostype, void*) { return -50; }
    static int16_t data(void* ref, qt_export_get_data_params* p)
    {
        auto* s = static_cast<dv_planes_source*>(ref);
        if (s->frames == count) return -39;
        s->draw(s->frames++);
        p->data = s->y.data();
        p->data_size = int32_t(s->y.size());
        p->description = &s->description;
        p->desc_type = tb_fourcc("vide");
        p->actual_sample_count = 1;
        p->duration_per_sample = 1001;
        return 0;
    }
    static int16_t progress(void* ref, int16_t message, qt_fixed)
    {
        auto* s = static_cast<dv_planes_source*>(ref);
        return message == 1 && s->stop_after >= 0 && s->frames >= s->stop_after ? -39 : 0;
    }
};

}  // namespace

// Pictures handed to the DV exporter as full-range 4:2:0 planes come back as given once
// decoded and brought back to full range: luma sample for sample, chroma as the 4:1:1 of
// NTSC DV holds it (a smooth ramp loses little), top row first and U and V in their places,
// every picture in its own place although the encoder works on one while the next is made.
TEST(QtExport, DvTakesPlanarPicturesAsTheyAre)
{
    zt::temp_dir dir;
    exporter dv("dvc!");
    dv_planes_source source;
    ASSERT_EQ(qt_export_add_data_source(dv.instance, tb_fourcc("vide"), 30000, nullptr, dv_planes_source::property,
                                        dv_planes_source::data, &source),
              0);
    const zt::fs::path file = dir / "planes.dv";
    ASSERT_EQ(qt_export_from_procedures_to_file(dv.instance, file.c_str()), 0);
    std::string decoded;
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(file) + " -f rawvideo -pix_fmt yuvj420p -", &decoded), 0);
    const size_t picture = source.y.size() + 2 * source.u.size();
    ASSERT_EQ(decoded.size(), size_t(dv_planes_source::count) * picture);
    for (int f = 0; f < dv_planes_source::count; ++f) {
        size_t at = size_t(f) * picture;
        source.draw(f);
        for (const std::vector<uint8_t>* plane : {&source.y, &source.u, &source.v}) {
            double error = 0;
            int worst = 0;
            for (uint8_t value : *plane) {
                const int d = std::abs(int(uint8_t(decoded[at++])) - int(value));
                error += d;
                worst = std::max(worst, d);
            }
            SCOPED_TRACE("frame " + std::to_string(f) + " plane " + std::to_string(plane == &source.y ? 0 : plane == &source.u ? 1 : 2));
            EXPECT_LT(error / double(plane->size()), 1.0);
            EXPECT_LE(worst, 4);
        }
    }
}

// A DV export stopped with a picture still in the encoder's hands ends cleanly and leaves no
// file.
TEST(QtExport, DvStoppedMidwayLeavesNoFile)
{
    zt::temp_dir dir;
    exporter dv("dvc!");
    dv_planes_source source;
    source.stop_after = 2;
    ASSERT_EQ(qt_export_add_data_source(dv.instance, tb_fourcc("vide"), 30000, nullptr, dv_planes_source::property,
                                        dv_planes_source::data, &source),
              0);
    qt_export_set_progress_proc(dv.instance, dv_planes_source::progress, &source);
    const zt::fs::path file = dir / "stopped.dv";
    EXPECT_EQ(qt_export_from_procedures_to_file(dv.instance, file.c_str()), -2);
    EXPECT_FALSE(zt::fs::exists(file));
    EXPECT_EQ(source.frames, 2);
}

}  // namespace TEST_FILE_NAMESPACE
