// Alternates groups: the master reference movie's record read back atom by atom, what
// GStreamer and FFmpeg make of the master before and after the default movie goes into it.
#include "base/error_hook.h"
#include "engine/engine_hooks.h"
#include "engine/quicktime/multi_movie.h"
#include "base/text_res.h"
#include "engine/media_out.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace TEST_FILE_NAMESPACE {

namespace {

// One atom of a reference record: its type and its data in hex, or its children.
struct ref_atom {
    std::string type;
    std::string data;
    std::vector<ref_atom> children;
};

std::string hex(const uint8_t* p, size_t n)
{
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        out += b;
    }
    return out;
}

// Reads the atoms of [p, end): 'rmra' and 'rmda' hold children, the others data. Sizes are
// checked against the enclosing atom, so a wrong size field fails the read.
bool read_atoms(const uint8_t* p, const uint8_t* end, std::vector<ref_atom>* out)
{
    while (p < end) {
        if (end - p < 8) return false;
        const uint32_t size = mf::get_be32(p);
        if (size < 8 || size > uint64_t(end - p)) return false;
        ref_atom a;
        a.type.assign(reinterpret_cast<const char*>(p + 4), 4);
        if (a.type == "rmra" || a.type == "rmda") {
            if (!read_atoms(p + 8, p + size, &a.children)) return false;
        } else {
            a.data = hex(p + 8, size - 8);
        }
        out->push_back(a);
        p += size;
    }
    return true;
}

std::string hex_text(const std::string& text) { return hex(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1); }
std::string be32(uint32_t v) { return hex(std::array<uint8_t, 4>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}.data(), 4); }
std::string be16(uint16_t v) { return be32(v).substr(4); }
std::string fourcc(const char* t) { return hex(reinterpret_cast<const uint8_t*>(t), 4); }
std::string reference(const std::string& url)
{
    return be32(0) + fourcc("url ") + be32(uint32_t(url.size() + 1)) + hex_text(url);
}

// The master's own movie: self-contained, no URL.
std::string self_reference()
{
    return be32(1) + fourcc("url ") + be32(0);
}

multi_movie_alternate plain(const std::string& name, int32_t rate = 0)
{
    multi_movie_alternate a;
    a.name = name;
    a.data_ref_type = tb_fourcc("url ");
    a.data_rate = rate;
    a.rate_on = rate != 0;
    return a;
}

std::vector<ref_atom> record_of(const std::vector<multi_movie_alternate>& alternates, const std::string& folder = "")
{
    std::vector<uint8_t> block;
    int16_t code = 0;
    EXPECT_EQ(multi_movie_reference_record(alternates, "Clip_MSTR.mov", folder, &block, &code), 0);
    std::vector<ref_atom> top;
    EXPECT_TRUE(read_atoms(block.data(), block.data() + block.size(), &top));
    EXPECT_EQ(top.size(), 1u);
    return top.empty() ? std::vector<ref_atom>{} : top[0].children;
}

class multi_movie_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        multi_movie_init();
        error_hook_install(nullptr, [](int16_t code, int16_t message) { reports().push_back({code, message}); });
        reports().clear();
    }
    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        multi_movie_init();
    }
    static std::vector<std::pair<int16_t, int16_t>>& reports()
    {
        static std::vector<std::pair<int16_t, int16_t>> list;
        return list;
    }
    zt::temp_dir dir;
};

}  // namespace

