// Alternates groups: the master reference movie's record read back atom by atom, what
// GStreamer and FFmpeg make of the master before and after the default movie goes into it.
#include "base/error_hook.h"
#include "engine/engine_hooks.h"
#include "engine/quicktime/multi_movie.h"
#include "platform/quicktime/movie_fixtures.h"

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
std::string reference(bool self, const std::string& url)
{
    return be32(self ? 1 : 0) + fourcc("url ") + be32(uint32_t(url.size() + 1)) + hex_text(url);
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
    EXPECT_EQ(d[0].children[0].data, reference(true, "Clip_MSTR.mov"));
    EXPECT_EQ(d[0].children[1].data, be32(0) + be32(1400));
    EXPECT_EQ(d[0].children[2].data, be32(0));
    EXPECT_EQ(types(d[1]), "rdrf ");
    EXPECT_EQ(d[1].children[0].data, reference(false, "Clip_a.mov"));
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
// default item refers to the master itself; a URL past 255 characters is refused, not cut.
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
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[1].children[0].data, reference(false, "A%20b%23c%25d%C3%A9_5600.mov"));
    EXPECT_EQ(d[2].children[0].data, reference(false, "rtsp://media.example/v/Clip/Clip_S.mov"));
    EXPECT_EQ(d[3].children[0].data, reference(false, "http://web.example/Clip/Clip_h.mov"));
    EXPECT_EQ(d[4].children[0].data, reference(true, "Clip_MSTR.mov"));

    std::vector<uint8_t> block;
    int16_t code = 0;
    EXPECT_EQ(multi_movie_reference_record({plain(std::string(252, 'x') + ".mov")}, "Clip_MSTR.mov", "", &block, &code),
              2011);
    EXPECT_EQ(code, -37);
}

// Before the default movie goes in, GStreamer reads the master as a redirect listing each
// alternate with its rate and FFmpeg finds no stream in it; after, both play the default
// movie from the master (its picture as before) and the record is still there.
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

    std::string messages;
    zt::run("gst-launch-1.0 -m filesrc location=" + mf::q(g_multi_movie.master_path) + " ! qtdemux ! fakesink 2>&1",
            &messages);
    const size_t redirect = messages.find("redirect");
    ASSERT_NE(redirect, std::string::npos) << messages;
    // The list is printed as a structure with its specials escaped.
    std::string listed;
    for (char c : messages.substr(redirect)) {
        if (c != '\\' && c != '"') listed += c;
    }
    for (const char* entry : {"new-location=(string)Clip%20a%23%25%C3%A9_5600.mov, minimum-bitrate=(int)5600",
                              "new-location=(string)Clip_2800.mov, minimum-bitrate=(int)2800",
                              "new-location=(string)rtsp://media.example/v/Clip_11200_S.mov, minimum-bitrate=(int)11200",
                              "new-location=(string)Clip_MSTR.mov, minimum-bitrate=(int)1400"}) {
        EXPECT_NE(listed.find(entry), std::string::npos) << entry << "\n" << listed;
    }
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

}  // namespace TEST_FILE_NAMESPACE
