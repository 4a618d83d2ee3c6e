// The URL and events sprite tracks of a QuickTime output, read back from the finished movie:
// the samples through ffmpeg's stream copy, each opened as an atom container, and the tracks'
// own atoms (names, sprite properties) by a small box reader.
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_rect.h"
#include "annotations/open_url_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/play_ano.h"
#include "annotations/text_ano.h"
#include "events/eventstream_qt.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr qt_atom_type sprt = tb_fourcc("sprt");

// A movie of six seconds of 64 x 48 video at 600 units a second.
struct movie_under_test {
    explicit movie_under_test(const zt::temp_dir& dir) : dir(dir)
    {
        zt::fs::path clip = dir / "clip.mov";
        EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=1:duration=6 -c:v mjpeg " +
                          mf::q(clip)),
                  0);
        work = dir / "work.mov";
        EXPECT_EQ(qt_create_out_movie(work.c_str(), 600, &movie), 0);
        int32_t copied = 0;
        EXPECT_EQ(qt_out_copy_video_tracks(movie, clip.c_str(), &copied), 0);
    }
    ~movie_under_test() { qt_dispose_out_movie(movie); }
    zt::fs::path finish()
    {
        const zt::fs::path final_file = dir / "final.mov";
        EXPECT_EQ(qt_add_out_movie_resource(movie), 0);
        EXPECT_EQ(qt_flatten_movie_file(work.c_str(), final_file.c_str()), 0);
        return final_file;
    }
    const zt::temp_dir& dir;
    zt::fs::path work;
    qt_out_movie movie = nullptr;
};

// One sample of a sprite track as an atom container.
struct sprite_sample {
    int64_t time = 0;
    int64_t duration = 0;
    qt_atom_container atoms = nullptr;
};

struct sprite_track {
    std::vector<sprite_sample> samples;
    ~sprite_track()
    {
        for (sprite_sample& s : samples) qt_dispose_atom_container(s.atoms);
    }
};

// The samples of the n-th data stream: times and durations from ffprobe, the bytes from
// ffmpeg's stream copy. (ffmpeg calls every packet of a data stream a key; the writer's own
// table gives the sync flags.)
void read_sprite_track(const zt::temp_dir& dir, const zt::fs::path& file, int n, sprite_track* out)
{
    const std::string stream = "d:" + std::to_string(n);
    const std::vector<std::string> rows =
        mf::lines(mf::probe(file, "-select_streams " + stream + " -show_entries packet=pts,duration,size,flags -of csv=p=0"));
    const zt::fs::path bytes_file = dir / "sprite.bin";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(file) + " -map 0:" + stream + " -c copy -f data " +
                      mf::q(bytes_file)),
              0);
    const std::vector<uint8_t> bytes = zt::read_file(bytes_file);
    size_t at = 0;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::string pts, duration, size, flags;
        std::getline(in, pts, ',');
        std::getline(in, duration, ',');
        std::getline(in, size, ',');
        std::getline(in, flags, ',');
        sprite_sample s;
        s.time = std::stoll(pts);
        s.duration = std::stoll(duration);
        const size_t n_bytes = std::stoul(size);
        ASSERT_LE(at + n_bytes, bytes.size());
        s.atoms = tb_new_handle(int32_t(n_bytes));
        std::memcpy(*s.atoms, &bytes[at], n_bytes);
        at += n_bytes;
        EXPECT_EQ(qt_check_atom_container(s.atoms), 0);
        out->samples.push_back(s);
    }
    EXPECT_EQ(at, bytes.size());
}

std::vector<uint8_t> data_of(qt_atom_container c, qt_atom atom)
{
    int32_t size = 0;
    uint8_t* p = nullptr;
    if (!atom || qt_get_atom_data(c, atom, &size, &p) != 0) return {};
    return std::vector<uint8_t>(p, p + size);
}

int16_t short_of(qt_atom_container c, qt_atom parent, qt_atom_type type)
{
    const std::vector<uint8_t> d = data_of(c, qt_find_child_by_index(c, parent, type, 1, nullptr));
    return d.size() == 2 ? int16_t(get_be16(d.data())) : int16_t(-999);
}

