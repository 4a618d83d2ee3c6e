// The input window's data-rate graph in the real program on a desktop (Xvfb with openbox,
// driven by xdotool): an entry of an ffmpeg-made movie with a key frame every ten frames,
// opened from the Windows menu's Source, shows one bar per frame round the current frame,
// each bar as high as ffprobe's packet size over the packet's duration gives on the graph's
// scale, in the key-frame colour exactly where ffprobe marks a key frame; stepped twenty
// frames on, the graph moves with the view. Both pictures are reviewed.
#include "win_in_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

struct packet {
    int64_t rate;  // bytes per second, as the movie's own tables give it
    bool key;
};

// The video packets of the movie in decoding order: size x time scale / duration, truncated.
std::vector<packet> probed_packets(const zt::fs::path& movie)
{
    std::string scale_text, out;
    zt::run("ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 " + quoted(movie.string()),
            &scale_text);
    const int64_t scale = std::atoll(scale_text.substr(scale_text.find('/') + 1).c_str());
    zt::run("ffprobe -v error -select_streams v:0 -show_entries packet=size,duration,flags -of csv=p=0 " +
                quoted(movie.string()),
            &out);
    std::vector<packet> packets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // duration,size,flags
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, ',');)
            f.push_back(v);
        if (f.size() < 3)
            continue;
        const int64_t duration = std::atoll(f[0].c_str()), size = std::atoll(f[1].c_str());
        packets.push_back({duration > 0 ? size * scale / duration : size, f[2].find('K') != std::string::npos});
    }
    return packets;
}

// An RGB picture read back from ImageMagick's raw output.
struct picture {
    int32_t width = 0, height = 0;
    std::string rgb;
    uint32_t at(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
    }
};

picture read_picture(const zt::fs::path& png)
{
    picture p;
    std::string size;
    zt::run("identify -format '%w %h' " + quoted(png.string()), &size);
    std::istringstream(size) >> p.width >> p.height;
    zt::run("convert " + quoted(png.string()) + " -depth 8 rgb:" + quoted((png.string() + ".rgb")));
    p.rgb = zt::read_text(zt::fs::path(png.string() + ".rgb"));
    if (p.rgb.size() != size_t(p.width) * size_t(p.height) * 3)
        p.width = p.height = 0;
    return p;
}

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t plain_bar = 0x2E2E2E;
constexpr uint32_t key_bar = 0x00007D;
constexpr uint32_t current_column = 0xFF3030;

// The graph found by its current-frame column, 5 pixels wide from the top + 1 of the bars'
// rect to its bottom: the columns with the most of its red (the average line may cross its
// edges, and the grid lines cross it in its own colour).
struct graph_found {
    bool found = false;
    int32_t column_left = 0;
    int32_t top = 0;     // the bars' rect
    int32_t bottom = 0;
};

graph_found find_graph(const picture& p)
{
    graph_found g;
    std::vector<int32_t> reds(size_t(std::max(p.width, 0)), 0);
    int32_t most = 0;
    for (int32_t x = 0; x < p.width; ++x) {
        for (int32_t y = 0; y < p.height; ++y)
            reds[size_t(x)] += p.at(x, y) == current_column;
        most = std::max(most, reds[size_t(x)]);
    }
    if (most < 20)
        return g;
    for (int32_t x = 0; x < p.width && !g.found; ++x) {
        if (reds[size_t(x)] * 2 < most)
            continue;
        g.found = true;
        g.column_left = x;
        for (int32_t y = 0; y < p.height; ++y) {
            if (p.at(x, y) != current_column)
                continue;
            if (g.top == 0)
                g.top = y - 1;
            g.bottom = y + 1;
        }
    }
    return g;
}

// The measured height of the bar `offset` bars from the current one, and whether it is
// drawn in the key-frame colour: over its three columns, the highest pixel of a bar's colour
// with only the lines drawn over bars between it and the bottom.
struct bar_seen {
    int32_t height = 0;
    bool key = false;
    bool plain = false;
};

