// The hotspot marquee in the real program on a desktop (Xvfb with openbox, driven by xdotool's
// presses, moves and releases): a rectangle hotspot imported into the event-stream window is
// moved, pulled by a corner and drawn anew on the input window's picture of a 320 x 240
// four-colour source, then moved at double size. After each edit the hotspot's rectangle, read
// back from the event stream the window exports, and the status line's text are the expected
// movie pixels, and the picture away from the outline is the picture before the edit. A
// polygon hotspot shows its outline and a drag over it changes nothing. The marquee with its
// handles at full and double size, and the polygon's outline, against reviewed pictures.
#include "app/desktop_program.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/maml.h"
#include "base/fsspec.h"
#include "events/eventstream_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

using desktop_program::have_tools;

// Red, green, blue and white quarters (top left, top right, bottom left, bottom right).
void make_quarters(const zt::fs::path& movie)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i color=red:size=160x120:rate=10 -f lavfi -i "
                      "color=lime:size=160x120:rate=10 -f lavfi -i color=blue:size=160x120:rate=10 -f lavfi -i "
                      "color=white:size=160x120:rate=10 -t 2 "
                      "-filter_complex '[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack,format=yuv420p[v]' "
                      "-map '[v]' -c:v mjpeg -q:v 2 " +
                      quoted(movie.string())),
              0);
}

// The hotspots' start shapes read back from an exported event stream: "top,left,bottom,right"
// for a rectangle, "poly x,y x,y ..." for a polygon; one entry a hotspot.
std::vector<std::string> hotspot_shapes(const zt::fs::path& path)
{
    std::vector<std::string> out;
    if (!zt::fs::exists(path))
        return {"no file " + path.string()};
    maml list;
    fsspec file{};
    tb_make_fsspec_path(path.c_str(), &file);
    if (eventstream_read_file(&file, &list, false) != 0)
        return {"unreadable " + zt::read_text(path)};
    for (uint32_t i = 0; i < list.size(); ++i) {
        auto* h = dynamic_cast<hotspot_ano*>(list[i]);
        if (!h || !h->get_shape())
            continue;
        const hotspot_ano::hotspot_shape* s = h->get_shape();
        if (s->get_kind() == 2) {
            const auto* p = static_cast<const hotspot_ano::hotspot_poly*>(s);
            std::string text = "poly";
            for (size_t k = 0; k < p->xs.size() && k < p->ys.size(); ++k)
                text += " " + std::to_string(p->xs[k]) + "," + std::to_string(p->ys[k]);
            out.push_back(text);
        } else {
            const auto* r = static_cast<const hotspot_ano::hotspot_rect*>(s);
            out.push_back(std::to_string(r->top) + "," + std::to_string(r->left) + "," + std::to_string(r->bottom) + "," +
                          std::to_string(r->right));
        }
    }
    return out;
}

