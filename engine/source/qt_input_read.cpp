/*
 * Converts the source movie's sound into 16-bit samples with one converter held here, and fetches
 * the movie's colour table. Setup takes the wanted format from the first sound table entry, so the
 * movie must be open and analysed before it. A chunk read then goes from the converter into g_read
 * and on to audio_state.source_snd, which audio_state.in_samples points into. Closing drops the
 * converter, after which reads fail until the next setup.
 */
#include "engine/source/qt_input_read.h"

#include "base/trace.h"
#include "engine/source/qt_input.h"
#include "framework/audio_prep.h"
#include "platform/quicktime/qt_movie_color.h"
#include "platform/quicktime/qt_sound.h"

#include <cstring>
#include "platform/toolbox/tb_byte_order.h"

qt_audio_reader_rec qt_audio_reader;

namespace {

qt_sound_converter g_converter = nullptr;
std::vector<int16_t> g_read;


// Fields are written big-endian whatever the machine, and bytes not set here stay 0.
std::vector<uint8_t> wanted_description(int16_t channels, uint32_t rate)
{
    std::vector<uint8_t> d(36, 0);
    put_be32(&d[0], 36);
    put_be32(&d[4], tb_fourcc("sowt"));
    put_be16(&d[14], 1);
    put_be16(&d[24], uint32_t(channels));
    put_be16(&d[26], 16);
    put_be32(&d[32], rate);
    return d;
}

}  // namespace

int16_t qt_audio_in_setup()
{
    trace_label("> qt_audio_in_setup ");
    // Closes the converter of an earlier setup, since opening below overwrites g_converter.
    qt_audio_in_close();
    if (!qt_input_state.movie || qt_input_state.sound_count < 1) {
        trace_label("~qt_audio_in_setup");
        return -1;
    }
    const qt_track_info& first = qt_input_state.sound[0];
    qt_audio_reader.channels = first.stereo ? 2 : 1;
    // 44100 << 16 is 2,890,137,600, above the signed 32-bit maximum, hence the unsigned literal.
    qt_audio_reader.rate = first.sample_rate != 0 ? first.sample_rate : (44100u << 16);
    qt_audio_reader.description = wanted_description(qt_audio_reader.channels, qt_audio_reader.rate);
    // The description of the wanted sound is the audio path's input description.
    audio_state.in_rate = qt_audio_reader.rate;
    audio_state.in_channels = qt_audio_reader.channels;
    int16_t err = qt_sound_converter_open(qt_audio_reader.channels, qt_audio_reader.rate, &g_converter);
    if (err == 0) err = qt_sound_converter_bind(g_converter, qt_input_state.movie);
    if (err) {
        qt_audio_in_close();
        trace_printf("qt_audio_in_setup: %s", qt_get_movies_error_text());
        return err;
    }
    qt_audio_reader.open = true;
    trace_label("< qt_audio_in_setup");
    return 0;
}

int16_t qt_audio_in_read_chunk(int32_t start, int32_t duration)
{
    // Cleared before the checks, so a failed read reports 0 frames and not the previous count.
    qt_audio_reader.frame_count = 0;
    if (!qt_input_state.movie || !g_converter || !audio_state.source_snd_ready) return -1;
    int32_t frames = 0;
    int16_t err = qt_sound_converter_read(g_converter, qt_input_state.movie, start, duration, &g_read, &frames);
    // Retried once: a duration of 600 becomes 599, and the second result is final.
    if (err == -2015) err = qt_sound_converter_read(g_converter, qt_input_state.movie, start, duration - 1, &g_read, &frames);
    if (err) return err;
    qt_audio_reader.header_kind = 0;
    // The sample buffer holds exactly the samples read.
    audio_state.source_snd.assign(g_read.begin(), g_read.end());
    audio_state.in_samples = audio_state.source_snd.data();
    qt_audio_reader.frame_count = frames;
    return 0;
}

void qt_audio_in_close()
{
    qt_sound_converter_close(g_converter);
    g_converter = nullptr;
    qt_audio_reader.open = false;
}

int32_t qt_audio_in_frame_count() { return qt_audio_reader.frame_count; }
const int16_t* qt_audio_in_samples() { return audio_state.in_samples; }
int16_t qt_in_get_color_table(std::optional<qt_color_table>* table)
{
    if (!table) return -50;
    // Emptied before the movie check, so an early return leaves no old table with the caller.
    table->reset();
    if (!qt_input_state.movie) return -1;
    int16_t err = qt_get_movie_color_table(qt_input_state.movie, table);
    if (err) {
        table->reset();
        trace_printf("qt_in_get_color_table: %s", qt_get_movies_error_text());
    }
    return err;
}

void qt_media_noop() {}
