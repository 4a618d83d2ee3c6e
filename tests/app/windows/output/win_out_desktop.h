// What the output window's desktop tests share, beside desktop_program's tools, start-up and
// greys: the movie they encode and the script's view of the output window.
#pragma once

#include "app/desktop_program.h"

#include <string>

namespace win_out_desktop {

// A testsrc movie with sound at fifteen frames a second, its colours pushed to full or none (the
// codecs' pixels then stay far from the tolerance of the picture comparison). The exit status of
// ffmpeg.
inline int make_movie(const zt::temp_dir& dir, int seconds)
{
    return zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i "
                   "sine=frequency=440:sample_rate=22050 -t " +
                   std::to_string(seconds) +
                   " -vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                   "-c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                   desktop_script::quoted((dir / "a.mov").string()));
}

// Pictures of the output window alone: its content (from (324, 52) of the frame once its title
// is dragged to the top) of the given height, with the rectangles listed ("x0,y0 x1,y1;...", in
// the window's coordinates) blacked out: the figures that differ from run to run. `at x y`
// clicks at a place of that content; `to_top` drags the window's title to the frame's top.
constexpr const char* output_window =
    "grab() { args=(); IFS=';' read -ra rects <<< \"$3\"; for r in \"${rects[@]}\"; do args+=(-draw \"rectangle $r\"); done\n"
    "  import -window \"$wid\" png:- | convert - -crop 352x$2+324+52 +repage -colorspace Gray -fill black \"${args[@]}\" \"$1.png\"; }\n"
    "at() { xdotool mousemove --window $wid $((324 + $1)) $((52 + $2)) click 1; }\n"
    "to_top() { xdotool mousemove 500 129 mousedown 1 mousemove 500 90 mousemove 500 40 mouseup 1; }\n";

}  // namespace win_out_desktop
