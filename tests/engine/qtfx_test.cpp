// QuickTime video effects: parameter containers from stored settings read only after their
// check, the installed-effects table and slot names, the effect track written over a real
// movie's video track for a test-registered effect, and the refusal at preflight of effects
// this system does not have.
#include "base/error_hook.h"
#include "engine/quicktime/qtfx.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_effects.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct report {
    int16_t code;
    std::string text;
};
std::vector<report> g_reports;

// A parameter container built atom by atom: {type, data} at the root.
tb_handle container_of(const std::vector<std::pair<tb_ostype, std::string>>& atoms)
{
    tb_handle h = nullptr;
    EXPECT_EQ(qt_new_atom_container(&h), 0);
    for (const auto& [type, data] : atoms)
        EXPECT_EQ(qt_insert_child(h, qt_atom_root, type, 0, 0, int32_t(data.size()), data.data(), nullptr), 0);
    return h;
}

std::string be(uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return {b, 4};
}

std::vector<uint8_t> bytes_of(tb_handle h)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return {p, p + tb_get_handle_size(h)};
}

uint32_t code_of(const char* type)
{
    return uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 | uint32_t(uint8_t(type[2])) << 8 |
           uint8_t(type[3]);
}

// Where the atom path (each a child of the one before) starts in a movie file's bytes; the
// atom's body follows 8 bytes further. npos when absent.
size_t find_atom(const std::vector<uint8_t>& file, const std::vector<const char*>& path, size_t from = 0,
                 size_t to = std::string::npos)
{
    to = std::min(to, file.size());
    size_t at = from;
    for (size_t level = 0; level < path.size(); ++level) {
        bool found = false;
        while (at + 8 <= to) {
            // A size of 1: the 64-bit size follows the type (the work file's data atom).
            const uint64_t size = get_be32(&file[at]) == 1 && at + 16 <= to ? get_be64(&file[at + 8]) : get_be32(&file[at]);
            if (size < 8 || at + size > to) return std::string::npos;
            if (get_be32(&file[at + 4]) == code_of(path[level])) {
                found = true;
                break;
            }
            at += size;
        }
        if (!found) return std::string::npos;
        if (level + 1 < path.size()) {
            to = at + get_be32(&file[at]);
            at += 8;
        }
    }
    return at;
}

class qtfx_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        error_hook_install([](int16_t code, const char* text) { g_reports.push_back({code, text}); }, nullptr);
        qt_effect_unregister_all();
        settings_reset_current();
        g_settings_process = g_settings_current;
        ASSERT_EQ(qtfx_init(), 0);
    }
    void TearDown() override
    {
        qtfx_shutdown();
        qt_effect_unregister_all();
        error_hook_install(nullptr, nullptr);
        g_settings_process.dispose_handles();
        g_settings_current.dispose_handles();
    }

    // Slot n of the job: enabled, of the kind, its container naming the effect.
    static void job_slot(int n, uint8_t kind, tb_ostype effect)
    {
        settings_record& s = g_settings_process;
        settings_option_set(settings_sel_process, 4, 8, 1);
        s.video_process_quicktime_effects_enabled[n] = 1;
        s.video_process_quicktime_effects_type[n] = kind;
        s.handles[settings_h_effect1 + n] = container_of({{tb_fourcc("what"), be(effect)}, {tb_fourcc("ppar"), "xy"}});
    }

    zt::temp_dir dir;
};

}  // namespace