// Every condition of an alternate, in the record's order and layout: the master's own
// descriptor first (flags 1, rate 1400, quality 0), then the alternates sorted by rate plus
// quality with equal keys in group order.
TEST_F(multi_movie_test, record_holds_each_condition_in_its_layout)
{
    multi_movie_alternate every = plain("Clip_11200.mov", 11200);
    every.video_codec = tb_fourcc("jpeg");
    every.sound_codec = tb_fourcc("ima4");
    every.mpeg = tb_fourcc("MPEG");
    every.platform = 2;
    every.platform_on = true;
    every.processor_speed = 300;
    every.processor_on = true;
    every.quality = 0;
    every.quality_on = true;
    every.language = 3;
    every.language_on = true;
    every.version = 6;
    every.version_on = true;
    multi_movie_alternate slow = plain("Clip_5600.mov", 5600);
    slow.quality = 5;
    slow.quality_on = true;
    std::vector<multi_movie_alternate> group = {every, plain("Clip_a.mov"), slow, plain("Clip_b.mov")};
    multi_movie_sort_alternates(group);
    ASSERT_EQ(group[0].name, "Clip_a.mov");
    EXPECT_EQ(group[1].name, "Clip_b.mov");
    EXPECT_EQ(group[2].name, "Clip_5600.mov");

    const std::vector<ref_atom> d = record_of(group);
    ASSERT_EQ(d.size(), 5u);
    const auto types = [](const ref_atom& a) {
        std::string out;
        for (const ref_atom& c : a.children) out += c.type + " ";
        return out;
    };
    EXPECT_EQ(types(d[0]), "rdrf rmdr rmqu ");
    EXPECT_EQ(d[0].children[0].data, self_reference());
    EXPECT_EQ(d[0].children[1].data, be32(0) + be32(1400));
    EXPECT_EQ(d[0].children[2].data, be32(0));
    EXPECT_EQ(types(d[1]), "rdrf ");
    EXPECT_EQ(d[1].children[0].data, reference("Clip_a.mov"));
    EXPECT_EQ(types(d[3]), "rdrf rmdr rmqu ");
    EXPECT_EQ(d[3].children[2].data, be32(5));
    EXPECT_EQ(types(d[4]), "rdrf rmcd rmcd rmcd rmvc rmdr rmcs rmqu rmla rmvc ");
    const std::vector<ref_atom>& c = d[4].children;
    const std::string no_maker = be32(0) + be32(0) + be32(0) + be32(0);
    EXPECT_EQ(c[1].data, be32(0) + fourcc("imdc") + fourcc("jpeg") + no_maker);
    EXPECT_EQ(c[2].data, be32(0) + fourcc("sdec") + fourcc("ima4") + no_maker);
    EXPECT_EQ(c[3].data, be32(0) + fourcc("mhlr") + fourcc("MPEG") + no_maker);
    EXPECT_EQ(c[4].data, be32(0) + fourcc("proc") + be32(1) + be32(0) + be16(0));
    EXPECT_EQ(c[5].data, be32(0) + be32(11200));
    EXPECT_EQ(c[6].data, be32(0) + be16(300));
    EXPECT_EQ(c[7].data, be32(0));
    EXPECT_EQ(c[8].data, be32(0) + be16(3));
    EXPECT_EQ(c[9].data, be32(0) + fourcc("qtim") + be32(6u << 24) + be32(0) + be16(0));
}

// Names become URLs percent-encoded (a space or '#' would otherwise end or split them); a
// streaming alternate's URL starts with the server address as given, then its folder; the
// default item is the master's own movie, self-contained, and takes the place of the master's
// fixed descriptor (one movie, one descriptor); a URL past 255 characters is refused, not cut.
TEST_F(multi_movie_test, references_are_encoded_and_never_cut)
{
    multi_movie_alternate odd = plain("A b#c%d\xc3\xa9_5600.mov", 5600);
    multi_movie_alternate streamed = plain("Clip_S.mov");
    streamed.streaming_on = true;
    streamed.server = "rtsp://media.example/v/";
    multi_movie_alternate local_server = plain("Clip_h.mov");
    local_server.streaming_on = true;
    local_server.server = "http://web.example/";
    const std::vector<ref_atom> d = record_of({odd, streamed, local_server, plain("Clip_MSTR.mov")}, "Clip");
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].children[0].data, reference("A%20b%23c%25d%C3%A9_5600.mov"));
    EXPECT_EQ(d[1].children[0].data, reference("rtsp://media.example/v/Clip/Clip_S.mov"));
    EXPECT_EQ(d[2].children[0].data, reference("http://web.example/Clip/Clip_h.mov"));
    EXPECT_EQ(d[3].children[0].data, self_reference());

    std::vector<uint8_t> block;
    int16_t code = 0;
    EXPECT_EQ(multi_movie_reference_record({plain(std::string(252, 'x') + ".mov")}, "Clip_MSTR.mov", "", &block, &code),
              2011);
    EXPECT_EQ(code, -37);
}

