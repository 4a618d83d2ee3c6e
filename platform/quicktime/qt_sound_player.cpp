/*
 * Plays a movie's sound by decoding it in steps and pushing the samples to a file or an audio
 * device. Opening binds a converter to the movie, and starting sets `fed_until` and opens an
 * output. Each feed decodes from `fed_until` to a little past the given time and moves that mark
 * on. What the device cannot take at once waits in `pending` and is offered again on the next
 * feed, so the owner must keep feeding. Stopping closes the output but keeps the converter, so the
 * same player can start again.
 */
#include "platform/quicktime/qt_sound_player.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int16_t no_sound_track = -2055;
// How far ahead of the movie's time the output is fed, in seconds: enough to ride over a slow
// turn of the loop, little enough that stopping is heard at once.
constexpr double lead_seconds = 0.25;

}  // namespace

// Owns the converter and the output. The movie is only borrowed: start and feed read it, so it
// must still be alive when they are called.
struct qt_sound_player_rec {
    qt_movie movie = nullptr;
    qt_sound_converter converter = nullptr;
    int32_t rate = 0;
    int16_t channels = 0;
    bool playing = false;
    int32_t fed_until = 0;  // movie time up to which the sound was handed on
    // The file sink, or the device sink with what it could not take yet.
    std::FILE* file = nullptr;
    std::unique_ptr<QAudioSink> sink;
    QIODevice* device = nullptr;
    std::vector<char> pending;

    ~qt_sound_player_rec()
    {
        stop();
        if (converter)
            qt_sound_converter_close(converter);
    }

    void stop()
    {
        playing = false;
        pending.clear();
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        if (sink) {
            // Drops the sound still buffered in the sink. `device` belongs to the sink and would
            // dangle once the sink is destroyed, so it is cleared with it.
            sink->reset();
            sink.reset();
            device = nullptr;
        }
    }

    // The file sink when asked for, else the default device when there is one.
    void open_output()
    {
        // A non-empty path wins even when the file cannot be opened: there is then no output at
        // all, and the samples are dropped rather than sent to the device.
        if (const char* path = std::getenv("ZENTREL_SOUND_OUT"); path && *path) {
            file = std::fopen(path, "ab");
            return;
        }
        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        if (out.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!out.isFormatSupported(format))
            return;
        sink = std::make_unique<QAudioSink>(out, format);
        // One second of sound at two bytes a sample: 44100 Hz stereo gives 176400 bytes. It must
        // be set before the sink starts to take effect.
        sink->setBufferSize(int(rate * channels * 2));
        device = sink->start();
        if (!device)
            sink.reset();
    }

    void write(const std::vector<int16_t>& samples)
    {
        const char* bytes = reinterpret_cast<const char*>(samples.data());
        const size_t size = samples.size() * sizeof(int16_t);
        if (file) {
            std::fwrite(bytes, 1, size, file);
            std::fflush(file);
        } else if (device) {
            pending.insert(pending.end(), bytes, bytes + size);
        }
        flush_pending();
    }

    void flush_pending()
    {
        if (!device || pending.empty())
            return;
        // Offers no more than the sink has room for and erases only what it accepted, so the rest
        // stays in order at the front. An error result (negative) leaves the queue as it is.
        const qint64 room = sink->bytesFree();
        const qint64 taken = device->write(pending.data(), std::min<qint64>(room, qint64(pending.size())));
        if (taken > 0)
            pending.erase(pending.begin(), pending.begin() + taken);
    }
};

int16_t qt_sound_player_open(qt_movie movie, qt_sound_player* out)
{
    if (!out)
        return -50;
    *out = nullptr;
    qt_track track = movie ? qt_movie_ind_track_type(movie, 1, qt_sound_type) : nullptr;
    if (!track || track->sample_rate <= 0 || track->channels <= 0)
        return no_sound_track;
    // From here each early return frees the player, and its destructor closes the converter if
    // that was already opened.
    auto player = std::unique_ptr<qt_sound_player_rec>(new (std::nothrow) qt_sound_player_rec);
    if (!player)
        return -108;
    player->movie = movie;
    player->rate = track->sample_rate;
    // More than two channels are mixed down to two.
    player->channels = int16_t(std::clamp(track->channels, 1, 2));
    if (int16_t error = qt_sound_converter_open_hz(player->channels, player->rate, &player->converter))
        return error;
    if (int16_t error = qt_sound_converter_bind(player->converter, movie))
        return error;
    *out = player.release();
    return 0;
}

void qt_sound_player_close(qt_sound_player player)
{
    delete player;
}

int16_t qt_sound_player_start(qt_sound_player player, int32_t time)
{
    if (!player)
        return -50;
    player->stop();
    // std::clamp needs an upper bound not below the lower one, hence the inner max with 0.
    player->fed_until = std::clamp(time, 0, std::max(qt_movie_duration(player->movie), 0));
    player->open_output();
    player->playing = true;
    return 0;
}

int16_t qt_sound_player_feed(qt_sound_player player, int32_t time)
{
    if (!player || !player->playing)
        return 0;
    // Comes before the returns below so that leftovers drain even when nothing new is due.
    player->flush_pending();
    const int32_t scale = qt_movie_time_scale(player->movie);
    const int32_t duration = qt_movie_duration(player->movie);
    if (scale <= 0)
        return 0;
    // Added in 64 bits so a time near the 32-bit limit cannot overflow. At scale 600 and time 1200
    // this gives 1350; a duration of 1300 then cuts it to 1300.
    const int64_t ahead = int64_t(time) + int64_t(lead_seconds * scale);
    const int32_t until = int32_t(std::min<int64_t>(ahead, duration));
    // Also taken when `time` has gone backwards: the mark only moves back through a new start.
    if (until <= player->fed_until)
        return 0;
    std::vector<int16_t> samples;
    int32_t frames = 0;
    const int16_t error =
        qt_sound_converter_read(player->converter, player->movie, player->fed_until, until - player->fed_until,
                                &samples, &frames);
    if (error) {
        player->stop();
        return error;
    }
    // Sizes the vector to exactly the frames reported, so 100 stereo frames make 200 samples.
    samples.resize(size_t(std::max(frames, 0)) * size_t(player->channels));
    // Moves to `until` whatever the number of frames returned, so the next read carries on from
    // there without repeating sound.
    player->fed_until = until;
    player->write(samples);
    return 0;
}

void qt_sound_player_stop(qt_sound_player player)
{
    if (player)
        player->stop();
}

bool qt_sound_player_playing(qt_sound_player player)
{
    return player && player->playing;
}

int32_t qt_sound_player_rate(qt_sound_player player)
{
    return player ? player->rate : 0;
}

int16_t qt_sound_player_channels(qt_sound_player player)
{
    return player ? player->channels : 0;
}
