// Runs of the whole program from its command line with no display, in a test's own folder,
// and what the tests ask of the files it makes.
#pragma once

#include "base/kx_string.h"
#include "batch/batch_entry.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_formats.h"
#include "settings/settings_record.h"
#include "support/hang_limit.h"
#include "support/test_support.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zr {

inline std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The default setting's document with each text `from` replaced by `to`; a `from` the
// document does not hold fails the test.
inline std::string edited_setting(const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::string text = zt::read_text(zt::fixture("settings/default.xml"));
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// A batch text file of numbered items, each a source file with its setting, into "out": one
// run of the program carries them all.
inline std::string batch_text(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string text = "[batch]\nname=Items.batch\ndestination=out\n[files]\n";
    for (size_t i = 0; i < items.size(); ++i)
        text += "file" + std::to_string(i + 1) + "=" + items[i].first + "\nsetting" + std::to_string(i + 1) + "=" +
                items[i].second + "\n";
    return text;
}

// An "asf" setting of one target rate: `codec` at `kbit_s` and `width` x `height`, with
// Windows Media Audio (32 kbit/s mono at 44.1 kHz) and the page.
inline settings_record asf_setting(const char (&codec)[5], uint32_t kbit_s, int16_t width, int16_t height)
{
    settings_record r;
    set_curr_deflt(r);
    r.output_format = settings_fmt::asf;
    std::snprintf(r.output_file_suffix_value, sizeof r.output_file_suffix_value, ".asf");
    r.video_encode_avi_codec = settings_win_fourcc(codec);
    r.video_encode_windows_media_intelligent_stream_bitrate[0] = kbit_s;
    r.audio_encode_windows_media_codec = 353;
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 0;
    r.audio_encode_data_rate_bits_per_second = 32000;
    for (uint8_t slot = 0; slot < 5; ++slot)
        r.option_set(5, uint8_t(33 + slot), slot == 0 ? 1 : 0);
    r.option_set(1, 14, 1);  // the page
    r.video_encode_image_size_width = width;
    r.video_encode_image_size_height = height;
    return r;
}

// The items of a batch file, read from its item list; none when it cannot be read.
inline std::vector<batch_entry> batch_items(const zt::fs::path& batch)
{
    std::vector<batch_entry> out;
    tb_fsspec fss{};
    tb_make_fsspec_path(batch.c_str(), &fss);
    const int16_t ref = tb_res_open(&fss, tb_perm_read);
    if (ref <= 0)
        return out;
    if (tb_handle list = tb_get1_resource(tb_fourcc("Btch"), 1127)) {
        const int32_t size = tb_get_handle_size(list);
        for (int32_t at = 0; at + batch_entry_size <= size; at += batch_entry_size) {
            batch_entry e;
            batch_entry_read(reinterpret_cast<const uint8_t*>(*list) + at, &e);
            out.push_back(e);
        }
    }
    tb_res_close(ref);
    return out;
}

class zentrel_run : public testing::Test {
protected:
    zt::temp_dir dir;
    // A command the program is started under (e.g. "/usr/bin/time -f %M -o rss.txt"), or none.
    std::string launcher;

    // A second of 160 x 120 Photo-JPEG with PCM sound, as a camera or an editor leaves it.
    zt::fs::path movie(const std::string& name)
    {
        zt::fs::create_directories((dir / name).parent_path());
        return mf::make_movie(dir, name, "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=160x120:rate=15", "1");
    }

    // Runs zentrel in the test's folder with its own data and temporary folders, no display
    // server and no session bus, and `environment`'s assignments; a run that would wait for
    // ever is cut off (exit 124). Returns the exit code; what it wrote to standard error goes to
    // `err`, to standard output to `out`.
    int run(const std::string& args, std::string* err = nullptr, std::string* out = nullptr,
            const std::string& environment = "")
    {
        zt::fs::create_directories(dir / "home");
        zt::fs::create_directories(dir / "tmp");
        const std::string script = "cd " + quoted(dir.path().string()) +
                                   " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                                   quoted((dir / "tmp").string()) + " " + environment +
                                   " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS"
                                   " && timeout " + zt::hang_limit() + " " + launcher + " " +
                                   quoted((zt::bin_dir() / "zentrel").string()) + " " + args +
                                   " 2>err.txt";
        zt::write_text(dir / "run.sh", script + "\n");
        const int rc = zt::run("bash " + quoted((dir / "run.sh").string()), out);
        if (err)
            *err = zt::read_text(dir / "err.txt");
        return rc;
    }

    // The streams ffprobe sees, one "kind codec" line each.
    static std::string streams(const zt::fs::path& path)
    {
        std::string out;
        zt::run("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " + quoted(path.string()),
                &out);
        return out;
    }

    // Whether ffmpeg decodes every stream to its end without a complaint.
    static bool decodes_cleanly(const zt::fs::path& path)
    {
        std::string out;
        const int rc = zt::run("ffmpeg -v error -i " + quoted(path.string()) + " -f null - 2>&1", &out);
        return rc == 0 && out.empty();
    }

    // A setting as the document its file holds.
    static std::string document_text(const settings_record& record)
    {
        xml_tag document(kx_string(), nullptr);
        kx_string text;
        EXPECT_EQ(settings_to_document(record, &document, false, text), 0);
        return std::string(text.c_str(), size_t(text.length()));
    }

    // Stores a setting in the settings folder as a document, where the job finds it by name.
    void save_setting(const settings_record& setting, const std::string& name)
    {
        zt::fs::create_directories(dir / "home" / "Zentrel Settings");
        zt::write_text(dir / "home" / "Zentrel Settings" / name, document_text(setting));
    }

    static std::vector<std::string> files_under(const zt::fs::path& folder)
    {
        std::vector<std::string> out;
        if (!zt::fs::exists(folder))
            return out;
        for (const auto& e : zt::fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                out.push_back(zt::fs::relative(e.path(), folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};


}  // namespace zr
