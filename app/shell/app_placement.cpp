/*
 * Keeps the frame's rectangle and decoration edges as one line of text in the data folder and puts
 * the frame back from it. Restoring parses the text, refuses it when a number is out of range, and
 * shifts the whole frame, decoration included, onto a screen before the window is moved. The
 * checks, the clamping and the text conversion work on their arguments alone; only the saving, the
 * restoring and the screen list ask the system.
 */
#include "app/shell/app_placement.h"

#include "app/shell/app_frame.h"
#include "base/app_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

namespace {

int64_t overlap_area(const w32_rect& a, const w32_rect& b)
{
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    // Both lengths are tested because rectangles apart in both directions give two negatives,
    // whose product would look like an overlap.
    return w > 0 && h > 0 ? w * h : 0;
}

// Moves one edge pair into [low, high], keeping the length (cut to the room there is).
void fit_span(int32_t* start, int32_t* end, int32_t low, int32_t high)
{
    // With 0 to 1920 allowed, 1800 to 2600 keeps its length of 800 and becomes 1120 to 1920, while
    // 100 to 3000 is cut to 0 to 1920. Cutting the length first keeps the upper bound of the clamp
    // from falling below low.
    const int32_t length = std::min(*end - *start, high - low);
    *start = std::clamp(*start, low, high - length);
    *end = *start + length;
}

std::string placement_path()
{
    std::string folder;
    // The empty path stands for no data folder: saving turns it into an error, restoring then does
    // nothing.
    if (app_data_folder(&folder) != 0)
        return std::string();
    return folder + "/" + placement_file_name;
}

}  // namespace

bool placement_rect_sane(const w32_rect& r)
{
    for (int32_t edge : {r.left, r.top, r.right, r.bottom})
        if (edge < -placement_limit || edge > placement_limit)
            return false;
    // Edges in range are not enough: -20000 to 20000 passes the loop above but is 40000 wide and
    // is refused here.
    const int64_t width = int64_t(r.right) - r.left;
    const int64_t height = int64_t(r.bottom) - r.top;
    return width > 0 && height > 0 && width <= placement_limit && height <= placement_limit;
}

w32_rect placement_clamp_to_screens(const w32_rect& rect, const std::vector<w32_rect>& screens)
{
    if (screens.empty())
        return rect;
    // The first screen stands unless another has a larger overlap; on a tie the earlier one in the
    // list stays.
    const w32_rect* best = &screens.front();
    int64_t best_area = 0;
    for (const w32_rect& s : screens) {
        const int64_t area = overlap_area(rect, s);
        if (area > best_area) {
            best_area = area;
            best = &s;
        }
    }
    w32_rect out = rect;
    fit_span(&out.left, &out.right, best->left, best->right);
    fit_span(&out.top, &out.bottom, best->top, best->bottom);
    return out;
}

std::vector<w32_rect> placement_screens()
{
    std::vector<w32_rect> screens;
    const int32_t count = w32_screen_count();
    for (int32_t i = 0; i < count; ++i) {
        w32_rect r{};
        // Screens that give no area, or an empty one, are left out, so the clamping has room to
        // work with on each screen listed.
        if (w32_screen_work_area(i, &r) && r.right > r.left && r.bottom > r.top)
            screens.push_back(r);
    }
    return screens;
}

// In a client 800 wide, a window 300 wide at 700 moves to 500; one 1000 wide goes to 0, because
// the inner max keeps the upper bound from turning negative.
void placement_clamp_child(int32_t* x, int32_t* y, int32_t width, int32_t height, int32_t client_width,
                           int32_t client_height)
{
    *x = std::clamp(*x, 0, std::max(0, client_width - width));
    *y = std::clamp(*y, 0, std::max(0, client_height - height));
}

