// What the input window's desktop tests share, beside desktop_program's tools, start-up and
// greys: the movies they make, the script that opens an entry into the input window, an
// output's duration by ffprobe, and the batch file the program leaves, read back.
#pragma once

#include "app/desktop_program.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "platform/toolbox/tb_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace win_in_desktop {

using desktop_program::expect_in_greys;
using desktop_program::have_tools;
using desktop_program::missing_tools;

// 320 x 240 at ten frames a second with a 440 Hz tone, MJPEG and PCM. Flat colours only, so
// that the reviewed pictures in sixteen greys hold them. The exit status of ffmpeg.
inline int make_flat_movie(const zt::fs::path& movie, int seconds)
{
    return zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                   "sine=frequency=440:sample_rate=22050 -t " +
                   std::to_string(seconds) +
                   " -vf \"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                   "-c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                   desktop_script::quoted(movie.string()));
}

// One 320 x 240 picture in the same flat colours.
inline int make_flat_still(const zt::fs::path& picture)
{
    return zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1 -vf "
                   "\"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" " +
                   desktop_script::quoted(picture.string()));
}

struct opening {
    const char* file = "a.mov";  // in the test's folder
    const char* exports = "";    // more of the program's variables: " NAME=\"value\"", exported before it starts
    const char* calls = "";      // more automation calls after AddFile and SelectAll: " $(call ...)"
};

// The script up to the input window shown: the program started (desktop_program::started),
// the file added as the batch's one entry, selected and opened by Source (Ctrl+R).
inline std::string opened(const opening& o = {})
{
    return std::string(desktop_script::take_shot) + (*o.exports ? std::string("export") + o.exports + "\n" : "") +
           desktop_program::started +
           "echo \"$(call AddFile \"'$PWD/" +
           o.file + "'\") $(call SelectAll)" + o.calls +
           "\" >> calls.txt\n"
           "xdotool key ctrl+r\n"
           "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n";
}

// Waits for the picture on screen: its black left stripe covers the frame's grey. drawn() stays
// defined for the rest of the script.
constexpr const char* until_drawn =
    "drawn() { grab probe $wid '0,17 999,40'; [ \"$(convert probe.png -format '%[fx:int(255*p{20,60})]' info:)\" -lt 64 ]; }\n"
    "until_true drawn || echo 'no picture drawn'\n";

// The duration ffprobe reads of the one output in the folder; -1 when there is none.
inline double probed_duration(const zt::fs::path& folder)
{
    if (!zt::fs::is_directory(folder))
        return -1;
    for (const auto& entry : zt::fs::directory_iterator(folder)) {
        std::string out;
        zt::run("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                    desktop_script::quoted(entry.path().string()),
                &out);
        return std::atof(out.c_str());
    }
    return -1;
}

inline zt::fs::path batch_file_in(const zt::fs::path& home)
{
    for (const auto& entry : zt::fs::recursive_directory_iterator(home))
        if (entry.path().filename() == "Zentrel Batch")
            return entry.path();
    return {};
}

// The batch file the program left in its home folder opened as this process's batch, holding
// the one entry; close_batch() puts an empty batch back.
inline ::testing::AssertionResult open_left_batch(const zt::fs::path& home)
{
    const zt::fs::path file = batch_file_in(home);
    if (file.empty())
        return ::testing::AssertionFailure() << "no batch file under " << home;
    app_res_open();
    batch_init();
    tb_fsspec batch{};
    tb_make_fsspec_path(file.c_str(), &batch);
    if (const int error = batch_open_file(batch); error != 0)
        return ::testing::AssertionFailure() << "the batch file " << file << " does not open: " << error;
    if (g_batch.count() != 1)
        return ::testing::AssertionFailure() << "the batch holds " << g_batch.count() << " entries, not 1";
    return ::testing::AssertionSuccess();
}

inline void close_batch()
{
    batch_close();
    batch_init();
}

}  // namespace win_in_desktop