// 'what' names the effect; the last one of 4 bytes or more counts, a shorter one is never
// read; 'srcs' likewise; a damaged container is refused before any atom is read.
TEST_F(qtfx_test, parameter_containers_are_checked_before_they_are_read)
{
    const struct {
        const char* what;
        std::vector<std::pair<tb_ostype, std::string>> atoms;
        int16_t rc;
        uint32_t type;
    } rows[] = {
        {"one effect", {{tb_fourcc("what"), be(tb_fourcc("blur"))}}, 0, tb_fourcc("blur")},
        {"none named", {{tb_fourcc("ppar"), "abcd"}}, 0, 0},
        {"the last wins", {{tb_fourcc("what"), be(tb_fourcc("blur"))}, {tb_fourcc("what"), be(tb_fourcc("fire"))}}, 0,
         tb_fourcc("fire")},
        {"a short one is passed over", {{tb_fourcc("what"), be(tb_fourcc("blur"))}, {tb_fourcc("what"), "fi"}}, 0,
         tb_fourcc("blur")},
        {"empty", {{tb_fourcc("what"), ""}}, 0, 0},
    };
    for (const auto& r : rows) {
        tb_handle h = container_of(r.atoms);
        uint32_t type = 0xDEADBEEF;
        EXPECT_EQ(qtfx_get_effect_type(h, &type), r.rc) << r.what;
        EXPECT_EQ(type, r.type) << r.what;
        qt_dispose_atom_container(h);
    }
    // Damage: the root claims more than the block holds; the answer is the check's.
    tb_handle h = container_of({{tb_fourcc("what"), be(tb_fourcc("blur"))}});
    put_be32(reinterpret_cast<uint8_t*>(*h) + 12, 4000);
    uint32_t type = 7;
    EXPECT_EQ(qtfx_get_effect_type(h, &type), qt_err_invalid_atom_container);
    EXPECT_EQ(type, 7u);
    qt_dispose_atom_container(h);
    EXPECT_EQ(qtfx_get_effect_type(nullptr, &type), -50);

    tb_handle d = container_of({{tb_fourcc("srcs"), be(1)}, {tb_fourcc("srcs"), be(2)}, {tb_fourcc("srcs"), "\x03"}});
    int32_t count = -1;
    EXPECT_EQ(qtfx_count_sources(d, &count), 0);
    EXPECT_EQ(count, 2);
    qt_dispose_atom_container(d);
}

// The table lists installed effects only: none on this system, so a slot naming 'blur' is
// named after its code and answers -8961, and a slot naming nothing is "None". Registered
// effects get their sources from the known Apple effects or, for others, from the last
// 'srcs' of their parameter description.
TEST_F(qtfx_test, effects_table_and_slot_names)
{
    EXPECT_TRUE(qtfx_effects_table().empty());
    g_qtfx_slots[0].effect_type = 0;
    EXPECT_EQ(qtfx_make_effect_description(0), 0);
    EXPECT_EQ(g_qtfx_slots[0].name, "None");
    g_qtfx_slots[1].effect_type = tb_fourcc("blur");
    EXPECT_EQ(qtfx_make_effect_description(1), qt_err_no_codec);
    EXPECT_EQ(g_qtfx_slots[1].name, "'blur'");

    tb_handle description = container_of({{tb_fourcc("srcs"), be(1)}, {tb_fourcc("srcs"), be(2)}});
    qt_effect_register({tb_fourcc("blur"), tb_fourcc("appl"), "Blur", {}});
    qt_effect_register({tb_fourcc("fire"), tb_fourcc("appl"), "Fire", {}});
    qt_effect_register({tb_fourcc("slid"), tb_fourcc("appl"), "Slide", {}});
    qt_effect_register({tb_fourcc("wipe"), tb_fourcc("TEST"), "Wipe", bytes_of(description)});
    qt_effect_register({tb_fourcc("odd "), tb_fourcc("TEST"), "Odd", {}});
    qt_dispose_atom_container(description);
    ASSERT_EQ(qtfx_build_effects_table(), 0);
    const std::vector<qtfx_effect_entry>& t = qtfx_effects_table();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].sources, 1u);
    EXPECT_EQ(t[1].sources, 0u);
    EXPECT_EQ(t[2].sources, 2u);
    EXPECT_EQ(t[3].effect_type, tb_fourcc("wipe"));
    EXPECT_EQ(t[3].sources, 2u);
    EXPECT_EQ(t[4].effect_type, 0u);  // nothing to examine: {0, 0}
    EXPECT_EQ(qtfx_make_effect_description(1), 0);
    EXPECT_EQ(g_qtfx_slots[1].name, "Blur");
    EXPECT_EQ(g_qtfx_slots[1].manufacturer, tb_fourcc("appl"));
    EXPECT_EQ(g_qtfx_slots[1].sources, 1);

    EXPECT_EQ(qtfx_make_image_description(0, 0, 240, 320, 2), -1);
    ASSERT_EQ(qtfx_make_image_description(tb_fourcc("blur"), tb_fourcc("appl"), 240, 320, 2), 0);
    const std::vector<uint8_t>& d = g_qtfx_slots[2].image_desc;
    ASSERT_EQ(d.size(), 86u);
    EXPECT_EQ(get_be32(&d[0]), 86u);
    EXPECT_EQ(get_be32(&d[4]), tb_fourcc("blur"));
    EXPECT_EQ(get_be32(&d[20]), tb_fourcc("appl"));
    EXPECT_EQ(get_be32(&d[24]), 0x300u);
    EXPECT_EQ(get_be32(&d[28]), 0x300u);
    EXPECT_EQ(get_be16(&d[32]), 320u);
    EXPECT_EQ(get_be16(&d[34]), 240u);
    EXPECT_EQ(get_be32(&d[36]), 72u << 16);
    EXPECT_EQ(get_be16(&d[48]), 1u);
    EXPECT_EQ(get_be16(&d[82]), 32u);
    EXPECT_EQ(get_be16(&d[84]), 0xFFFFu);
}

