// The source adapter's part in a job, stood in for by the movie's own file source (as the
// batch queue's adapter will give it): the engine's source hooks and the sources of the
// audio chain and the video path. Shared by the job tests and the job benchmark.
#pragma once

#include "audio/audio_chain.h"
#include "engine/engine_hooks.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "framework/audio_prep.h"
#include "framework/qt_file_source.h"
#include "video/video_path.h"

#include <cstring>
#include <memory>
#include <string>

namespace standin {

struct state {
    std::unique_ptr<qt_file_source> source;
    tb_fsspec file_spec{};
};

inline state& current()
{
    static state s;
    return s;
}

inline kx_source* source() { return current().source.get(); }

// Opens the movie as the job's source and installs the hooks; false when it cannot be read.
inline bool open(const std::string& path)
{
    state& st = current();
    st.file_spec = {};
    st.file_spec.name[0] = uint8_t(path.size());
    std::memcpy(st.file_spec.name + 1, path.data(), path.size());
    st.source = std::make_unique<qt_file_source>(st.file_spec);
    if (st.source->analyze(1) != 0 || qt_media_in_open(&st.file_spec, false, true, true) != 0)
        return false;
    engine_source_hooks& s = engine_source();
    s.present = [] { return true; };
    s.kind = [] { return int16_t(1); };
    s.file_spec = [](tb_fsspec* out) {
        *out = current().file_spec;
        return true;
    };
    s.get_duration = [] { return qt_movie_duration(qt_input_state.movie); };
    s.time_scale = [] { return qt_movie_time_scale(qt_input_state.movie); };
    s.has_audio = [] { return qt_input_state.sound_count > 0; };
    s.get_audio_rate = [] { return int32_t(22050); };
    s.has_video = [] { return qt_input_state.video_count > 0; };
    s.natural_size = [](int16_t* width, int16_t* height) {
        *width = qt_input_state.video[0].width;
        *height = qt_input_state.video[0].height;
    };
    s.init = [] {
        g_time.src_scale = qt_movie_time_scale(qt_input_state.movie);
        g_time.src_duration = qt_movie_duration(qt_input_state.movie);
        g_time.src_duration_out = static_cast<int32_t>(double(g_time.src_duration) * g_time.out_scale / g_time.src_scale);
        audio_source_snd_setup(22050, 2);
        current().source->init();
        audio_chain_install_source(source);
        video_install_source(source);
        const int32_t rate = qt_input_state.video[0].frame_rate;
        g_time.frame_duration = rate > 0 ? int32_t(int64_t(g_time.video_scale) * 10000 / rate) : 0;
        return int16_t(0);
    };
    return true;
}

inline void close()
{
    video_install_source(nullptr);
    audio_chain_install_source(nullptr);
    current().source.reset();
    qt_media_in_dispose();
    engine_source() = {};
}

}  // namespace standin