// Before the default movie goes in, GStreamer reads the master as a redirect listing each
// alternate with its rate, never the master itself, and FFmpeg finds no stream in it; after,
// both play the default movie from the master (its picture as before; GStreamer reads a
// record only in a movie without tracks) and the record is still there.
TEST_F(multi_movie_test, master_redirects_then_plays_its_default_movie)
{
    if (!zt::have_program("gst-launch-1.0")) GTEST_SKIP() << "GStreamer is not installed";
    g_multi_movie.master_path = (dir / "Clip_MSTR.mov").string();
    g_multi_movie.default_path = (dir / "Default.mov").string();
    multi_movie_alternate streamed = plain("Clip_11200_S.mov", 11200);
    streamed.streaming_on = true;
    streamed.server = "rtsp://media.example/v/";
    g_multi_movie.alternates = {plain("Clip a#%\xc3\xa9_5600.mov", 5600), plain("Clip_2800.mov", 2800), streamed};
    ASSERT_EQ(multi_movie_write_master(), 0);

    // The list is posted as a structure with its specials escaped.
    const std::string listed = zt::gstreamer_redirects(g_multi_movie.master_path);
    for (const char* entry : {"new-location=(string)Clip%20a%23%25%C3%A9_5600.mov, minimum-bitrate=(int)5600",
                              "new-location=(string)Clip_2800.mov, minimum-bitrate=(int)2800",
                              "new-location=(string)rtsp://media.example/v/Clip_11200_S.mov, minimum-bitrate=(int)11200"}) {
        EXPECT_NE(listed.find(entry), std::string::npos) << entry << "\n" << listed;
    }
    EXPECT_EQ(listed.find("Clip_MSTR"), std::string::npos) << listed;
    EXPECT_EQ(mf::probe(g_multi_movie.master_path, "-show_entries stream=codec_name -of csv=p=0"), "");

    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=20 -frames:v 1 -c:v mjpeg -video_track_timescale 600 " +
                      mf::q(g_multi_movie.default_path)),
              0);
    std::string before;
    zt::run("ffmpeg -v error -i " + mf::q(g_multi_movie.default_path) + " -f framemd5 -", &before);
    ASSERT_EQ(multi_movie_embed_default(), 0);
    EXPECT_FALSE(zt::fs::exists(g_multi_movie.default_path));
    EXPECT_EQ(mf::top_atoms(g_multi_movie.master_path), (std::vector<std::string>{"moov", "mdat"}));
    std::string after;
    zt::run("ffmpeg -v error -i " + mf::q(g_multi_movie.master_path) + " -f framemd5 -", &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(mf::ffmpeg_errors(g_multi_movie.master_path), "");
    std::string discovered;
    zt::run("gst-discoverer-1.0 " + mf::q(g_multi_movie.master_path) + " 2>&1", &discovered);
    EXPECT_NE(discovered.find("video"), std::string::npos) << discovered;

    // The record still opens the master's movie atom, the default movie's children follow it.
    const std::vector<uint8_t> master = zt::read_file(g_multi_movie.master_path);
    ASSERT_GT(master.size(), 16u);
    std::vector<ref_atom> inside;
    const uint32_t moov_size = mf::get_be32(master.data());
    ASSERT_LE(moov_size, master.size());
    ASSERT_TRUE(read_atoms(master.data() + 8, master.data() + 8 + mf::get_be32(master.data() + 8), &inside));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].children.size(), 4u);
    EXPECT_TRUE(reports().empty());
}