// Over a 320 x 240 video track of 10 seconds, a registered blur (one source) makes a second
// 320 x 240 track named "Effect" holding one 10-second sample (the slot's parameters, bytes
// unchanged), an 'ssrc' reference to the video track and an input map naming it 'srcA'; a
// registered fire (a generator) draws in straight alpha over white without an input map.
TEST_F(qtfx_test, effect_tracks_over_a_real_video_track)
{
    qt_effect_register({tb_fourcc("blur"), tb_fourcc("appl"), "Blur", {}});
    qt_effect_register({tb_fourcc("fire"), tb_fourcc("appl"), "Fire", {}});
    ASSERT_EQ(qtfx_build_effects_table(), 0);
    for (const tb_ostype effect : {tb_fourcc("blur"), tb_fourcc("fire")}) {
        SCOPED_TRACE(effect == tb_fourcc("blur") ? "blur" : "fire");
        const zt::fs::path work = dir / "effect.mov";
        qt_out_movie movie = nullptr;
        ASSERT_EQ(qt_create_out_movie(work.c_str(), 600, &movie), 0);
        qt_out_track video = qt_new_out_track(movie, 320 << 16, 240 << 16, 0);
        ASSERT_EQ(qt_new_out_track_media(video, tb_fourcc("vide"), 30), 0);
        qt_image_sequence seq = nullptr;
        ASSERT_EQ(qt_compress_sequence_begin(&seq, tb_fourcc("jpeg"), 320, 240, 24, 512, 0, 0, nullptr), 0);
        std::vector<uint8_t> grey(320 * 240 * 4, 128), data;
        bool key = false;
        ASSERT_EQ(qt_compress_sequence_pixels(seq, grey.data(), 320 * 4, true, &data, &key), 0);
        ASSERT_EQ(qt_begin_out_media_edits(video), 0);
        int64_t first = 0;
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(qt_add_out_media_sample(video, data.data(), int32_t(data.size()), 30,
                                              qt_sequence_image_description(seq), 1, 0, i == 0 ? &first : nullptr),
                      0);
        ASSERT_EQ(qt_end_out_media_edits(video), 0);
        ASSERT_EQ(qt_insert_out_media(video, 0, first, 300), 0);
        qt_compress_sequence_end(seq);

        job_slot(3, 2, effect);
        ASSERT_EQ(qtfx_add_job_effect_tracks(movie), 0);
        ASSERT_EQ(qt_out_movie_track_count(movie), 2);
        ASSERT_EQ(qt_add_out_movie_resource(movie), 0);
        qt_dispose_out_movie(movie);
        const std::vector<uint8_t> params = bytes_of(g_settings_process.handles[settings_h_effect1 + 3]);

        // ffprobe: the effect is a second video stream of one 10-second packet.
        EXPECT_EQ(mf::stream_value(work, "v:1", "codec_tag_string"), effect == tb_fourcc("blur") ? "blur" : "fire");
        EXPECT_EQ(mf::stream_value(work, "v:1", "width"), "320");
        EXPECT_EQ(mf::stream_value(work, "v:1", "height"), "240");
        EXPECT_EQ(mf::lines(mf::probe(work, "-select_streams v:1 -show_entries packet=duration_time,size -of csv=p=0")),
                  std::vector<std::string>{"10.000000," + std::to_string(params.size())});

        // The bytes: the second track's name, reference, input map and drawing mode.
        const std::vector<uint8_t> file = zt::read_file(work);
        const size_t first_trak = find_atom(file, {"moov", "trak"});
        ASSERT_NE(first_trak, std::string::npos);
        const size_t moov = find_atom(file, {"moov"});
        const size_t second = find_atom(file, {"trak"}, first_trak + get_be32(&file[first_trak]),
                                        moov + get_be32(&file[moov]));
        ASSERT_NE(second, std::string::npos);
        const size_t end = second + get_be32(&file[second]);
        const size_t name = find_atom(file, {"udta", "name"}, second + 8, end);
        ASSERT_NE(name, std::string::npos);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[name + 8]), get_be32(&file[name]) - 8),
                  std::string("Effect", 7));
        const size_t vmhd = find_atom(file, {"mdia", "minf", "vmhd"}, second + 8, end);
        ASSERT_NE(vmhd, std::string::npos);
        const size_t ssrc = find_atom(file, {"tref", "ssrc"}, second + 8, end);
        const size_t imap = find_atom(file, {"imap"}, second + 8, end);
        if (effect == tb_fourcc("blur")) {
            EXPECT_EQ(get_be16(&file[vmhd + 12]), 0x40u);
            ASSERT_NE(ssrc, std::string::npos);
            EXPECT_EQ(get_be32(&file[ssrc + 8]), 1u);  // the video track's id
            ASSERT_NE(imap, std::string::npos);
            // '  in' id 1 holding '  ty' = 'vide' and 'dtst' = 'srcA' in memory order.
            EXPECT_EQ(get_be32(&file[imap + 12]), 0x0000696Eu);
            EXPECT_EQ(get_be32(&file[imap + 16]), 1u);
            EXPECT_EQ(get_be16(&file[imap + 22]), 2u);
            EXPECT_EQ(get_be32(&file[imap + 28 + 4]), 0x00007479u);
            EXPECT_EQ(get_be32(&file[imap + 28 + 20]), tb_fourcc("vide"));
            EXPECT_EQ(get_be32(&file[imap + 52 + 4]), tb_fourcc("dtst"));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[imap + 52 + 20]), 4), "Acrs");
        } else {
            EXPECT_EQ(get_be16(&file[vmhd + 12]), 0x100u);
            EXPECT_EQ(get_be16(&file[vmhd + 14]), 0xFFFFu);
            EXPECT_EQ(get_be16(&file[vmhd + 16]), 0xFFFFu);
            EXPECT_EQ(get_be16(&file[vmhd + 18]), 0xFFFFu);
            EXPECT_EQ(ssrc, std::string::npos);
            EXPECT_EQ(imap, std::string::npos);
        }
        // The sample is the slot's container, byte for byte.
        EXPECT_NE(std::search(file.begin(), file.end(), params.begin(), params.end()), file.end());
        g_settings_process.dispose_handles();
    }
}

