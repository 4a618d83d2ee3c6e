/*
 * Runs an encoder on a worker thread, one picture at a time. start() publishes a frame under the
 * lock, loop() encodes it and posts the result, and finish() waits for that result, so a start()
 * needs its finish() before the next start().
 */
#include "platform/quicktime/qt_encode_ahead.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <system_error>

qt_encode_ahead::qt_encode_ahead(AVCodecContext* codec) : codec_(codec) {}

qt_encode_ahead::~qt_encode_ahead()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            quit_ = true;
        }
        change_.notify_all();
        thread_.join();
    }
    av_packet_free(&packet_);
}

bool qt_encode_ahead::start(AVFrame* frame)
{
    // Made once and reused: finish() moves the contents out and leaves it blank.
    if (!packet_ && !(packet_ = av_packet_alloc())) return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&qt_encode_ahead::loop, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        frame_ = frame;
        busy_ = true;
        taken_ = true;
    }
    change_.notify_all();
    return true;
}

int qt_encode_ahead::finish(AVPacket* packet)
{
    std::unique_lock<std::mutex> lock(lock_);
    change_.wait(lock, [this] { return !busy_; });
    taken_ = false;
    if (result_ == 0) av_packet_move_ref(packet, packet_);
    return result_;
}

// Encodes each picture handed over, until told to end; the thread ends only between pictures.
void qt_encode_ahead::loop()
{
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        change_.wait(lock, [this] { return busy_ || quit_; });
        if (!busy_) return;
        AVFrame* frame = frame_;
        // Unlocked while encoding, so that finish() can wait; codec_ and packet_ belong to this
        // thread until busy_ falls.
        lock.unlock();
        int rc = avcodec_send_frame(codec_, frame);
        if (rc >= 0) rc = avcodec_receive_packet(codec_, packet_);
        lock.lock();
        result_ = rc;
        busy_ = false;
        change_.notify_all();
    }
}