// The picture's pixels as RGB bytes (ImageMagick's raw output of a PNG).
std::vector<uint8_t> rgb_of(const zt::fs::path& png)
{
    std::string bytes;
    zt::run("convert " + quoted(png.string()) + " -depth 8 rgb:-", &bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct area {
    int top, left, bottom, right;  // picture pixels, right and bottom outside
};

// Whether (x, y) lies on a marquee's outline or handles: within 8 pixels inside its edges or
// one outside.
bool on_marquee(int x, int y, const area& r)
{
    if (x < r.left - 1 || x > r.right || y < r.top - 1 || y > r.bottom)
        return false;
    return x < r.left + 8 || x >= r.right - 8 || y < r.top + 8 || y >= r.bottom - 8;
}

// Pixels of two shots of the picture (width x height) that differ by more than a rounding away
// from every given marquee.
int changed_away_from(const zt::fs::path& a, const zt::fs::path& b, int width, int height, const std::vector<area>& marquees)
{
    const std::vector<uint8_t> p = rgb_of(a), q = rgb_of(b);
    if (p.size() != size_t(width) * height * 3 || q.size() != p.size())
        return -1;
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool skip = false;
            for (const area& m : marquees)
                skip = skip || on_marquee(x, y, m);
            if (skip)
                continue;
            const size_t i = (size_t(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[i + c]) - int(q[i + c])) > 40) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

std::string lines_with(const std::string& text, const std::string& start)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(start, 0) == 0)
            out += line.substr(start.size()) + "\n";
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// The script's helpers. The picture's top-left corner lies at (px, py) of the frame window
// (at full size);
// the event-stream window's list row 0 at y 135, its Import and Export buttons at y 456.
std::string helpers()
{
    return std::string(desktop_script::take_shot) +
           "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
           "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
           "px=14; py=49\n"
           "colour() { import -window $wid png:- | convert - -format \"%[fx:round(p{$1,$2}.r)],"
           "%[fx:round(p{$1,$2}.g)],%[fx:round(p{$1,$2}.b)]\" info:; }\n"
           "click() { xdotool mousemove $1 $2 click 1 mousemove 1000 740; sleep 0.6; }\n"
           "answer() { until_true '[ -n \"$(popup)\" ]' || echo 'no dialog'; sleep 1; "
           "xdotool key ctrl+a; xdotool type --delay 20 \"$1\"; xdotool key Return; "
           "until_true '[ -z \"$(popup)\" ]' || echo 'the dialog stays'; sleep 0.8; }\n"
           "export_to() { click 775 456; answer \"$PWD/$1\"; }\n"
           "import_from() { click 698 456; answer \"$PWD/$1\"; }\n"
           // A row chosen: the marquee it prepares is drawn afresh on the picture.
           "shown() { grep -c '^hotspot marquee shown' trace.txt; }\n"
           "row() { n_shown=$(shown); click 650 $((135 + 20 * $1)); }\n"
           // The input window in front (a click on its title), once the marquee marches.
           "to_input() { click 170 29; until_true \"[ \\$(shown) -gt $n_shown ]\" || echo \"no marquee $1\"; "
           "sleep 0.5; }\n"
           // The picture alone, in colour (w x h from its top-left corner).
           "picture() { import -window $wid png:- | convert - -crop ${2}x${3}+$px+$py +repage \"$1.png\"; }\n"
           // A drag from picture point (x0, y0) to (x1, y1) in eight steps, the button held.
           "drag() { n=$(grep -c '^hotspot marquee released' trace.txt)\n"
           "  xdotool mousemove --window $wid $((px + $1)) $((py + $2)) mousedown 1; sleep 0.3\n"
           "  for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --window $wid $((px + $1 + ($3 - $1) * i / 8)) "
           "$((py + $2 + ($4 - $2) * i / 8)); sleep 0.1; done\n"
           "  sleep 0.3; xdotool mouseup 1\n"
           "  until_true \"[ \\$(grep -c '^hotspot marquee released' trace.txt) -gt $n ]\" || echo 'no release'\n"
           "  xdotool mousemove 1000 740; sleep 1; }\n"
           // The last status text the marquee showed, written down under a name.
           "status() { echo \"$1 $(grep '^hotspot marquee status' trace.txt | tail -1 | cut -d' ' -f4-)\" >> statuses.txt; }\n"
           // Two shots of the marquee at different phases. The outline steps on the program's idle
           // turns, which a loaded machine can hold back for seconds: the second shot is taken
           // again until its pixels differ, within the usual deadline (the files' bytes differ
           // whenever the clock's second does: ImageMagick dates each file it writes).
           "phases() { picture \"$1a\" $2 $3; until_true \"sleep 0.05; picture '$1b' $2 $3; "
           "[ \\\"\\$(compare -metric AE '$1a.png' '$1b.png' null: 2>&1)\\\" != 0 ]\" "
           "|| echo \"the $1 outline did not move\"; }\n";
}

// The helpers, then the program started and the movie's entry opened into the input window.
std::string opened()
{
    return helpers() +
           "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
           "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
           "xdotool mousemove 1000 740\n"
           "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
           "xdotool key ctrl+r\n"
           "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n";
}

}  // namespace