// Kinds 1 and 2 naming an effect this system lacks refuse the job with -8961 naming it; a
// disabled slot, kind 0, a container naming nothing or the option group off pass.
TEST_F(qtfx_test, preflight_refuses_effects_that_are_not_installed)
{
    const struct {
        const char* what;
        bool option;
        uint8_t enabled;
        uint8_t kind;
        tb_ostype effect;
        bool refused;
    } rows[] = {
        {"kind 1", true, 1, 1, tb_fourcc("blur"), true},
        {"kind 2", true, 1, 2, tb_fourcc("blur"), true},
        {"disabled", true, 0, 1, tb_fourcc("blur"), false},
        {"kind 0", true, 1, 0, tb_fourcc("blur"), false},
        {"names nothing", true, 1, 1, 0, false},
        {"group off", false, 1, 1, tb_fourcc("blur"), false},
    };
    for (const auto& r : rows) {
        g_reports.clear();
        g_settings_process.dispose_handles();
        job_slot(2, r.kind, r.effect);
        g_settings_process.video_process_quicktime_effects_enabled[2] = r.enabled;
        settings_option_set(settings_sel_process, 4, 8, r.option ? 1 : 0);
        EXPECT_EQ(qtfx_preflight(), r.refused ? -999 : 0) << r.what;
        ASSERT_EQ(g_reports.size(), r.refused ? 1u : 0u) << r.what;
        if (r.refused) {
            EXPECT_EQ(g_reports[0].code, qt_err_no_codec);
            EXPECT_NE(g_reports[0].text.find("'blur' (slot 3)"), std::string::npos) << g_reports[0].text;
        }
    }
    // Installed (here by a test), the same slot passes.
    qt_effect_register({tb_fourcc("blur"), tb_fourcc("appl"), "Blur", {}});
    ASSERT_EQ(qtfx_build_effects_table(), 0);
    g_settings_process.dispose_handles();
    job_slot(2, 2, tb_fourcc("blur"));
    EXPECT_EQ(qtfx_preflight(), 0);
}

}  // namespace TEST_FILE_NAMESPACE