// A write that cannot be made leaves no master that looks finished.
TEST_F(multi_movie_test, failed_embedding_removes_the_master)
{
    g_multi_movie.master_path = (dir / "Clip_MSTR.mov").string();
    g_multi_movie.default_path = (dir / "missing.mov").string();
    g_multi_movie.alternates = {plain("Clip_a.mov")};
    ASSERT_EQ(multi_movie_write_master(), 0);
    EXPECT_EQ(multi_movie_embed_default(), -999);
    EXPECT_FALSE(zt::fs::exists(g_multi_movie.master_path));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].second, 1523);

    g_multi_movie.master_path = (dir / "no folder" / "Clip_MSTR.mov").string();
    EXPECT_EQ(multi_movie_write_master(), -999);
    EXPECT_EQ(reports().back().second, 2019);
}

// The default movie's text (choice 5, no processed frame): a size from the preferences that no
// picture can have is refused with 1633 before anything is made; a text with more lines than
// the picture holds still makes the movie (the renderer's "does not fit" is no failure).
TEST_F(multi_movie_test, default_movie_text_checks_its_size_and_accepts_a_text_that_does_not_fit)
{
    static engine_default_movie_text g_text;
    engine_ui().default_movie_choice = [] { return int16_t(5); };
    engine_ui().default_movie_text = [](engine_default_movie_text* out) { *out = g_text; };
    g_multi_movie.master_path = (dir / "Clip_MSTR.mov").string();
    const struct {
        int16_t width, height;
        std::string text;
        int16_t result;
    } cases[] = {{0, 180, "x", -999}, {240, -1, "x", -999}, {5000, 180, "x", -999},
                 {40, 20, "one\ntwo\nthree\nfour\nfive", 0}, {240, 180, "Fits", 0}};
    for (const auto& c : cases) {
        reports().clear();
        zt::fs::remove(dir / "Default.mov");
        g_text = engine_default_movie_text{c.text, c.width, c.height, 0, 2, 0, 12};
        EXPECT_EQ(multi_movie_make_default(), c.result) << c.width << "x" << c.height;
        EXPECT_EQ(zt::fs::exists(dir / "Default.mov"), c.result == 0);
        if (c.result != 0) {
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(reports()[0].second, 1633);
        }
    }
    engine_ui().default_movie_choice = nullptr;
    engine_ui().default_movie_text = nullptr;
}