TEST(media_events_marquee_display, moves_grows_and_draws_reach_the_hotspot_and_leave_the_picture_clean)
{
    if (!have_tools())
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    make_quarters(dir / "a.mov");
    // A rectangle hotspot over the green quarter (top, left, bottom, right) and a polygon.
    zt::write_text(dir / "spots.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<hotspot time=\"0:0:0.500\" stop=\"0:0:1.500\" rectangle=\"30, 180, 100, 280\"/>\r\n"
                   "\t<hotspot time=\"0:0:1.000\" stop=\"0:0:1.800\" polygon=\"40, 150, 140, 140, 250, 200, 60, 220\"/>\r\n"
                   "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, opened() +
                 "until_true '[ \"$(colour $((px + 40)) $((py + 40)))\" = 1,0,0 ]' || echo 'no picture'\n"
                 "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'\n"
                 "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1\n"
                 "import_from spots.kxes\n"
                 "row 0; to_input rectangle\n"
                 // Moved 20 right and 20 down.
                 "picture before_move 320 240\n"
                 "drag 230 65 250 85; status move; picture after_move 320 240\n"
                 "export_to moved.kxes; to_input after-move\n"
                 // Pulled by its bottom-right handle.
                 "picture before_grow 320 240\n"
                 "drag 296 116 310 150; status grow; picture after_grow 320 240\n"
                 "export_to grown.kxes; to_input after-grow\n"
                 "shot hotspot_marquee_full $wid '0,0 999,40 rectangle 0,0 13,739 rectangle 335,0 999,739 "
                 "rectangle 0,290 999,739'\n"
                 "phases full_phase 320 240\n"
                 // A new one drawn left of it.
                 "picture before_draw 320 240\n"
                 "drag 170 10 230 40; status draw; picture after_draw 320 240\n"
                 "export_to drawn.kxes\n"
                 // The polygon: its outline shows, a drag over it changes nothing.
                 "row 1; to_input polygon\n"
                 "shot hotspot_marquee_polygon $wid '0,0 999,40 rectangle 0,0 13,739 rectangle 335,0 999,739 "
                 "rectangle 0,290 999,739'\n"
                 "n=$(grep -c '^hotspot marquee released' trace.txt)\n"
                 "xdotool mousemove --window $wid $((px + 180)) $((py + 160)) mousedown 1; sleep 0.3\n"
                 "xdotool mousemove --window $wid $((px + 230)) $((py + 200)); sleep 0.3; xdotool mouseup 1; sleep 1\n"
                 "[ $(grep -c '^hotspot marquee released' trace.txt) -eq $n ] || echo 'the polygon took an edit'\n"
                 "export_to polygon.kxes\n"
                 // Double size: the drawn marquee, then moved 40 right and 20 down in window pixels.
                 "row 0; to_input double; n_shown=$(shown); xdotool key ctrl+2\n"
                 // The window is wider at double size: its picture starts 8 pixels in, not 10.
                 "px=12\n"
                 "until_true '[ \"$(colour $((px + 600)) $((py + 400)))\" = 1,1,1 ]' || echo 'no double size'\n"
                 "until_true '[ $(shown) -gt $n_shown ]' || echo 'no marquee at double size'; sleep 0.5\n"
                 "shot hotspot_marquee_double $wid '0,0 999,40 rectangle 0,0 13,739 rectangle 655,0 999,739 "
                 "rectangle 0,530 999,739'\n"
                 "phases double_phase 640 480\n"
                 "drag 400 50 440 70; status double\n"
                 "xdotool key ctrl+1; sleep 1; export_to double.kxes\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "trace.txt");
    desktop_script::expect_as_reviewed(dir, {"hotspot_marquee_full", "hotspot_marquee_polygon", "hotspot_marquee_double"},
                                       out);

    const std::string polygon = "poly 40,150 140,140 250,200 60,220";
    struct {
        const char* step;
        const char* file;
        const char* rect;     // top, left, bottom, right
        const char* status;   // left, top to right, bottom
    } steps[] = {
        {"move", "moved.kxes", "50,200,120,300", "Hotspot: 200, 50 to 300, 120"},
        {"grow", "grown.kxes", "50,200,150,310", "Hotspot: 200, 50 to 310, 150"},
        {"draw", "drawn.kxes", "10,170,40,230", "Hotspot: 170, 10 to 230, 40"},
        {"polygon", "polygon.kxes", "10,170,40,230", nullptr},
        // At double size the window moved 40 and 20: the movie 20 and 10.
        {"double", "double.kxes", "20,190,50,250", "Hotspot: 190, 20 to 250, 50"},
    };
    const std::string statuses = zt::read_text(dir / "statuses.txt");
    for (const auto& s : steps) {
        EXPECT_EQ(hotspot_shapes(dir / s.file), (std::vector<std::string>{s.rect, polygon})) << s.step;
        if (s.status) {
            EXPECT_EQ(lines_with(statuses, std::string(s.step) + " "), std::string(s.status) + "\n") << s.step;
        }
    }

    // Away from the marquee before and after, the picture is as it was before the edit.
    const struct {
        const char* name;
        area before, after;
    } edits[] = {
        {"move", {30, 180, 100, 280}, {50, 200, 120, 300}},
        {"grow", {50, 200, 120, 300}, {50, 200, 150, 310}},
        {"draw", {50, 200, 150, 310}, {10, 170, 40, 230}},
    };
    for (const auto& e : edits) {
        const zt::fs::path a = dir / (std::string("before_") + e.name + ".png");
        const zt::fs::path b = dir / (std::string("after_") + e.name + ".png");
        EXPECT_EQ(changed_away_from(a, b, 320, 240, {e.before, e.after}), 0) << e.name;
    }
    // Two phases of the animation differ on the outline alone.
    EXPECT_EQ(changed_away_from(dir / "full_phasea.png", dir / "full_phaseb.png", 320, 240, {{50, 200, 150, 310}}), 0);
    EXPECT_NE(changed_away_from(dir / "full_phasea.png", dir / "full_phaseb.png", 320, 240, {}), 0);
    EXPECT_EQ(changed_away_from(dir / "double_phasea.png", dir / "double_phaseb.png", 640, 480, {{20, 340, 80, 460}}), 0);
    EXPECT_NE(changed_away_from(dir / "double_phasea.png", dir / "double_phaseb.png", 640, 480, {}), 0);
}

TEST(media_events_marquee_display, a_drag_whose_release_is_lost_with_the_focus_ends_as_a_release)
{
    if (!have_tools() || !zt::have_program("xmessage"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans, D-Bus, ffmpeg or xmessage is not installed";
    zt::temp_dir dir;
    make_quarters(dir / "a.mov");
    zt::write_text(dir / "spot.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                      "\t<hotspot time=\"0:0:0.500\" stop=\"0:0:1.500\" rectangle=\"30, 180, 100, 280\"/>\r\n"
                                      "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, opened() +
                 "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'\n"
                 "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1\n"
                 "import_from spot.kxes\n"
                 "row 0; to_input rectangle\n"
                 // A new marquee drawn over the blue quarter; another application takes the focus
                 // while the button is still held.
                 "xdotool mousemove --window $wid $((px + 20)) $((py + 150)) mousedown 1; sleep 0.3\n"
                 "xdotool mousemove --window $wid $((px + 100)) $((py + 200)); sleep 0.5\n"
                 "xmessage -name other -geometry +600+400 other 2>/dev/null & other=$!\n"
                 "until_true 'o=$(xdotool search --onlyvisible --classname other | head -1); [ -n \"$o\" ]'\n"
                 "xdotool windowactivate $o 2>/dev/null\n"
                 "until_true 'grep -q \"^hotspot marquee released\" trace.txt' || echo 'the drag did not end'\n"
                 "xdotool mouseup 1; kill $other; wait $other 2>/dev/null\n"
                 "status lost\n"
                 "export_to lost.kxes\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir);
    EXPECT_EQ(hotspot_shapes(dir / "lost.kxes"), std::vector<std::string>{"150,20,200,100"});
    EXPECT_EQ(zt::read_text(dir / "statuses.txt"), "lost Hotspot: 20, 150 to 100, 200\n");
}

}  // namespace TEST_FILE_NAMESPACE