bool placement_parse(const std::string& text, w32_rect* out, w32_rect* edges)
{
    std::istringstream in(text);
    std::string word;
    // Read as 64-bit and checked before being narrowed to int32_t below, so a huge number is
    // refused and not cut down to one that seems valid.
    int64_t v[4] = {};
    int64_t e[4] = {};
    if (!(in >> word) || word != "frame")
        return false;
    for (int64_t& value : v)
        if (!(in >> value) || value < -placement_limit || value > placement_limit)
            return false;
    // The text may end after the four frame numbers, and the edges then stay 0. Otherwise the word
    // "edges", four numbers and nothing more must follow.
    if (in >> word) {
        if (word != "edges")
            return false;
        for (int64_t& value : e)
            if (!(in >> value) || value < 0 || value > placement_edge_limit)
                return false;
        if (in >> word)
            return false;
    }
    const w32_rect r{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    if (!placement_rect_sane(r))
        return false;
    *out = r;
    if (edges)
        *edges = w32_rect{int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3])};
    return true;
}

std::string placement_format(const w32_rect& r, const w32_rect& e)
{
    // Gives for example "frame 100 0 900 600 edges 8 31 8 8", in the order placement_parse reads
    // it.
    return "frame " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom) + " edges " + std::to_string(e.left) + " " + std::to_string(e.top) + " " +
           std::to_string(e.right) + " " + std::to_string(e.bottom) + "\n";
}

w32_rect placement_fit_frame(const w32_rect& rect, const w32_rect& edges, const std::vector<w32_rect>& screens)
{
    // Content 100, 0, 900, 600 with edges 8, 31, 8, 8 makes an outer frame of 92, -31, 908, 608.
    // On a screen starting at 0, 0 with room enough, it moves down to 0 to 639, and the content
    // comes back as 100, 31, 900, 631.
    const w32_rect outer{rect.left - edges.left, rect.top - edges.top, rect.right + edges.right,
                         rect.bottom + edges.bottom};
    const w32_rect fitted = placement_clamp_to_screens(outer, screens);
    w32_rect inner{fitted.left + edges.left, fitted.top + edges.top, fitted.right - edges.right,
                   fitted.bottom - edges.bottom};
    // A screen smaller than the decoration itself: the content keeps a pixel.
    inner.right = std::max(inner.right, inner.left + 1);
    inner.bottom = std::max(inner.bottom, inner.top + 1);
    return inner;
}

// Written to a work file renamed over the old one: a run cut short leaves the old placement.
int16_t placement_save_frame()
{
    // A frame nobody saw (a command-line run off screen) has no placement of its own.
    w32_placement p{};
    // Having nothing to keep is no error: 0 is returned and the file of an earlier run stays as it
    // is.
    if (!w32_is_window_visible(app_frame_window()) || !w32_get_window_placement(app_frame_window(), &p) ||
        !placement_rect_sane(p.normal))
        return 0;
    const std::string path = placement_path();
    if (path.empty())
        return -120;
    const std::string work = path + ".new";
    std::FILE* f = std::fopen(work.c_str(), "wb");
    if (!f)
        return -36;
    const std::string text = placement_format(p.normal, p.edges);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write, and because it can
    // report data that did not reach the disk. The rename is reached only when both went well.
    if (std::fclose(f) != 0 || !written || std::rename(work.c_str(), path.c_str()) != 0) {
        std::remove(work.c_str());
        return -36;
    }
    return 0;
}

void placement_restore_frame()
{
    const std::string path = placement_path();
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    char buffer[256] = {};
    // The longest line placement_format writes for numbers within the limits is under 60 bytes, so
    // the buffer holds it whole.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    w32_rect saved{};
    w32_rect edges{};
    if (!placement_parse(std::string(buffer, n), &saved, &edges))
        return;
    // The rectangle kept is the content's; the desktop puts its caption and borders round it,
    // so they are kept too and must fit on the screen with it (a frame clamped on its content
    // alone had its caption above the screen's top edge, out of the mouse's reach).
    w32_placement p{SW_SHOWNORMAL, placement_fit_frame(saved, edges, placement_screens()), w32_rect{}};
    w32_set_window_placement(app_frame_window(), &p);
}