namespace {

// One item of a group: its connection speed (0: the option off) and streaming server.
struct group_item_def {
    int32_t speed = 0;
    std::string server;
};

std::vector<group_item_def> g_items;
std::vector<std::string> g_outputs;
std::string g_server;

class multi_movie_join : public multi_movie_test {
protected:
    void SetUp() override
    {
        multi_movie_test::SetUp();
        app_res_open();
        settings_reset_current();
        // The job's setting decides the default movie's display size: an earlier test's must not.
        g_settings_process = g_settings_current;
        engine_ui().default_movie_choice = [] { return int16_t(3); };
        engine_ui().server_url_prefix = [](int16_t, char* out, int32_t size) { std::snprintf(out, size_t(size), "%s", g_server.c_str()); };
        // Each item's setting: the test's values become the current setting as the item is read.
        engine_batch().group_item = [](int32_t index, engine_group_item* out) {
            if (index < 0 || size_t(index) >= g_items.size()) return false;
            const group_item_def& item = g_items[size_t(index)];
            settings_reset_current();
            g_settings_current.output_format = 1;
            g_settings_current.output_quicktime_alternate_connection_speed = item.speed;
            settings_option_set(0, 10, 1, item.speed != 0);
            settings_option_set(0, 1, 15, !item.server.empty());
            g_server = item.server;
            out->output_path = g_outputs[size_t(index)];
            out->source_path = "/nowhere/Clip \xc3\xa9t\xc3\xa9.mov";
            return true;
        };
        out = dir / "out";
        zt::fs::create_directories(out);
        movie = mf::make_video_only(dir, "made.mov", "-c:v mjpeg -frames:v 2");
    }
    void TearDown() override
    {
        engine_ui().default_movie_choice = nullptr;
        engine_ui().server_url_prefix = nullptr;
        engine_batch().group_item = nullptr;
        g_items.clear();
        g_outputs.clear();
        g_settings_current.dispose_handles();
        settings_reset_current();
        g_settings_process = g_settings_current;
        multi_movie_test::TearDown();
    }
    // The group's movies, one copy of the made movie per item.
    void make_items(const std::vector<group_item_def>& items)
    {
        g_items = items;
        g_outputs.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            g_outputs.push_back((out / ("item" + std::to_string(i) + ".mov")).string());
            zt::fs::copy_file(movie, g_outputs.back());
        }
    }
    std::vector<std::string> files_under(const zt::fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : zt::fs::recursive_directory_iterator(folder)) {
            if (!e.is_directory()) names.push_back(zt::fs::relative(e.path(), folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    zt::fs::path out, movie;
};

}  // namespace

// Names by rate and letter: the first of a rate has no letter and the next ones a, b, ...;
// at rate 0 every one has its letter. A streaming server that is not "rtsp" keeps its item
// local; an "rtsp" one goes to the streaming folder with "_S". A group folder name taken
// already gets "01". Without a default item and with no picture made, the default movie is a
// framed 320 x 240 picture compressed as JPEG, embedded in the master.
TEST_F(multi_movie_join, alternates_are_named_by_rate_and_letter)
{
    zt::fs::create_directories(out / "Clip___t__");
    make_items({{3, ""}, {3, ""}, {3, ""}, {0, ""}, {0, "http://web.example/"}, {4, "rtsp://media.example/"}});
    ASSERT_EQ(media_out_join_group(0, 5, 1), 0);
    EXPECT_EQ(files_under(out / "Clip___t__01"),
              (std::vector<std::string>{"Local/Clip___t___56k.mov", "Local/Clip___t___56ka.mov", "Local/Clip___t___56kb.mov",
                                        "Local/Clip___t___MSTR.mov", "Local/Clip___t___a.mov", "Local/Clip___t___b.mov",
                                        "ReadMe.txt", "Streaming/Clip___t___ISDN_S.mov"}));
    const zt::fs::path master = out / "Clip___t__01" / "Local" / "Clip___t___MSTR.mov";
    EXPECT_EQ(mf::probe(master, "-select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0"),
              "mjpeg,320,240\n");
    EXPECT_EQ(mf::ffmpeg_errors(master), "");
    const std::vector<uint8_t> corner = mf::ffmpeg_argb(dir, master);
    ASSERT_EQ(corner.size(), 320u * 240u * 4u);
    EXPECT_LT(corner[1], 64);                        // the frame's edge is dark
    EXPECT_GT(corner[(120 * 320 + 160) * 4 + 1], 192);  // its inside light
    EXPECT_TRUE(reports().empty());
}

// A group of 150 items over the six rates is joined whole; 59 at one rate run out of letters
// (57, then "a" again): the join fails on the name taken and no movie is replaced or lost.
TEST_F(multi_movie_join, large_groups_are_joined_whole_and_a_taken_name_replaces_nothing)
{
    std::vector<group_item_def> many;
    for (int i = 0; i < 150; ++i) many.push_back({1 + i % 6, ""});
    make_items(many);
    ASSERT_EQ(media_out_join_group(0, 149, 1), 0);
    EXPECT_EQ(files_under(out / "Clip___t__" / "Local").size(), 151u);
    EXPECT_EQ(g_multi_movie.alternates.size(), 150u);

    zt::fs::remove_all(out);
    zt::fs::create_directories(out);
    make_items(std::vector<group_item_def>(59, {2, ""}));
    std::vector<ino_t> inodes;
    for (const std::string& file : g_outputs) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        inodes.push_back(st.st_ino);
    }
    EXPECT_EQ(media_out_join_group(0, 58, 1), -1);
    const std::vector<uint8_t> made = zt::read_file(movie);
    size_t kept = 0;
    for (const auto& e : zt::fs::recursive_directory_iterator(out)) {
        struct stat st {};
        if (e.is_directory() || stat(e.path().c_str(), &st) != 0) continue;
        EXPECT_NE(std::find(inodes.begin(), inodes.end(), st.st_ino), inodes.end()) << e.path();
        EXPECT_EQ(zt::read_file(e.path()), made) << e.path();
        ++kept;
    }
    EXPECT_EQ(kept, 59u);
}

}  // namespace TEST_FILE_NAMESPACE