// The actions of an event atom: "code:parameter", the parameter as text for URLs and as a
// number otherwise.
std::vector<std::string> actions_of(qt_atom_container c, qt_atom event)
{
    std::vector<std::string> out;
    for (int16_t i = 1; i <= qt_count_children(c, event, tb_fourcc("actn")); ++i) {
        const qt_atom action = qt_find_child_by_index(c, event, tb_fourcc("actn"), i, nullptr);
        const std::vector<uint8_t> which = data_of(c, qt_find_child_by_id(c, action, tb_fourcc("whic"), 1, nullptr));
        const std::vector<uint8_t> param = data_of(c, qt_find_child_by_id(c, action, tb_fourcc("parm"), 1, nullptr));
        const uint32_t code = which.size() == 4 ? get_be32(which.data()) : 0;
        std::string text = std::to_string(code) + ":";
        if (code == 6146) text += std::string(param.begin(), param.end());
        else if (param.size() == 4) text += std::to_string(int32_t(get_be32(param.data())));
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> frame_actions(qt_atom_container c)
{
    const qt_atom frame = qt_find_child_by_id(c, qt_atom_root, tb_fourcc("fram"), 1, nullptr);
    return frame ? actions_of(c, frame) : std::vector<std::string>{};
}

// Boxes of the movie file: the payload of the first box at a path of types under `from`.
struct box_reader {
    std::vector<uint8_t> bytes;
    explicit box_reader(const zt::fs::path& file) : bytes(zt::read_file(file)) {}
    // The children of [begin, end) of a type, as (payload begin, end).
    std::vector<std::pair<size_t, size_t>> children(size_t begin, size_t end, const char* type) const
    {
        std::vector<std::pair<size_t, size_t>> out;
        for (size_t at = begin; at + 8 <= end;) {
            const uint32_t size = get_be32(&bytes[at]);
            if (size < 8 || at + size > end) break;
            if (std::memcmp(&bytes[at + 4], type, 4) == 0) out.push_back({at + 8, at + size});
            at += size;
        }
        return out;
    }
    std::pair<size_t, size_t> path(std::pair<size_t, size_t> from, const std::vector<const char*>& types) const
    {
        for (const char* t : types) {
            auto found = children(from.first, from.second, t);
            if (found.empty()) return {0, 0};
            from = found.front();
        }
        return from;
    }
    std::vector<std::pair<size_t, size_t>> tracks() const
    {
        auto moov = children(0, bytes.size(), "moov");
        return moov.empty() ? decltype(moov){} : children(moov[0].first, moov[0].second, "trak");
    }
    std::string name_of(std::pair<size_t, size_t> trak) const
    {
        auto name = path(trak, {"udta", "name"});
        return std::string(bytes.begin() + std::ptrdiff_t(name.first), bytes.begin() + std::ptrdiff_t(name.second));
    }
};

open_url_ano* url(int32_t at, int32_t span, const char* href, const char* target = "")
{
    auto* u = new open_url_ano(at, 600, href, target, "");
    u->set_effective_duration(span, 600);
    return u;
}

hotspot_ano* hotspot(int32_t at, int32_t span, int16_t layer, maml& children)
{
    auto* shape = new hotspot_ano::hotspot_rect;
    shape->left = 8;
    shape->top = 4;
    shape->right = 40;
    shape->bottom = 30;
    auto* h = new hotspot_ano(at, 600, at + span, 600, layer, children, shape, nullptr, "");
    h->set_effective_duration(span, 600);
    maml& own = h->get_children();
    for (uint32_t i = 0; i < own.size(); ++i) {
        own[i]->set_time(at, 600);
        own[i]->set_effective_duration(span, 600);
    }
    return h;
}

}  // namespace

// Lists without the kinds of a track give no track, and its out-pointers stay as they were.
TEST(eventstream_qt_wired, no_events_of_a_kind_no_track)
{
    zt::temp_dir dir;
    movie_under_test m(dir);
    maml list;
    auto* play = new play_ano(600, 600, "");
    play->set_effective_duration(60, 600);
    list.add(play);
    list.add(new text_ano(0, 600, "caption", ""));
    eventstream_qt writer(m.movie, {0, 0, 48, 64}, &list);
    qt_out_track track = reinterpret_cast<qt_out_track>(1);
    qt_out_media media = reinterpret_cast<qt_out_media>(2);
    EXPECT_EQ(writer.add_url_track(&track, &media), 0);
    list.add(url(1200, 600, "http://a"));
    EXPECT_EQ(writer.add_events_track(&track, &media), 0);
    EXPECT_EQ(track, reinterpret_cast<qt_out_track>(1));
    EXPECT_EQ(media, reinterpret_cast<qt_out_media>(2));
    EXPECT_EQ(qt_out_movie_track_count(m.movie), 1);
    kx_string href;
    eventstream_qt::make_href(false, "u", "", &href);
    EXPECT_EQ(href, "<u>");
    eventstream_qt::make_href(true, "u", "t", &href);
    EXPECT_EQ(href, "A<u>T<t>");
}

// Open URLs at 0 and at 4 s: the first fires from the key sample's frame-loaded actions, the
// second from the override sample that starts at 4 s; the sample between changes nothing and
// the track ends at the last change time.
TEST(eventstream_qt_wired, url_track)
{
    zt::temp_dir dir;
    movie_under_test m(dir);
    maml list;
    list.add(url(0, 1200, "http://a.example/"));
    list.add(url(2400, 600, "http://b.example/", "_blank"));
    eventstream_qt writer(m.movie, {0, 0, 48, 64}, &list);
    qt_out_track track = nullptr;
    qt_out_media media = nullptr;
    ASSERT_EQ(writer.add_url_track(&track, &media), 0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(writer.change_time_list(), (std::vector<int32_t>{1200, 2400, 3000}));
    EXPECT_EQ(qt_out_track_duration(track), 3000);
    std::vector<bool> keys;
    for (int32_t i = 1; i <= qt_out_media_sample_count(media); ++i) {
        bool key = false;
        qt_out_media_sample_info(media, i, nullptr, nullptr, nullptr, &key);
        keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 3u);
    const zt::fs::path file = m.finish();

    sprite_track t;
    read_sprite_track(dir, file, 0, &t);
    ASSERT_EQ(t.samples.size(), 3u);
    const int64_t times[] = {0, 1200, 2400}, durations[] = {1200, 1200, 600};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.samples[i].time, times[i]);
        EXPECT_EQ(t.samples[i].duration, durations[i]);
        EXPECT_EQ(keys[i], i == 0);
    }
    EXPECT_EQ(frame_actions(t.samples[0].atoms), (std::vector<std::string>{"6146:<http://a.example/>"}));
    EXPECT_EQ(frame_actions(t.samples[1].atoms), std::vector<std::string>{});
    EXPECT_EQ(frame_actions(t.samples[2].atoms), (std::vector<std::string>{"6146:<http://b.example/>T<_blank>"}));
    // The key sample: the transparent "Blank" image and sprite 1 showing it, hidden.
    qt_atom_container key = t.samples[0].atoms;
    const qt_atom sprite = qt_find_child_by_id(key, qt_atom_root, sprt, 1, nullptr);
    EXPECT_EQ(short_of(key, sprite, 4), 0);
    EXPECT_EQ(short_of(key, sprite, 100), 1);
    const qt_atom images = qt_find_child_by_index(
        key, qt_find_child_by_index(key, qt_atom_root, tb_fourcc("dflt"), 1, nullptr), tb_fourcc("imct"), 1, nullptr);
    const qt_atom blank = qt_find_child_by_id(key, images, tb_fourcc("imag"), 1, nullptr);
    EXPECT_EQ(data_of(key, qt_find_child_by_id(key, blank, tb_fourcc("name"), 1, nullptr)),
              (std::vector<uint8_t>{'B', 'l', 'a', 'n', 'k'}));

    // The track: named, layer -2, and its properties behind the sample description.
    box_reader boxes(file);
    const auto tracks = boxes.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(boxes.name_of(tracks[1]), "URL Track");
    const auto tkhd = boxes.path(tracks[1], {"tkhd"});
    EXPECT_EQ(int16_t(get_be16(&boxes.bytes[tkhd.first + 32])), -2);
    const auto stsd = boxes.path(tracks[1], {"mdia", "minf", "stbl", "stsd"});
    ASSERT_GT(stsd.second, stsd.first + 8 + 16);
    const size_t entry = stsd.first + 8;
    EXPECT_EQ(get_be32(&boxes.bytes[entry + 4]), sprt);
    const size_t properties_at = entry + 16;
    qt_atom_container properties = tb_new_handle(int32_t(get_be32(&boxes.bytes[entry]) - 16));
    std::memcpy(*properties, &boxes.bytes[properties_at], size_t(tb_get_handle_size(properties)));
    ASSERT_EQ(qt_check_atom_container(properties), 0);
    EXPECT_EQ(data_of(properties, qt_find_child_by_id(properties, qt_atom_root, 106, 1, nullptr)),
              std::vector<uint8_t>{0});
    EXPECT_EQ(data_of(properties, qt_find_child_by_id(properties, qt_atom_root, 105, 1, nullptr)),
              std::vector<uint8_t>{1});
    EXPECT_EQ(data_of(properties, qt_find_child_by_id(properties, qt_atom_root, 103, 1, nullptr)),
              (std::vector<uint8_t>{0, 0, 0, 4}));
    qt_dispose_atom_container(properties);
}