bar_seen measure_bar(const picture& p, const graph_found& g, int32_t offset)
{
    bar_seen b;
    const int32_t left = g.column_left + 1 + offset * 4;
    for (int32_t x = left; x < left + 3; ++x) {
        for (int32_t y = g.bottom - 1; y > g.top; --y) {
            const uint32_t c = p.at(x, y);
            if (c == white || (c == current_column && offset != 0))
                break;
            if (c == key_bar || c == plain_bar) {
                b.height = std::max(b.height, g.bottom - y);
                b.key = b.key || c == key_bar;
                b.plain = b.plain || c == plain_bar;
            }
        }
    }
    return b;
}

// Every bar the graph shows round `current` (from 1) against the probed packets; the peak is
// the analysis's: the largest rate but the last frame's.
void expect_bars_match(const picture& p, const std::vector<packet>& packets, int32_t current, const std::string& name)
{
    SCOPED_TRACE(name);
    ASSERT_GT(p.width, 0);
    const graph_found g = find_graph(p);
    ASSERT_TRUE(g.found);
    int64_t peak = 0;
    for (size_t i = 0; i + 1 < packets.size(); ++i)
        peak = std::max(peak, packets[i].rate);
    ASSERT_GT(peak, 0);
    const double room = double(g.bottom - g.top - 2);
    int32_t compared = 0, worst = 0;
    for (int32_t offset = -(current - 1); offset <= int32_t(packets.size()) - current; ++offset) {
        const int32_t left = g.column_left + 1 + offset * 4;
        // Bars past the graph's ends are not drawn: the panel shows there.
        const uint32_t foot = p.at(left + 1, g.bottom - 1);
        if (left < 2 || left + 3 >= p.width || (foot != white && foot != plain_bar && foot != key_bar))
            continue;
        const packet& expected = packets[size_t(current - 1 + offset)];
        const int32_t height = int32_t(std::min(std::trunc(room / double(peak) * double(expected.rate)), room - 1));
        const bar_seen seen = measure_bar(p, g, offset);
        SCOPED_TRACE(testing::Message() << "frame " << current + offset << " rate " << expected.rate);
        EXPECT_NEAR(seen.height, height, 1);
        worst = std::max(worst, std::abs(seen.height - height));
        EXPECT_EQ(seen.key, expected.key);
        EXPECT_EQ(seen.plain, !expected.key);
        ++compared;
    }
    testing::Test::RecordProperty(name + "_bars_compared", compared);
    testing::Test::RecordProperty(name + "_largest_height_difference", worst);
    EXPECT_GE(compared, 30);
}

}  // namespace

TEST(win_in_drate_display, the_graph_shows_the_sources_packet_rates_round_the_current_frame)
{
    if (!win_in_desktop::have_tools(true) || !zt::have_program("identify"))
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    // Key frames every ten frames and a picture that changes, so that the rates differ.
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -t 4 "
                      "-vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                      "-c:v mpeg4 -g 10 -q:v 4 -an -fflags +bitexact -flags:v +bitexact " +
                      quoted((dir / "a.mov").string())),
              0);
    const std::vector<packet> packets = probed_packets(dir / "a.mov");
    ASSERT_EQ(packets.size(), 40u);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened() +
                 // The input window alone, its title bar blacked out (whether it is drawn active
                 // depends on when the window manager gets to it).
                 "outside='0,0 999,40 rectangle 348,0 999,739 rectangle 0,580 999,739'\n"
                 // In colour as well, for the bars' heights and colours.
                 "colour() { import -window $wid \"$1.png\"; }\n"
                 "red() { colour probe; [ \"$(convert probe.png -fill black +opaque '#FF3030' -format '%[fx:mean>0]' info:)\" = 1 ]; }\n"
                 "until_true red || echo 'no graph drawn'\n"
                 "shot input_graph $wid \"$outside\"\ncolour graph_first\n"
                 "for i in $(seq 20); do xdotool key Right; done\n"
                 "shot input_graph_stepped $wid \"$outside\"\ncolour graph_stepped\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    desktop_script::expect_as_reviewed(dir, {"input_graph", "input_graph_stepped"}, out);
    expect_bars_match(read_picture(dir / "graph_first.png"), packets, 1, "first");
    expect_bars_match(read_picture(dir / "graph_stepped.png"), packets, 21, "stepped");
}

}  // namespace TEST_FILE_NAMESPACE