// A hotspot from 2 s to 5 s with an open-URL child: the key sample lasts 1200 and shows sprite 2
// hidden with image 1 and the click action; the override sample at 1200 gives sprite 2 its
// image 2. A go-to-time at 2.5 s keeps id 2 and adds no sprite; a second hotspot from 3 s to
// 5 s with play and pause children is sprite 3 with image 3 ("Hotspot 2"). The track ends at
// 3000.
TEST(eventstream_qt_wired, events_track_with_hotspots)
{
    zt::temp_dir dir;
    movie_under_test m(dir);
    maml list;
    {
        maml children;
        children.add(url(0, 0, "http://c.example/"));
        list.add(hotspot(1200, 1800, 3, children));
    }
    auto* go = new go_to_time_ano(1500, 600, 600, 600, "");
    go->set_effective_duration(1, 600);
    list.add(go);
    {
        maml children;
        auto* play = new play_ano(0, 600, "");
        play->set_flag(2);
        children.add(play);
        children.add(new pause_ano(0, 600, ""));
        list.add(hotspot(1800, 1200, 1, children));
    }
    eventstream_qt writer(m.movie, {0, 0, 48, 64}, &list);
    qt_out_track track = nullptr;
    qt_out_media media = nullptr;
    ASSERT_EQ(writer.add_url_track(&track, &media), 0);
    EXPECT_EQ(track, nullptr);
    ASSERT_EQ(writer.add_events_track(&track, &media), 0);
    ASSERT_NE(track, nullptr);
    const auto& table = writer.action_table();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1].id, 2);
    EXPECT_EQ(table[2].id, 2);
    EXPECT_EQ(table[3].id, 3);
    EXPECT_EQ(writer.change_time_list(), (std::vector<int32_t>{1200, 1500, 1501, 1800, 3000}));
    EXPECT_EQ(qt_out_track_duration(track), 3000);
    const zt::fs::path file = m.finish();

    sprite_track t;
    read_sprite_track(dir, file, 0, &t);
    ASSERT_EQ(t.samples.size(), 5u);
    const int64_t times[] = {0, 1200, 1500, 1501, 1800}, durations[] = {1200, 300, 1, 299, 1200};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t.samples[i].time, times[i]) << i;
        EXPECT_EQ(t.samples[i].duration, durations[i]) << i;
    }
    qt_atom_container key = t.samples[0].atoms;
    EXPECT_EQ(qt_count_children(key, qt_atom_root, sprt), 3);
    const struct {
        int16_t id;
        int16_t layer;
        std::vector<std::string> click;
    } rows[] = {
        {2, -3, {"6146:<http://c.example/>"}},
        {3, -1, {"1025:65536", "1025:0"}},
    };
    for (const auto& row : rows) {
        const qt_atom s = qt_find_child_by_id(key, qt_atom_root, sprt, row.id, nullptr);
        ASSERT_NE(s, 0) << row.id;
        EXPECT_EQ(short_of(key, s, 4), 0);
        EXPECT_EQ(short_of(key, s, 5), row.layer);
        EXPECT_EQ(short_of(key, s, 100), 1);
        const qt_atom click = qt_find_child_by_id(key, s, tb_fourcc("evnt"), tb_fourcc("clik"), nullptr);
        EXPECT_EQ(actions_of(key, click), row.click) << row.id;
    }
    const qt_atom images = qt_find_child_by_index(
        key, qt_find_child_by_index(key, qt_atom_root, tb_fourcc("dflt"), 1, nullptr), tb_fourcc("imct"), 1, nullptr);
    EXPECT_EQ(qt_count_children(key, images, tb_fourcc("imag")), 3);
    for (int id : {2, 3}) {
        const qt_atom image = qt_find_child_by_id(key, images, tb_fourcc("imag"), id, nullptr);
        const std::vector<uint8_t> name = data_of(key, qt_find_child_by_id(key, image, tb_fourcc("name"), 1, nullptr));
        EXPECT_EQ(std::string(name.begin(), name.end()), "Hotspot " + std::to_string(id - 1));
    }
    // Each override sample holds what changes then: a sprite's image, or the go-to-time.
    const struct {
        size_t sample;
        int16_t sprite;  // 0: none
        int16_t image;
        std::vector<std::string> actions;
    } changes[] = {
        {1, 2, 2, {}},
        {2, 0, 0, {"1027:600"}},
        {3, 0, 0, {}},
        {4, 3, 3, {}},
    };
    for (const auto& c : changes) {
        qt_atom_container atoms = t.samples[c.sample].atoms;
        EXPECT_EQ(qt_count_children(atoms, qt_atom_root, sprt), c.sprite ? 1 : 0) << c.sample;
        if (c.sprite) {
            const qt_atom s = qt_find_child_by_id(atoms, qt_atom_root, sprt, c.sprite, nullptr);
            EXPECT_EQ(short_of(atoms, s, 100), c.image) << c.sample;
        }
        EXPECT_EQ(frame_actions(atoms), c.actions) << c.sample;
    }
    box_reader boxes(file);
    EXPECT_EQ(boxes.name_of(boxes.tracks()[1]), "Events Track");
}

}  // namespace TEST_FILE_NAMESPACE
